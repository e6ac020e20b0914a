#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace zantoro::test {

// One request as the loopback chat server received it.
struct ChatRequest {
    std::string method;
    std::string path;                           // e.g. "/v1/chat/completions"
    std::map<std::string, std::string> headers; // names lower-cased; a repeated header keeps its last value
    std::string body;                           // the raw bytes
    nlohmann::ordered_json json;                // the parsed body; null when the body is not JSON
    int remotePort = 0;                         // the client's port: equal ports mean one kept-alive connection

    bool HasHeader(const std::string& name) const;
    std::string Header(const std::string& name) const; // "" when absent; name in any case
};

// What the server answers to one request.
struct ChatReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
    // Time the server waits before it sends anything. The wait ends early
    // when the server stops, so a test never waits for a slow answer at exit.
    std::chrono::milliseconds delay{0};
    // When set, the body is sent with chunked encoding instead of `body`:
    // chunk n is chunks(n), each after chunkInterval; an empty chunk ends
    // the body. Sending ends early when the client goes away or the server
    // stops, so an endless answer needs no end of its own.
    std::function<std::string(std::size_t n)> chunks;
    std::chrono::milliseconds chunkInterval{0};
};

// Called on one of the server's threads for every request, in parallel for
// parallel connections; it must be thread-safe. Its argument is the request
// number from 0 in arrival order.
using ChatHandler = std::function<ChatReply(const ChatRequest& request, int index)>;

// Files of a throwaway certificate authority and a server certificate for
// 127.0.0.1 and localhost signed by it.
struct TestCertificates {
    std::string caFile;
    std::string certFile;
    std::string keyFile;
};

// Creates the files in folder with the openssl command (argument vector, no
// shell). Throws std::runtime_error when openssl fails.
TestCertificates MakeTestCertificates(const std::string& folder);
// A server certificate for 127.0.0.1 that signs itself (caFile is empty).
TestCertificates MakeSelfSignedCertificate(const std::string& folder);
// Copies caFile into folder/<name> under its subject-hash name, as a
// certificate folder (SSL_CERT_DIR) holds it; returns the folder.
std::string MakeCertificateFolder(const std::string& caFile, const std::string& folder);

// A chat-completions server on 127.0.0.1 with a free port, running on its own
// threads from construction to destruction. Without a handler every request
// gets AnswerBody("ok").
class ChatServer {
public:
    explicit ChatServer(ChatHandler handler = {});
    // HTTPS with the given certificate and key files.
    ChatServer(ChatHandler handler, const TestCertificates& tls);
    ~ChatServer();
    ChatServer(const ChatServer&) = delete;
    ChatServer& operator=(const ChatServer&) = delete;

    int Port() const { return port_; }
    // "http://127.0.0.1:<port>/v1" (https for a TLS server); clients append
    // "/chat/completions".
    std::string BaseUrl() const;
    // BaseUrl() + "/chat/completions".
    std::string ChatUrl() const { return BaseUrl() + "/chat/completions"; }

    void SetHandler(ChatHandler handler);

    // Bytes of chunked answers the clients have accepted so far.
    std::int64_t StreamedBytes() const { return streamed_; }

    std::vector<ChatRequest> Requests() const;
    int RequestCount() const;
    void ClearRequests();

    // A chat-completions answer body with content as the first choice's
    // message content and a usage object with totalTokens.
    static std::string AnswerBody(const std::string& content, std::int64_t totalTokens = 0,
                                  const std::string& finishReason = "stop");
    static ChatReply Answer(const std::string& content, std::int64_t totalTokens = 0);
    static ChatReply Status(int status, const std::string& body = "{}");

private:
    struct Impl;
    void Begin(ChatHandler handler);
    ChatReply Handle(ChatRequest request);
    bool Stopping() const;

    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    bool tls_ = false;
    mutable std::mutex lock_;
    ChatHandler handler_;
    std::vector<ChatRequest> requests_;
    std::atomic<std::int64_t> streamed_{0};
};

// A port on 127.0.0.1 that nothing listens on (bound once, then closed).
int ClosedPort();

} // namespace zantoro::test
