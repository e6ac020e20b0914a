/*
 * Drives the AI client against a chat server run by the test itself, then checks the free helper
 * functions with tables of input and expected text. A client test gives the server a handler that
 * decides the reply, points the client at the server's base address with Configure, calls Chat,
 * and then reads the client's Last... values or the requests the server recorded. Failures are
 * checked twice: by exception type and by the Chinese text FriendlyAIError makes of them.
 * Configure has to come before Chat, since it supplies address, key, model and token limit.
 */
#include "ai/aiclient.h"
#include "platform/http/HttpErrors.h"
#include "support/support_ChatServer.h"
#include "support/support_LogCapture.h"
#include "support/support_PeakMemory.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>

#include <iostream>

namespace zantoro {
namespace {

using test::ChatReply;
using test::ChatRequest;
using test::ChatServer;

TEST(AIClient, RequestShape)
{
    // The second argument of Answer is the token total that LastTotalTokens must report after the
    // call.
    ChatServer server([](const ChatRequest&, int) { return ChatServer::Answer("答复", 42); });
    TAIClient client(15000, 30000);
    // The blanks around the key are deliberate: both key headers below must carry it trimmed. The
    // final 0 means no token limit, so the body has no max_tokens member.
    client.Configure(server.BaseUrl(), "  sk-secret  ", "qwen-plus", 0);
    EXPECT_EQ(client.Chat("请检查\n第一章"), "答复");
    EXPECT_EQ(client.LastTotalTokens(), 42);
    EXPECT_FALSE(client.LastContentMissing());
    EXPECT_FALSE(client.LastAnswerTruncated());

    const auto requests = server.Requests();
    // ASSERT stops the test here when the count is wrong, because the next line indexes the list
    // without a check.
    ASSERT_EQ(requests.size(), 1u);
    const ChatRequest& request = requests[0];
    EXPECT_EQ(request.path, "/v1/chat/completions");
    EXPECT_EQ(request.Header("Authorization"), "Bearer sk-secret");
    EXPECT_EQ(request.Header("X-API-Key"), "sk-secret");
    EXPECT_EQ(request.Header("Content-Type"), "application/json; charset=utf-8");
    EXPECT_EQ(request.Header("Content-Encoding"), "utf-8");
    EXPECT_EQ(request.Header("Accept"), "application/json");
    EXPECT_EQ(request.Header("Accept-Charset"), "utf-8");
    // The body is compared as text, so member order and spacing count too. In the raw string \n is
    // a backslash and an n: the line break of the prompt must arrive as a JSON escape.
    EXPECT_EQ(request.body, R"({"messages":[{"role":"user","content":"请检查\n第一章"}],"model":"qwen-plus"})");
}

TEST(AIClient, EmptyKeySendsNoKeyHeadersAndMaxTokensFollowsModel)
{
    ChatServer server;
    TAIClient client(15000, 30000);
    // A key of blank and tab is empty once trimmed, so neither key header may be sent, not even
    // with an empty value. The limit 256 is above zero and therefore appears in the body.
    client.Configure(server.BaseUrl(), " \t", "m", 256);
    client.Chat("x");
    const auto request = server.Requests().at(0);
    EXPECT_FALSE(request.HasHeader("Authorization"));
    EXPECT_FALSE(request.HasHeader("X-API-Key"));
    EXPECT_EQ(request.body, R"({"messages":[{"role":"user","content":"x"}],"model":"m","max_tokens":256})");
}

TEST(AIClient, BlankPromptSendsNothing)
{
    ChatServer server;
    TAIClient client(15000, 30000);
    client.Configure(server.BaseUrl(), "k", "m", 0);
    // A prompt of nothing but white space returns an empty answer without contacting the server,
    // so it costs no request and raises no error.
    EXPECT_EQ(client.Chat(" \r\n\t "), "");
    EXPECT_EQ(server.RequestCount(), 0);
}

TEST(AIClient, UrlNormalisation)
{
    // Outer blanks and trailing slashes go first. An address that then ends in /chat/completions
    // or /completions is kept, whatever its letter case; otherwise /chat/completions is appended.
    // No version segment is invented: the bare host in the last row gets no /v1.
    const std::pair<std::string, std::string> cases[] = {
        {"https://api.example.com/v1///", "https://api.example.com/v1/chat/completions"},
        {" https://api.example.com/v1/chat/completions/ ", "https://api.example.com/v1/chat/completions"},
        {"https://api.example.com/v1/completions", "https://api.example.com/v1/completions"},
        {"https://api.example.com/V1/Chat/Completions", "https://api.example.com/V1/Chat/Completions"},
        {"https://api.example.com", "https://api.example.com/chat/completions"},
    };
    for (const auto& [base, url] : cases)
        EXPECT_EQ(TAIClient::ChatUrl(base), url) << base;

    // The normalised address is the one posted to.
    ChatServer server;
    TAIClient client(15000, 30000);
    // The base address already ends in /v1, so with three slashes added it must still give
    // /v1/chat/completions, and the full endpoint below must not get the suffix twice.
    client.Configure(server.BaseUrl() + "///", "", "m", 0);
    client.Chat("x");
    client.Configure(server.BaseUrl() + "/chat/completions/", "", "m", 0);
    client.Chat("x");
    const auto requests = server.Requests();
    EXPECT_EQ(requests.at(0).path, "/v1/chat/completions");
    EXPECT_EQ(requests.at(1).path, "/v1/chat/completions");
}

TEST(AIClient, ProtocolErrorReachesTheCallerWithStatusAndBody)
{
    ChatServer server([](const ChatRequest&, int) { return ChatServer::Status(401, R"({"error":"bad key"})"); });
    TAIClient client(15000, 30000);
    client.Configure(server.BaseUrl(), "k", "m", 0);
    try {
        client.Chat("x");
        // Reached only when Chat returns normally; without it a missing exception would let the
        // test pass.
        FAIL();
    } catch (const http::HttpProtocolError& e) {
        EXPECT_EQ(e.StatusCode(), 401);
        EXPECT_EQ(e.ErrorBody(), R"({"error":"bad key"})");
        EXPECT_EQ(FriendlyAIError(e.Message()), "API密钥无效或已过期（HTTP 401）：请在连接管理中检查API密钥");
    }
    // This client has had no successful answer yet, so the value left in place is the initial
    // empty string.
    EXPECT_EQ(client.LastResponse(), "") << "a failed request leaves the last answer";
}

TEST(AIClient, ProtocolErrorCarriesItsKindAndTheServicesMessageWithoutTheKey)
{
    ChatServer server([](const ChatRequest&, int) {
        // The service echoes the configured key in its error text. ServiceMessage must replace
        // just the key with ***, leaving the full stop after it.
        return ChatServer::Status(401, R"({"error":{"message":"Incorrect API key provided: sk-secret-1."}})");
    });
    TAIClient client(15000, 30000);
    client.Configure(server.BaseUrl(), "sk-secret-1", "m", 0);
    try {
        client.Chat("x");
        FAIL();
    } catch (const TAIHttpError& e) {
        EXPECT_EQ(e.Kind(), TAIErrorKind::KeyRejected);
        EXPECT_EQ(e.ServiceMessage(), "Incorrect API key provided: ***.");
        // Given the exception instead of a plain message, FriendlyAIError appends the service's
        // own words, already masked, to the sentence for status 401.
        EXPECT_EQ(
            FriendlyAIError(e),
            "API密钥无效或已过期（HTTP 401）：请在连接管理中检查API密钥（服务返回：Incorrect API key provided: ***.）");
    }
}

TEST(AIClient, AnswerThatIsNotJsonLogsAndThrows)
{
    // The capture is set up before the call so that it sees the line logged while Chat fails.
    test::LogCapture log;
    ChatServer server([](const ChatRequest&, int) { return ChatServer::Status(200, "<html>proxy</html>"); });
    TAIClient client(15000, 30000);
    client.Configure(server.BaseUrl(), "k", "m", 0);
    EXPECT_THROW(client.Chat("x"), TAnswerNotJsonError);
    // Unlike an HTTP error status, a body that cannot be parsed is still stored as the last
    // response, so the caller can look at it. The log check below is a prefix test: rfind from
    // position 0 finds the text only at the start.
    EXPECT_EQ(client.LastResponse(), "<html>proxy</html>");
    ASSERT_EQ(log.Messages().size(), 1u);
    EXPECT_EQ(log.Messages()[0].rfind("JSON响应解析失败：", 0), 0u);
}

TEST(AIClient, AnswerThatIsNotJsonIsDescribedInPlainWords)
{
    const std::string longPage = "<html>" + std::string(200, 'a');
    struct Case {
        int status;
        std::string body;
        std::string text;
    };
    const std::string head = "AI服务返回的内容不是JSON";
    // The excerpt turns a run of white space into one blank, invalid UTF-8 bytes into question
    // marks and a control character into a blank. The limit counts characters, not bytes: 79
    // letters plus the first Chinese character make 80, though that is 82 bytes. The split literal
    // keeps the e of "end" from being read as part of the hex escape.
    const Case cases[] = {
        {200, "<html>\n\t<h1>502 Bad Gateway</h1>",
         head + "（HTTP状态码 200），开头是：<html> <h1>502 Bad Gateway</h1>"},
        {200, "", head + "（HTTP状态码 200），回复为空"},
        {200, " \r\n ", head + "（HTTP状态码 200），回复为空"},
        {301, "登录页面", head + "（HTTP状态码 301），开头是：登录页面"},
        {200,
         "ok\xff\xfe\x01"
         "end",
         head + "（HTTP状态码 200），开头是：ok?? end"},
        // 80 characters, never half of one.
        {200, longPage, head + "（HTTP状态码 200），开头是：" + longPage.substr(0, 80)},
        {200, std::string(79, 'b') + "错误", head + "（HTTP状态码 200），开头是：" + std::string(79, 'b') + "错"},
    };
    for (const Case& c : cases) {
        ChatServer server([&](const ChatRequest&, int) { return ChatServer::Status(c.status, c.body); });
        TAIClient client(15000, 30000);
        client.Configure(server.BaseUrl(), "k", "m", 0);
        try {
            client.Chat("x");
            // ADD_FAILURE records the error and goes on, so the remaining rows are still tried;
            // FAIL would leave the test.
            ADD_FAILURE() << "no error for " << c.body;
        } catch (const std::exception& e) {
            EXPECT_EQ(FriendlyAIError(e), c.text);
        }
    }
}

// An answer is cut off far above what any model writes, and one that
// trickles without end is stopped: both fail as network errors and free
// their memory.
TEST(AIClient, AnswersAreBoundedInSizeAndTime)
{
    ChatServer server;
    TAIClient client(15000, 30000);
    client.Configure(server.BaseUrl(), "k", "m", 0);

    // Findings of a very long document: large, but an answer.
    std::string findings;
    while (findings.size() < (4u << 20))
        findings += "[@CID]12[/@CID]<原文>一个错字</原文><建议>一个错误</建议><类型>错别字</类型>\n";
    server.SetHandler([findings](const ChatRequest&, int) { return ChatServer::Answer(findings, 9); });
    // Compared inside EXPECT_TRUE so that a mismatch does not print two texts of 4 MiB.
    EXPECT_TRUE(client.Chat("x") == findings);

    ChatReply endless;
    // The chunk index is ignored and every call yields another 64 KiB of blanks, so the body has
    // no end and only the client can stop the transfer.
    endless.chunks = [](std::size_t) { return std::string(64 << 10, ' '); };
    server.SetHandler([endless](const ChatRequest&, int) { return endless; });
    // The peak is reset after the large valid answer, so that memory is not charged to the endless
    // one. If the reset fails, measured is false and the growth is not judged.
    const bool measured = test::ResetPeakResident();
    const std::int64_t before = test::PeakResidentBytes();
    try {
        client.Chat("x");
        ADD_FAILURE() << "an endless answer was accepted";
    } catch (const http::NetworkError& e) {
        EXPECT_EQ(e.Kind(), http::NetworkErrorKind::Socket) << e.what();
        EXPECT_EQ(FriendlyAIError(e).rfind("网络通信失败：", 0), 0u) << FriendlyAIError(e);
    }
    const std::int64_t growth = test::PeakResidentBytes() - before;
    // 64 MiB equals 1024 chunks of 64 KiB; staying below it shows that the client broke off the
    // transfer instead of draining it.
    EXPECT_LT(server.StreamedBytes(), 64 << 20) << "the client stopped reading";
    if (measured) {
        std::cout << "peak memory growth while refusing an endless answer: " << growth / 1024 << " KiB\n";
        // The 16 MiB floor while its buffer grows: bounded, where the
        // endless rest would take all memory.
        EXPECT_LT(growth, 64 << 20);
    }

    ChatReply trickle;
    trickle.chunks = [](std::size_t) { return std::string(" "); };
    // One byte every 50 ms keeps each read far below the 1000 ms read timeout, so a per-read
    // timeout would not fire; only a limit on the whole answer ends this.
    trickle.chunkInterval = std::chrono::milliseconds(50);
    server.SetHandler([trickle](const ChatRequest&, int) { return trickle; });
    // Three read timeouts in all: 3 s here.
    TAIClient impatient(15000, 1000);
    impatient.Configure(server.BaseUrl(), "k", "m", 0);
    const auto start = std::chrono::steady_clock::now();
    try {
        impatient.Chat("x");
        ADD_FAILURE() << "a trickle without end was accepted";
    } catch (const http::NetworkError& e) {
        EXPECT_EQ(e.Kind(), http::NetworkErrorKind::ReadTimeout) << e.what();
        // The kind is the same as for a silent server, so the message text is what shows that the
        // overall limit ended the call.
        EXPECT_NE(std::string(e.what()).find("time limit"), std::string::npos) << e.what();
        EXPECT_EQ(FriendlyAIError(e), "AI服务器响应超时：请稍后重试或减小单次检查内容量");
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // Three times 1000 ms is 3000 ms; the lower bound allows 10 ms of timer slack, the upper one
    // leaves room for a slow machine.
    EXPECT_GE(elapsed, std::chrono::milliseconds(2990));
    EXPECT_LT(elapsed, std::chrono::seconds(6));
    // This asks the first client, whose endless answer failed after the findings had arrived.
    // LastResponse holds the raw JSON body, hence the extraction before comparing.
    EXPECT_TRUE(ExtractChatContent(client.LastResponse()) == findings) << "a failed answer leaves the last one";
}

TEST(AIClient, MissingContentAndTruncationAreVisible)
{
    struct Case {
        std::string body;
        std::string text;
        bool missing;
        bool truncated;
    };
    // The placeholder text alone cannot tell a missing answer from a model that wrote those very
    // words, as the last row shows; the flag can. An empty string is present content, not missing.
    // Truncation follows finish_reason "length" and is independent of the content, so the second
    // row sets both flags.
    const Case cases[] = {
        {R"({"choices":[]})", "未找到内容", true, false},
        {R"({"choices":[{"message":{"content":null},"finish_reason":"length"}]})", "未找到内容", true, true},
        {R"({"error":"upstream"})", "未找到内容", true, false},
        {R"({"choices":[{"message":{"content":""},"finish_reason":"stop"}]})", "", false, false},
        {ChatServer::AnswerBody("前半", 9, "length"), "前半", false, true},
        {ChatServer::AnswerBody("未找到内容"), "未找到内容", false, false},
    };
    int index = 0;
    // The handler picks the row by the server's own request number, so each Chat must send exactly
    // one request; a repeated one would shift all later rows.
    ChatServer server([&](const ChatRequest&, int i) { return ChatServer::Status(200, cases[i].body); });
    TAIClient client(15000, 30000);
    client.Configure(server.BaseUrl(), "", "m", 0);
    for (const auto& c : cases) {
        EXPECT_EQ(client.Chat("x"), c.text) << index;
        EXPECT_EQ(client.LastContentMissing(), c.missing) << index;
        EXPECT_EQ(client.LastAnswerTruncated(), c.truncated) << index;
        ++index;
    }
}

TEST(AIClient, HttpsWithTheTestAuthority)
{
    // Declared first and so destroyed last: the certificate files are created under this directory
    // and the CA file is needed until the final Chat.
    test::TempDir dir;
    const auto certificates = test::MakeTestCertificates(dir.path().string());
    ChatServer server([](const ChatRequest&, int) { return ChatServer::Answer("安全"); }, certificates);
    TAIClient client(15000, 30000);
    client.Configure(server.BaseUrl(), "k", "m", 0);
    try {
        client.Chat("x");
        FAIL() << "an unknown authority is refused";
    } catch (const http::NetworkError& e) {
        EXPECT_EQ(FriendlyAIError(e.what()), "安全证书验证失败：请联系管理员检查证书配置");
    }
    // The new authority applies to the next call without another Configure; address, key and model
    // stay as set.
    client.SetCaFile(certificates.caFile);
    EXPECT_EQ(client.Chat("x"), "安全");
}

TEST(ExtractChatContent, Shapes)
{
    // Only the first choice is used, and its content must be a JSON string: null, the number 5 or
    // a message of the wrong type gives the placeholder. Valid JSON of an unexpected shape is
    // therefore no error, while the cut-off text below is logged and throws.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"choices":[{"message":{"role":"assistant","content":"文本"}}]})", "文本"},
        {R"({"choices":[{"message":{"content":"a"}},{"message":{"content":"b"}}]})", "a"},
        {R"({"choices":[]})", "未找到内容"},
        {R"({"choices":[{"message":{"content":null}}]})", "未找到内容"},
        {R"({"choices":[{"message":{"content":5}}]})", "未找到内容"},
        {R"({"choices":[{"text":"x"}]})", "未找到内容"},
        {R"({"choices":[{"message":"x"}]})", "未找到内容"},
        {R"([1,2])", "未找到内容"},
    };
    for (const auto& [body, text] : cases)
        EXPECT_EQ(ExtractChatContent(body), text) << body;
    test::LogCapture log;
    EXPECT_ANY_THROW(ExtractChatContent("{\"choices\":"));
    EXPECT_TRUE(log.Contains("JSON响应解析失败："));
}

TEST(ExtractTotalTokens, Shapes)
{
    // A total of 0 or an absent one is replaced by the sum of the parts, 10 + 5 = 15, where an
    // unreadable part counts as 0. A total that is present but not numeric gives 0 without that
    // fallback. The result needs 64 bits for 9000000000, and text that is not JSON gives 0 instead
    // of throwing.
    const std::pair<std::string, std::int64_t> cases[] = {
        {R"({"usage":{"total_tokens":0,"prompt_tokens":10,"completion_tokens":5}})", 15},
        {R"({"usage":{"total_tokens":"120"}})", 120},
        {R"({"usage":{"total_tokens":"abc","prompt_tokens":10}})", 0},
        {R"({"usage":{"total_tokens":77}})", 77},
        {R"({"usage":{"prompt_tokens":3,"completion_tokens":"x"}})", 3},
        {R"({"usage":{"total_tokens":9000000000}})", 9000000000},
        {R"({"usage":5})", 0},
        {"  ", 0},
        {"not json", 0},
    };
    for (const auto& [body, tokens] : cases)
        EXPECT_EQ(ExtractTotalTokens(body), tokens) << body;
}

TEST(FriendlyAIError, FirstMatchingRowDecides)
{
    // Several messages fit more than one row, so the order matters: the first contains 404 but is
    // reported as a refused connection, and "SSL certificate problem" gets the SSL text, not the
    // certificate one. A message that fits no row comes back unchanged.
    const std::pair<std::string, std::string> cases[] = {
        {"Connection refused on port 404", "无法连接到AI服务器：服务器未运行或端口不正确"},
        {"Unknown Protocol", "API地址格式不正确，请确保地址以 http:// 或 https:// 开头"},
        {"Read timed out: no data", "AI服务器响应超时：请稍后重试或减小单次检查内容量"},
        {"SSL certificate problem", "安全连接(SSL)失败：请检查API地址是否使用 https:// 开头"},
        {"Certificate verification failed", "安全证书验证失败：请联系管理员检查证书配置"},
        {"HTTP/1.1 529 Overloaded", "AI服务器过载（HTTP 529）：服务暂时过载，请稍后再试"},
        {"Socket Error: reset by peer", "网络通信失败：Socket Error: reset by peer"},
        {"Invalid URL: bad", "API地址格式不正确：Invalid URL: bad"},
        {"奇怪的错误", "奇怪的错误"},
    };
    for (const auto& [message, text] : cases)
        EXPECT_EQ(FriendlyAIError(message), text) << message;
}

} // namespace
} // namespace zantoro
