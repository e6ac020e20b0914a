#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zantoro::http {

struct HttpHeader {
    std::string name;
    std::string value;
};

// Blocking HTTP(S) POST client. TLS is always 1.2 (minimum and maximum) with
// certificate and host-name verification; there is no way to turn it off.
// One client keeps its connection open across requests. A client serves one
// request at a time; only AbortRequest may be called from another thread.
class HttpClient {
public:
    HttpClient();
    ~HttpClient();
    HttpClient(const HttpClient&) = delete;
    HttpClient& operator=(const HttpClient&) = delete;

    // Longest time to establish the connection (TCP and TLS).
    void SetConnectTimeoutMs(int ms);
    // Longest time without any byte sent or received once connected.
    void SetReadTimeoutMs(int ms);
    // Longest time one request may take from start to the last byte of the
    // answer; 0 (the default) sets no such bound. A server that trickles
    // its answer keeps the read timeout from firing; this ends it.
    void SetTotalTimeoutMs(int ms);
    // Largest answer body accepted; a longer one fails the request as soon
    // as the limit is passed and its connection is closed. 0 = no limit.
    void SetMaxReplyBytes(std::size_t bytes);
    // Trusts the certificate authorities in this PEM file instead of the
    // bundle file; "" goes back to the default trust store: the system
    // bundle and certificate folder, or the file named by SSL_CERT_FILE and
    // the folders named by SSL_CERT_DIR, as OpenSSL and curl read them.
    void SetCaFile(const std::string& path);

    // POSTs body to url with the given headers and returns the answer body.
    // Throws HttpProtocolError for a status of 400 or more, NetworkError for
    // every failure before a complete answer.
    std::string Post(const std::string& url, const std::vector<HttpHeader>& headers, const std::string& body);
    // The HTTP status of the last answer Post returned or raised as
    // HttpProtocolError; 0 before the first and after a network failure.
    int LastStatusCode() const;

    // Makes a request in flight fail at once with NetworkErrorKind::Aborted:
    // closes its socket and wakes the transfer loop. Does nothing when no
    // request is running. Never throws.
    void AbortRequest() noexcept;
    // AbortRequest, and every later Post fails with NetworkErrorKind::Aborted
    // without connecting: a stop that comes just before a request starts
    // still prevents it. For a client that is done for good. Never throws.
    void Cancel() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zantoro::http
