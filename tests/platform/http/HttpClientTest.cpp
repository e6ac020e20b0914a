/*
 * Tests HttpClient over real sockets against a ChatServer that runs inside the test process. A
 * test gives the server a handler that shapes the reply by delay, size, status or endless chunks,
 * then posts and checks the answer or the kind and wording of the error. Expected network failures
 * go through PostExpectingNetworkError. Several tests post again after a failure, or look at the
 * server's request and byte counts, to see what the client really sent and read.
 */
#include "platform/http/HttpClient.h"
#include "platform/http/HttpErrors.h"
#include "support/support_ChatServer.h"
#include "support/support_ScopedEnv.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>

namespace zantoro::http {
namespace {

using namespace std::chrono_literals;
using test::ChatReply;
using test::ChatRequest;
using test::ChatServer;
using Clock = std::chrono::steady_clock;

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

using test::ClosedPort;

// Returns a copy of the caught error so the caller can check its kind and text. If the post
// succeeds, the test is marked failed but goes on with a placeholder error of kind Socket;
// exceptions of other types pass through to the caller.
NetworkError PostExpectingNetworkError(HttpClient& client, const std::string& url)
{
    try {
        client.Post(url, {}, "{}");
    } catch (const NetworkError& e) {
        return e;
    }
    ADD_FAILURE() << "no NetworkError for " << url;
    return NetworkError(NetworkErrorKind::Socket, "");
}

TEST(HttpClient, PostsBodyAndHeadersAndKeepsTheConnection)
{
    ChatServer server([](const ChatRequest& request, int) {
        ChatReply reply;
        reply.body = "echo:" + request.body;
        return reply;
    });
    HttpClient client;
    EXPECT_EQ(client.Post(server.ChatUrl(), {{"X-Test", "1"}, {"Content-Type", "application/json"}}, "{\"a\":1}"),
              "echo:{\"a\":1}");
    EXPECT_EQ(client.Post(server.ChatUrl(), {}, "second"), "echo:second");

    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0].path, "/v1/chat/completions");
    // Sent as "X-Test" and looked up as "x-test": header names compare without regard to case.
    EXPECT_EQ(requests[0].Header("x-test"), "1");
    EXPECT_EQ(requests[0].Header("Content-Type"), "application/json");
    EXPECT_FALSE(requests[0].HasHeader("Expect"));
    EXPECT_FALSE(requests[1].HasHeader("X-Test")) << "headers belong to one request";
    // Each TCP connection from the client has its own local port, so equal ports on the server's
    // side mean both posts shared one connection.
    EXPECT_EQ(requests[0].remotePort, requests[1].remotePort) << "the connection is reused";
}

TEST(HttpClient, StatusOf400OrMoreIsAProtocolErrorWithCodeAndBody)
{
    ChatServer server([](const ChatRequest&, int index) {
        // The two replies sit on either side of the border: the first post gets 404 and must
        // throw, the second gets 399 and must return its body as a normal answer.
        return index == 0 ? ChatServer::Status(404, "{\"error\":\"no route\"}") : ChatServer::Status(399, "fine");
    });
    HttpClient client;
    try {
        client.Post(server.ChatUrl(), {}, "{}");
        FAIL() << "no error for 404";
    } catch (const HttpProtocolError& e) {
        EXPECT_EQ(e.StatusCode(), 404);
        EXPECT_EQ(e.ErrorBody(), "{\"error\":\"no route\"}");
        EXPECT_NE(e.Message().find("404"), std::string::npos);
        EXPECT_EQ(e.ClassName(), "EIdHTTPProtocolException");
    }
    EXPECT_EQ(client.Post(server.ChatUrl(), {}, "{}"), "fine");
}

