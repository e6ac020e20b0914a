/*
 * Turns a caught exception into a failure kind for the retry rules and a Chinese sentence for the
 * user. DescribeAIFailure goes by the exception's type: HTTP errors are classified by status and
 * body, network errors by their own kind, and AI errors bring both kind and sentence with them.
 * Only an exception of another type has its wording searched, through FriendlyAIError. Both ways
 * draw on the same constant tables, so a sentence changed there changes for both. The explanation
 * a service puts in its error body is extracted by ServiceMessageOf and shortened by PlainPreview
 * before it is added to the sentence.
 */
#include "ai/AiError.h"

#include "ai/AiText.h"
#include "ai/JsonRepair.h"
#include "ai/LumetraTask.h"
#include "ai/aiclient.h"
#include "platform/core/Exception.h"

#include <nlohmann/json.hpp>

#include <array>
#include <optional>

namespace zantoro {

namespace {

using Json = nlohmann::json;

// Counted in characters, not bytes: 200 Chinese characters of three bytes each pass whole.
constexpr std::size_t kServiceMessageChars = 200;

constexpr const char* kUnknownProtocolText = "API地址格式不正确，请确保地址以 http:// 或 https:// 开头";
constexpr const char* kRefusedText = "无法连接到AI服务器：服务器未运行或端口不正确";
constexpr const char* kConnectTimeoutText = "连接AI服务器超时：请检查网络是否通畅或API地址是否正确";
constexpr const char* kReadTimeoutText = "AI服务器响应超时：请稍后重试或减小单次检查内容量";
constexpr const char* kHostNotFoundText = "无法连接到AI服务器：找不到对应的服务器地址";
constexpr const char* kUnreachableText = "网络连接不可用，请稍后重试";
constexpr const char* kTlsText = "安全连接(SSL)失败：请检查API地址是否使用 https:// 开头";
constexpr const char* kCertificateText = "安全证书验证失败：请联系管理员检查证书配置";

// HttpStatusText compares the number; FriendlyAIError searches for the fragment. Both columns of a
// row must name the same status.
struct StatusText {
    int status;
    const char* fragment; // the status as a message fragment, for messages of unknown origin
    const char* text;
};

// For messages of unknown origin the first row found wins, so a text with both "429" and "500" in
// it is reported as 429. The 404 sentence here serves that search; the kind NotFound has its own
// text below.
constexpr std::array<StatusText, 13> kStatusTexts{{
    {400, "400", "请求格式错误（HTTP 400）：模型名不存在或请求参数有误，请检查连接配置"},
    {401, "401", "API密钥无效或已过期（HTTP 401）：请在连接管理中检查API密钥"},
    {403, "403", "无权访问该接口（HTTP 403）：请确认API密钥有访问权限"},
    {404, "404", "AI接口地址不存在（HTTP 404）：请检查API地址路径是否正确"},
    {408, "408", "请求超时（HTTP 408）：服务器未在规定时间内收到完整请求"},
    {413, "413", "请求内容过大（HTTP 413）：请减小单次检查的内容量"},
    {422, "422", "请求内容不被接受（HTTP 422）：请求格式正确但内容有误"},
    {429, "429", "请求过于频繁（HTTP 429）：已达到速率限制，请稍后再试"},
    {500, "500", "AI服务器内部错误（HTTP 500）：请联系服务提供商"},
    {502, "502", "AI网关错误（HTTP 502）：服务暂时不可用，请稍后再试"},
    {503, "503", "AI服务不可用（HTTP 503）：服务器维护或过载，请稍后再试"},
    {504, "504", "AI服务器响应超时（HTTP 504）：请求内容过大或服务器繁忙，请稍后再试"},
    {529, "529", "AI服务器过载（HTTP 529）：服务暂时过载，请稍后再试"},
}};

// A 404 from a chat-completions service most often means a model name it
// does not know, as often as a wrong path: the sentence names both.
constexpr const char* kNotFoundText = "AI接口地址或模型名不存在（HTTP 404）：请检查API地址路径和模型名是否正确";

// The texts of the transport kinds, by kind and by the fixed phrase the HTTP
// layer begins each one's message with; a message of unknown origin is
// matched against the phrases in this order.
struct NetworkRule {
    TAIErrorKind kind;
    const char* fragment;
    const char* text;
};

// Fragments must be lower case, as they are searched in a lowered message. Order counts there:
// "SSL certificate problem" matches "ssl" first and gets the Tls sentence, not the Certificate
// one.
constexpr std::array<NetworkRule, 8> kNetworkRules{{
    {TAIErrorKind::UnknownProtocol, "unknown protocol", kUnknownProtocolText},
    {TAIErrorKind::ConnectionRefused, "connection refused", kRefusedText},
    {TAIErrorKind::ConnectTimeout, "connection timed out", kConnectTimeoutText},
    {TAIErrorKind::ReadTimeout, "read timed out", kReadTimeoutText},
    {TAIErrorKind::HostNotFound, "host not found", kHostNotFoundText},
    {TAIErrorKind::NetworkUnreachable, "network is unreachable", kUnreachableText},
    {TAIErrorKind::Tls, "ssl", kTlsText},
    {TAIErrorKind::Certificate, "certificate", kCertificateText},
}};

// Starts from a general sentence with the number, which stays for a status without a row: 418
// gives "AI服务返回错误（HTTP 418）". A service message, if there is one, follows in brackets.
std::string HttpStatusText(TAIErrorKind kind, int status, const std::string& serviceMessage)
{
    std::string text = "AI服务返回错误（HTTP " + std::to_string(status) + "）";
    if (kind == TAIErrorKind::NotFound) {
        text = kNotFoundText;
    } else {
        for (const StatusText& row : kStatusTexts)
            if (row.status == status)
                text = row.text;
    }
    if (!serviceMessage.empty())
        text += "（服务返回：" + serviceMessage + "）";
    return text;
}

// The kinds with a fixed sentence come from the table. InvalidUrl and Transport keep the technical
// message behind a Chinese lead, because it holds the detail; a kind with no rule, such as
// Cancelled, returns the message unchanged.
std::string NetworkText(TAIErrorKind kind, const std::string& message)
{
    for (const NetworkRule& rule : kNetworkRules) {
        if (rule.kind == kind)
            return rule.text;
    }
    if (kind == TAIErrorKind::InvalidUrl)
        return "API地址格式不正确：" + message;
    if (kind == TAIErrorKind::Transport)
        return "网络通信失败：" + message;
    return message;
}

// A member that is absent, not a string or blank counts as missing, so the caller can go on to the
// next place. The text is returned untrimmed; PlainPreview tidies it later.
std::optional<std::string> TextMember(const Json& object, const char* name)
{
    auto it = object.find(name);
    if (it != object.end() && it->is_string() && !TrimText(it->get<std::string>()).empty())
        return it->get<std::string>();
    return std::nullopt;
}

} // namespace

TAIErrorKind KindOfNetworkError(http::NetworkErrorKind kind)
{
    using K = http::NetworkErrorKind;
    // Has no default, so a compiler can warn when a new enumerator lacks a case. A value outside
    // the enumerators falls through to Transport below.
    switch (kind) {
    case K::ConnectionRefused:
        return TAIErrorKind::ConnectionRefused;
    case K::ConnectTimeout:
        return TAIErrorKind::ConnectTimeout;
    case K::ReadTimeout:
        return TAIErrorKind::ReadTimeout;
    case K::HostNotFound:
        return TAIErrorKind::HostNotFound;
    case K::NetworkUnreachable:
        return TAIErrorKind::NetworkUnreachable;
    case K::Tls:
        return TAIErrorKind::Tls;
    case K::Certificate:
        return TAIErrorKind::Certificate;
    case K::UnknownProtocol:
        return TAIErrorKind::UnknownProtocol;
    case K::InvalidUrl:
        return TAIErrorKind::InvalidUrl;
    case K::Aborted:
        return TAIErrorKind::Cancelled;
    case K::Socket:
        return TAIErrorKind::Transport;
    }
    return TAIErrorKind::Transport;
}

TAIErrorKind KindOfHttpError(int statusCode, const std::string& body, const std::string& message)
{
    // These four statuses are settled before the body is searched. A 429 whose text speaks of a
    // "token limit" therefore stays Throttled and is not taken for an oversized request.
    switch (statusCode) {
    case 429:
        return TAIErrorKind::Throttled;
    case 502:
        return TAIErrorKind::BadGateway;
    case 503:
        return TAIErrorKind::ServiceUnavailable;
    case 504:
        return TAIErrorKind::GatewayTimeout;
    default:
        break;
    }
    // Comes before the remaining statuses because services report an overflow under different
    // ones: a 400 that says "maximum context" becomes ContextTooLong, not BadRequest.
    if (IsContextLengthError(body + " " + message))
        return TAIErrorKind::ContextTooLong;
    switch (statusCode) {
    case 400:
        return TAIErrorKind::BadRequest;
    case 401:
        return TAIErrorKind::KeyRejected;
    case 403:
        return TAIErrorKind::AccessDenied;
    case 404:
        return TAIErrorKind::NotFound;
    default:
        return TAIErrorKind::HttpStatus;
    }
}

std::string ServiceMessageOf(const std::string& body)
{
    // The false argument makes the parser return a discarded value instead of throwing, so a body
    // that is HTML or empty simply yields no message.
    Json root = Json::parse(body, nullptr, false);
    if (root.is_discarded()) {
        // The repair is tried only after a strict parse has failed. If it finds nothing to mend,
        // root stays discarded and the test below returns "".
        if (auto repaired = RepairJsonText(body))
            root = Json::parse(*repaired, nullptr, false);
    }
    if (root.is_discarded() || !root.is_object())
        return "";
    std::optional<std::string> text;
    auto error = root.find("error");
    if (error != root.end() && error->is_object())
        text = TextMember(*error, "message");
    if (!text && error != root.end() && error->is_string() && !TrimText(error->get<std::string>()).empty())
        text = error->get<std::string>();
    // The top-level names are tried in this order and only while nothing has been found. For
    // {"error":{"message":" "},"msg":"quota"} the blank inner message is passed over and the
    // result is "quota".
    for (const char* name : {"message", "msg", "error_msg"}) {
        if (!text)
            text = TextMember(root, name);
    }
    return text ? PlainPreview(*text, kServiceMessageChars) : "";
}

TAIFailure DescribeAIFailure(const std::exception& error)
{
    TAIFailure failure;
    failure.message = error.what();
    // Covers TAIHttpError as well, which derives from this type; the second cast tells the two
    // apart.
    if (const auto* http = dynamic_cast<const http::HttpProtocolError*>(&error)) {
        const auto* classified = dynamic_cast<const TAIHttpError*>(&error);
        failure.body = http->ErrorBody();
        // A classified error keeps the kind and service message it was given. A bare protocol
        // error gets both here, from its status and body.
        failure.kind =
            classified ? classified->Kind() : KindOfHttpError(http->StatusCode(), failure.body, failure.message);
        const std::string service = classified ? classified->ServiceMessage() : ServiceMessageOf(failure.body);
        // An overflow gets one fixed sentence, without status or service message; the service's
        // answer is still in failure.body.
        failure.text = failure.kind == TAIErrorKind::ContextTooLong
                           ? "上下文超长（AI模型Token超出限制）"
                           : HttpStatusText(failure.kind, http->StatusCode(), service);
    } else if (const auto* network = dynamic_cast<const http::NetworkError*>(&error)) {
        failure.kind = KindOfNetworkError(network->Kind());
        failure.text = NetworkText(failure.kind, failure.message);
    } else if (const auto* ai = dynamic_cast<const TAIError*>(&error)) {
        failure.kind = ai->Kind();
        failure.text = failure.message;
    } else {
        failure.kind = TAIErrorKind::Unknown;
        failure.text = FriendlyAIError(ErrorMessage(error));
    }
    return failure;
}

std::string FriendlyAIError(const std::string& message)
{
    const std::string lower = AsciiLower(message);
    // Transport phrases are tried before status numbers, so "connection refused on port 5000" is
    // reported as a refused connection and not as status 500.
    for (const NetworkRule& rule : kNetworkRules) {
        if (Contains(lower, rule.fragment))
            return rule.text;
    }
    for (const auto& row : kStatusTexts) {
        if (Contains(lower, row.fragment))
            return row.text;
    }
    if (Contains(lower, "socket error"))
        return "网络通信失败：" + message;
    if (Contains(lower, "invalid url"))
        return "API地址格式不正确：" + message;
    return message;
}

std::string FriendlyAIError(const std::exception& error)
{
    return DescribeAIFailure(error).text;
}

std::string PlainPreview(const std::string& body, std::size_t maxChars)
{
    std::string out;
    std::size_t chars = 0;
    bool blank = false;
    for (std::size_t i = 0; i < body.size() && chars < maxChars;) {
        const auto lead = static_cast<unsigned char>(body[i]);
        // The high bits of the first byte give the length: 0xE4 shifted right by 4 is 0xE, so
        // three bytes. A continuation byte in first place, such as 0x80, gives 0 and is invalid.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        // The length is checked against the end before the following bytes are read, so a
        // character cut off at the end of the body becomes "?" instead of a read past it.
        bool valid = length > 0 && i + length <= body.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(body[i + k]) & 0xC0) == 0x80;
        if (!valid) {
            out += '?';
            blank = false;
            // Moves on by a single byte, so a good character right after a broken one survives: E4
            // 41 gives "?A".
            ++i;
        } else if (length == 1 && (lead < 0x20 || lead == 0x7F || lead == ' ')) {
            // A blank is written only for the first of a run, and none at the start. Line breaks
            // and tabs count as blanks, which keeps the preview on one line.
            if (!blank && !out.empty())
                out += ' ';
            blank = true;
            ++i;
            continue;
        } else {
            out.append(body, i, length);
            blank = false;
            i += length;
        }
        ++chars;
    }
    // A run of blanks at the end has left one behind; it goes here, so "\t a \n" gives "a".
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

} // namespace zantoro
