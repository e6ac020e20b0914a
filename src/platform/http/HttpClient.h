#pragma once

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
    // Trusts the certificate authorities in this PEM file in addition to the
    // system's; "" goes back to the system's only.
    void SetCaFile(const std::string& path);

    // POSTs body to url with the given headers and returns the answer body.
    // Throws HttpProtocolError for a status of 400 or more, NetworkError for
    // every failure before a complete answer.
    std::string Post(const std::string& url, const std::vector<HttpHeader>& headers, const std::string& body);

    // Makes a request in flight fail at once with NetworkErrorKind::Aborted:
    // closes its socket and wakes the transfer loop. Does nothing when no
    // request is running. Never throws.
    void AbortRequest() noexcept;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace zantoro::http