TEST(HttpClient, NetworkFailuresCarryTheirPhrases)
{
    HttpClient client;
    client.SetConnectTimeoutMs(2000);
    struct Case {
        std::string url;
        NetworkErrorKind kind;
        std::string phrase;
    };
    // Each case fails at a different stage: connecting, the scheme, a missing scheme, the name
    // lookup and parsing. The top-level name "invalid" is reserved and never resolves, and the
    // last URL lacks the closing bracket of its IPv6 address.
    const Case cases[] = {
        {"http://127.0.0.1:" + std::to_string(ClosedPort()) + "/v1", NetworkErrorKind::ConnectionRefused,
         "connection refused"},
        {"ftp://127.0.0.1/v1", NetworkErrorKind::UnknownProtocol, "unknown protocol"},
        {"127.0.0.1:80/v1", NetworkErrorKind::UnknownProtocol, "unknown protocol"},
        {"http://host.invalid/v1", NetworkErrorKind::HostNotFound, "host not found"},
        {"http://[::1/v1", NetworkErrorKind::InvalidUrl, "invalid url"},
    };
    for (const auto& c : cases) {
        const NetworkError e = PostExpectingNetworkError(client, c.url);
        EXPECT_EQ(e.Kind(), c.kind) << c.url << ": " << e.what();
        std::string lower = e.what();
        // The cast matters: std::tolower is undefined for negative values, which a plain char
        // holding a non-ASCII byte can have.
        for (char& ch : lower)
            ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        EXPECT_NE(lower.find(c.phrase), std::string::npos) << e.what();
    }
}

TEST(HttpClient, NoByteForTheReadTimeoutFailsAsReadTimeout)
{
    ChatServer server([](const ChatRequest&, int) {
        ChatReply reply = ChatServer::Answer("late");
        reply.delay = 3s;
        return reply;
    });
    HttpClient client;
    // The server stays silent for 3 s, ten times this timeout. Failing between 290 and 1500 ms
    // therefore shows that the timeout ended the wait and not the late answer; the lower bound
    // leaves 10 ms for clock rounding.
    client.SetReadTimeoutMs(300);
    const auto start = Clock::now();
    const NetworkError e = PostExpectingNetworkError(client, server.ChatUrl());
    const auto elapsed = MsSince(start);
    EXPECT_EQ(e.Kind(), NetworkErrorKind::ReadTimeout);
    EXPECT_NE(std::string(e.what()).find("Read timed out"), std::string::npos);
    EXPECT_GE(elapsed, 290);
    EXPECT_LT(elapsed, 1500);
}

TEST(HttpClient, AbortFromAnotherThreadEndsASlowRequestWithin100Ms)
{
    ChatServer server([](const ChatRequest&, int index) {
        ChatReply reply = ChatServer::Answer("slow");
        // Just the first request is slow, so the post after the abort gets its answer at once.
        if (index == 0)
            reply.delay = 10s;
        return reply;
    });
    HttpClient client;
    client.AbortRequest(); // nothing in flight: no effect on the next request
    Clock::time_point abortedAt;
    std::thread aborter([&] {
        // Waiting until the server has counted the request, and 50 ms more, makes the abort hit a
        // post that is already waiting for its reply. An earlier abort could find nothing in
        // flight and have no effect.
        while (server.RequestCount() == 0)
            std::this_thread::sleep_for(1ms);
        std::this_thread::sleep_for(50ms);
        abortedAt = Clock::now();
        client.AbortRequest();
    });
    const NetworkError e = PostExpectingNetworkError(client, server.ChatUrl());
    // Taken before the join, so the time the other thread needs to finish is not counted.
    // abortedAt is read after the join, which makes its write visible here without a lock.
    const auto failedAt = Clock::now();
    aborter.join();
    EXPECT_EQ(e.Kind(), NetworkErrorKind::Aborted) << e.what();
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(failedAt - abortedAt).count(), 100);
    // The client recovers with a fresh connection.
    EXPECT_NE(client.Post(server.ChatUrl(), {}, "{}").find("slow"), std::string::npos);
}

TEST(HttpClient, HttpsVerifiesAgainstTheGivenAuthority)
{
    test::TempDir dir;
    const auto certificates = test::MakeTestCertificates(dir.path().string());
    ChatServer server([](const ChatRequest&, int) { return ChatServer::Status(200, "secure"); }, certificates);
    // rfind with position 0 can match at the start alone, so this is a prefix test: the server
    // must really speak TLS, or the checks below would prove nothing.
    ASSERT_EQ(server.BaseUrl().rfind("https://127.0.0.1:", 0), 0u);

    // This client is given no authority, and the test's own one is not in the system store, so
    // verification has to fail. The second client differs just in its CA file.
    HttpClient untrusting;
    const NetworkError e = PostExpectingNetworkError(untrusting, server.ChatUrl());
    EXPECT_EQ(e.Kind(), NetworkErrorKind::Certificate) << e.what();
    std::string lower = e.what();
    for (char& ch : lower)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_NE(lower.find("certificate"), std::string::npos);
    EXPECT_EQ(lower.find("ssl"), std::string::npos) << "reads as a certificate problem";

    HttpClient trusting;
    trusting.SetCaFile(certificates.caFile);
    EXPECT_EQ(trusting.Post(server.ChatUrl(), {}, "{}"), "secure");
}

