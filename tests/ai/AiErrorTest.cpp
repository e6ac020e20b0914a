/*
 * Feeds hand-made errors and JSON texts to the AI error layer and compares the results with
 * literal expectations. Network errors, HTTP status errors, the client's own errors and foreign
 * exceptions all pass through DescribeAIFailure, which yields a kind for program logic and a text
 * for the user, and keeps the original message or body. ServiceMessageOf and RepairJsonText are
 * called directly, each with a table of inputs and results. The tests share no state and need no
 * order.
 */
#include "ai/AiError.h"
#include "ai/JsonRepair.h"
#include "ai/aiclient.h"
#include "platform/http/HttpErrors.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <new>
#include <optional>

namespace zantoro {
namespace {

using K = TAIErrorKind;
using http::NetworkError;
using http::NetworkErrorKind;

// The kind the HTTP layer set decides, whatever its message says: digits of
// a port never read as a status, a rewording never changes a retry.
TEST(DescribeAIFailure, NetworkFailuresGoByTheirKind)
{
    struct Case {
        NetworkErrorKind kind;
        std::string message;
        TAIErrorKind want;
        std::string text;
    };
    // The messages are chosen to mislead: 4040 in the first contains 404, yet the kind must be
    // Transport. In this table the texts for Socket and InvalidUrl quote the message, the text for
    // Aborted is the message itself, and the others put a fixed sentence in its place.
    const Case cases[] = {
        {NetworkErrorKind::Socket, "Socket error: Failed to connect to 10.0.0.1 port 4040", K::Transport,
         "网络通信失败：Socket error: Failed to connect to 10.0.0.1 port 4040"},
        {NetworkErrorKind::ConnectionRefused, "peer said no", K::ConnectionRefused,
         "无法连接到AI服务器：服务器未运行或端口不正确"},
        {NetworkErrorKind::ConnectTimeout, "Connection timed out after 15000 ms", K::ConnectTimeout,
         "连接AI服务器超时：请检查网络是否通畅或API地址是否正确"},
        {NetworkErrorKind::ReadTimeout, "no bytes", K::ReadTimeout, "AI服务器响应超时：请稍后重试或减小单次检查内容量"},
        {NetworkErrorKind::HostNotFound, "Host not found: x", K::HostNotFound,
         "无法连接到AI服务器：找不到对应的服务器地址"},
        {NetworkErrorKind::Certificate, "Certificate verification failed: ssl", K::Certificate,
         "安全证书验证失败：请联系管理员检查证书配置"},
        {NetworkErrorKind::Tls, "handshake", K::Tls, "安全连接(SSL)失败：请检查API地址是否使用 https:// 开头"},
        {NetworkErrorKind::InvalidUrl, "Invalid URL: bad", K::InvalidUrl, "API地址格式不正确：Invalid URL: bad"},
        {NetworkErrorKind::Aborted, "Request aborted: the connection was closed", K::Cancelled,
         "Request aborted: the connection was closed"},
    };
    for (const Case& c : cases) {
        const TAIFailure failure = DescribeAIFailure(NetworkError(c.kind, c.message));
        EXPECT_EQ(failure.kind, c.want) << c.message;
        EXPECT_EQ(failure.text, c.text) << c.message;
        // The raw message is kept even where the text drops it, as with "peer said no".
        EXPECT_EQ(failure.message, c.message);
    }
}

TEST(DescribeAIFailure, HttpStatusWithTheServiceMessage)
{
    struct Case {
        int status;
        std::string body;
        TAIErrorKind want;
        std::string text;
    };
    // The status picks the kind, with one exception: a 400 whose message speaks of the maximum
    // context length becomes ContextTooLong instead of BadRequest. A body without a usable
    // message, such as {}, HTML or nothing, adds no quote. The line break in 参数\n错误 comes out as a
    // blank, and 418, which has no sentence of its own, falls to HttpStatus.
    const Case cases[] = {
        {401, R"({"error":{"message":"Incorrect API key provided","type":"invalid_request_error"}})", K::KeyRejected,
         "API密钥无效或已过期（HTTP 401）：请在连接管理中检查API密钥（服务返回：Incorrect API key provided）"},
        {403, "{}", K::AccessDenied, "无权访问该接口（HTTP 403）：请确认API密钥有访问权限"},
        {404, "<html>not found</html>", K::NotFound,
         "AI接口地址或模型名不存在（HTTP 404）：请检查API地址路径和模型名是否正确"},
        {400, R"({"error_msg":"参数\n错误","error_code":336003})", K::BadRequest,
         "请求格式错误（HTTP 400）：模型名不存在或请求参数有误，请检查连接配置（服务返回：参数 错误）"},
        {400, R"({"error":{"message":"This model's maximum context length is 8192 tokens"}})", K::ContextTooLong,
         "上下文超长（AI模型Token超出限制）"},
        {429, R"({"msg":"slow down"})", K::Throttled,
         "请求过于频繁（HTTP 429）：已达到速率限制，请稍后再试（服务返回：slow down）"},
        {503, "", K::ServiceUnavailable, "AI服务不可用（HTTP 503）：服务器维护或过载，请稍后再试"},
        {418, R"({"error":"teapot"})", K::HttpStatus, "AI服务返回错误（HTTP 418）（服务返回：teapot）"},
    };
    for (const Case& c : cases) {
        const http::HttpProtocolError error(c.status, c.body, "HTTP/1.1 " + std::to_string(c.status) + " X");
        const TAIFailure failure = DescribeAIFailure(error);
        EXPECT_EQ(failure.kind, c.want) << c.body;
        EXPECT_EQ(failure.text, c.text) << c.body;
        EXPECT_EQ(failure.body, c.body);
        // Both functions must give the same sentence for the same error.
        EXPECT_EQ(FriendlyAIError(error), c.text);
    }
}

TEST(DescribeAIFailure, TheClientsOwnConclusionsAndForeignErrors)
{
    const TAIFailure refused = DescribeAIFailure(TAIError(K::ContentRefused, "内容被拦截"));
    EXPECT_EQ(refused.kind, K::ContentRefused);
    EXPECT_EQ(refused.text, "内容被拦截");
    const TAIFailure notJson = DescribeAIFailure(TAnswerNotJsonError(200, "<html>"));
    EXPECT_EQ(notJson.kind, K::NotJson);
    // For a foreign exception the words only choose the text: "Read timed out" leads to the read
    // timeout sentence, while the kind stays Unknown and so is not retried.
    const TAIFailure foreign = DescribeAIFailure(std::runtime_error("Read timed out somewhere"));
    EXPECT_EQ(foreign.kind, K::Unknown);
    EXPECT_EQ(foreign.text, "AI服务器响应超时：请稍后重试或减小单次检查内容量");
    // A worker that runs out of memory fails its task with a text a user
    // can act on, the technical one after it.
    const TAIFailure outOfMemory = DescribeAIFailure(std::bad_alloc());
    EXPECT_EQ(outOfMemory.kind, K::Unknown);
    EXPECT_TRUE(outOfMemory.text.starts_with("内存不足。请关闭其他程序后重试。")) << outOfMemory.text;
    // The text of what() differs between standard libraries, so the ending is compared with a
    // fresh exception, not a literal.
    EXPECT_TRUE(outOfMemory.text.ends_with(std::bad_alloc().what())) << outOfMemory.text;
}

TEST(ServiceMessageOf, Shapes)
{
    // An error object without a message does not end the search: the third body falls back to the
    // message at the top level. Blank text counts as none, a lone surrogate escape becomes U+FFFD,
    // and 300 letters are cut to 200.
    const std::pair<std::string, std::string> cases[] = {
        {R"({"error":{"message":"m1","code":"x"}})", "m1"},
        {R"({"error":"m2"})", "m2"},
        {R"({"error":{"code":"x"},"message":"m3"})", "m3"},
        {R"({"msg":"m4"})", "m4"},
        {R"({"error_msg":"m5"})", "m5"},
        {R"({"error":{"message":"  "}})", ""},
        {R"({"code":5})", ""},
        {"not json", ""},
        {R"({"message":"坏\ud800字"})", "坏\xEF\xBF\xBD字"},
        {R"({"message":")" + std::string(300, 'a') + R"("})", std::string(200, 'a')},
    };
    for (const auto& [body, text] : cases)
        EXPECT_EQ(ServiceMessageOf(body), text) << body;
}

TEST(RepairJsonText, MendsLoneSurrogatesAndBadBytesOnly)
{
    const std::string fffd = "\xEF\xBF\xBD";
    const std::pair<std::string, std::optional<std::string>> cases[] = {
        {R"("a\ud800b")", R"("a\ufffdb")"},
        {R"("\udc00")", R"("\ufffd")"},
        {R"("\ud800\u0041")", R"("\ufffd\u0041")"},
        {R"("\ud800\ud800\udc00")", R"("\ufffd\ud800\udc00")"},
        {R"("\ud83d\ude00")", std::nullopt},
        {R"("\\ud800")", std::nullopt},
        {R"("\\\ud800")", R"("\\\ufffd")"},
        {R"("\uD800")", R"("\ufffd")"},
        {R"("\u00e9 中文")", std::nullopt},
        {"\"a\xff"
         "b\"",
         "\"a" + fffd + "b\""},
        {"\"\xC0\x80\"", "\"" + fffd + fffd + "\""},
        {"\"\xED\xA0\x80\"", "\"" + fffd + fffd + fffd + "\""},
        {"\"\xE4\xB8\"", "\"" + fffd + fffd + "\""},
        {"\"\xF0\x9F\x98\x80\"", std::nullopt},
    };
    for (const auto& [text, want] : cases) {
        const auto got = RepairJsonText(text);
        EXPECT_EQ(got, want) << text;
        if (got) {
            EXPECT_TRUE(nlohmann::json::accept(*got)) << *got;
        }
    }
}

} // namespace
} // namespace zantoro