std::string Lowered(std::string text)
{
    for (char& ch : text)
        ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return text;
}

// An answer that never ends: 64 KiB chunks as fast as the client takes them.
ChatReply EndlessAnswer(std::chrono::milliseconds interval = 0ms, std::string chunk = std::string(64 << 10, 'x'))
{
    ChatReply reply;
    // The generator ignores the chunk index and never returns an empty chunk, so the stream has no
    // end of its own. It holds its own copy of the text because it runs after this function has
    // returned.
    reply.chunks = [chunk](std::size_t) { return chunk; };
    reply.chunkInterval = interval;
    return reply;
}

TEST(HttpClient, AnswerLargerThanTheLimitFailsAndClosesTheConnection)
{
    // 1 MiB, or 1,048,576 bytes. A body of exactly that size is accepted, and one of 1,048,577
    // bytes fails. The 4 MiB page with status 502 must fail as a Socket error too, so the size
    // limit wins over the HttpProtocolError that the status would otherwise give.
    constexpr std::size_t kLimit = 1 << 20;
    struct Case {
        const char* name;
        ChatReply reply;
        bool accepted;
    };
    ChatReply exact;
    exact.body = std::string(kLimit, 'a');
    ChatReply over;
    over.body = std::string(kLimit + 1, 'a');
    ChatReply errorPage = ChatServer::Status(502, std::string(4 * kLimit, 'e'));
    const Case cases[] = {
        {"exactly the limit", exact, true},
        {"one byte more", over, false},
        {"an endless chunked answer", EndlessAnswer(), false},
        {"a huge error page", errorPage, false},
    };
    for (const Case& c : cases) {
        // A new server and client for each case keep the byte count and the connection of one case
        // out of the next. The handler refers to c, which outlives the server.
        ChatServer server([&](const ChatRequest&, int) { return c.reply; });
        HttpClient client;
        client.SetMaxReplyBytes(kLimit);
        if (c.accepted) {
            EXPECT_EQ(client.Post(server.ChatUrl(), {}, "{}").size(), kLimit) << c.name;
            continue;
        }
        const NetworkError e = PostExpectingNetworkError(client, server.ChatUrl());
        EXPECT_EQ(e.Kind(), NetworkErrorKind::Socket) << c.name << ": " << e.what();
        EXPECT_NE(Lowered(e.what()).find("socket error"), std::string::npos) << e.what();
        // The client stopped reading: what the server got rid of is the
        // limit plus what the socket buffers hold, not the endless rest.
        EXPECT_LT(server.StreamedBytes(), 32 << 20) << c.name;
        // A fresh connection serves the next request.
        server.SetHandler([](const ChatRequest&, int) { return ChatServer::Status(200, "small"); });
        EXPECT_EQ(client.Post(server.ChatUrl(), {}, "{}"), "small") << c.name;
    }
}

TEST(HttpClient, TricklingAnswerEndsAtTheTotalLimit)
{
    // One byte every 50 ms stays far below the 1000 ms read timeout, since each byte restarts that
    // wait. Just the total limit of 2500 ms can end the request, after roughly 50 bytes.
    ChatServer server([](const ChatRequest&, int) { return EndlessAnswer(50ms, "x"); });
    HttpClient client;
    client.SetReadTimeoutMs(1000);
    client.SetTotalTimeoutMs(2500);
    const auto start = Clock::now();
    const NetworkError e = PostExpectingNetworkError(client, server.ChatUrl());
    const auto elapsed = MsSince(start);
    // Both timeouts share this kind and the "read timed out" phrase; the words "time limit" tell
    // the total one apart.
    EXPECT_EQ(e.Kind(), NetworkErrorKind::ReadTimeout) << e.what();
    EXPECT_NE(Lowered(e.what()).find("read timed out"), std::string::npos);
    EXPECT_NE(Lowered(e.what()).find("time limit"), std::string::npos) << "the total limit ended it: " << e.what();
    EXPECT_GE(elapsed, 2490);
    EXPECT_LT(elapsed, 4500);
    EXPECT_GT(server.StreamedBytes(), 3) << "the bytes kept coming: the read timeout never fired";
}

TEST(HttpClient, CancelledClientSendsNothingMore)
{
    ChatServer server;
    HttpClient client;
    EXPECT_NE(client.Post(server.ChatUrl(), {}, "{}").find("ok"), std::string::npos);
    client.Cancel();
    // Cancel is lasting, unlike AbortRequest, which ends the request in flight and lets later ones
    // through. The second round shows that the first failure does not clear it, and the count of 1
    // below shows that neither post reached the server.
    for (int i = 0; i < 2; ++i) {
        const NetworkError e = PostExpectingNetworkError(client, server.ChatUrl());
        EXPECT_EQ(e.Kind(), NetworkErrorKind::Aborted) << e.what();
    }
    EXPECT_EQ(server.RequestCount(), 1);
}

// The trust store is the system's unless SSL_CERT_FILE or SSL_CERT_DIR name
// another, as for OpenSSL and curl; nothing turns verification off.
TEST(HttpClient, TrustStoreFollowsSslCertFileAndSslCertDir)
{
    test::TempDir dir;
    const auto ca = test::MakeTestCertificates(dir.path().string());
    const std::string caFolder = test::MakeCertificateFolder(ca.caFile, dir.file("certs"));
    const auto self = test::MakeSelfSignedCertificate(dir.path().string());
    ChatServer signedServer([](const ChatRequest&, int) { return ChatServer::Status(200, "secure"); }, ca);
    ChatServer selfServer([](const ChatRequest&, int) { return ChatServer::Status(200, "self"); }, self);

    struct Case {
        const char* name;
        const char* certFile;
        const char* certDir;
        const ChatServer* server;
        bool accepted;
    };
    // A null entry is a variable that plays no part in the case. The signed server is accepted
    // when either variable leads to its authority. The self-signed one is refused in each of its
    // cases, because that authority did not issue its certificate.
    const Case cases[] = {
        {"system store only", nullptr, nullptr, &signedServer, false},
        {"SSL_CERT_FILE names the authority", ca.caFile.c_str(), nullptr, &signedServer, true},
        {"SSL_CERT_DIR holds the authority", nullptr, caFolder.c_str(), &signedServer, true},
        {"SSL_CERT_FILE names another file", self.certFile.c_str(), nullptr, &signedServer, false},
        {"self-signed, system store", nullptr, nullptr, &selfServer, false},
        {"self-signed, authority in SSL_CERT_FILE", ca.caFile.c_str(), nullptr, &selfServer, false},
        {"self-signed, authority in SSL_CERT_DIR", nullptr, caFolder.c_str(), &selfServer, false},
        {"self-signed, both set to the authority", ca.caFile.c_str(), caFolder.c_str(), &selfServer, false},
    };
    for (const Case& c : cases) {
        // Both variables are in place before the client is created and stay so until its request
        // is over. They belong to the whole process, so the scopes end with each round.
        test::ScopedEnv file("SSL_CERT_FILE", c.certFile);
        test::ScopedEnv folder("SSL_CERT_DIR", c.certDir);
        HttpClient client;
        if (c.accepted) {
            EXPECT_EQ(client.Post(c.server->ChatUrl(), {}, "{}"), "secure") << c.name;
            continue;
        }
        const NetworkError e = PostExpectingNetworkError(client, c.server->ChatUrl());
        EXPECT_EQ(e.Kind(), NetworkErrorKind::Certificate) << c.name << ": " << e.what();
    }
    // The client checks the certificate during the TLS handshake, before it sends any HTTP, so the
    // refused server never sees a request.
    EXPECT_EQ(selfServer.RequestCount(), 0);
}

TEST(HttpClient, HttpsToAPlainServerIsATlsFailure)
{
    ChatServer server;
    HttpClient client;
    std::string url = server.ChatUrl();
    // Replaces the four letters "http" and keeps the host and port, so the client starts a TLS
    // handshake with a server that answers in plain HTTP.
    url.replace(0, 4, "https");
    const NetworkError e = PostExpectingNetworkError(client, url);
    EXPECT_EQ(e.Kind(), NetworkErrorKind::Tls) << e.what();
    // The text must start with "SSL", while a certificate failure must not contain it at all: the
    // wording separates the two kinds.
    EXPECT_EQ(std::string(e.what()).rfind("SSL", 0), 0u) << e.what();
}

} // namespace
} // namespace zantoro::http
