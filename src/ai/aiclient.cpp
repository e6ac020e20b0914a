/*
 * Sends a prompt as a chat-completions request and turns the reply into text, a token count or a
 * sentence the user can understand. Configure supplies the address, key, model and reply limit, so
 * it belongs before the first Chat. Chat hands prompts that are not blank to SendChatRequest,
 * which posts the JSON body and keeps the raw reply in lastResponse_; LastTotalTokens later parses
 * that same reply again. Request failures leave as exceptions, and FriendlyAIError translates
 * their messages.
 */
#include "ai/aiclient.h"

#include "ai/AiText.h"
#include "platform/core/IntegerText.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpErrors.h"
#include "store/logger.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <utility>

namespace zantoro {

namespace {

using Json = nlohmann::ordered_json;

constexpr std::size_t kAnswerFloorBytes = 16u << 20;
constexpr std::size_t kBytesPerAnswerToken = 64;
constexpr int kAnswerReadTimeouts = 3;
// Characters of a non-JSON answer quoted to the user.
constexpr std::size_t kPreviewChars = 80;

// The first characters of a body as one line of plain text: control
// characters and runs of white space become one blank, bytes that are not
// UTF-8 become "?", and a character is never cut in half.
std::string PlainPreview(const std::string& body, std::size_t maxChars)
{
    std::string out;
    std::size_t chars = 0;
    bool blank = false;
    for (std::size_t i = 0; i < body.size() && chars < maxChars;) {
        const auto lead = static_cast<unsigned char>(body[i]);
        // The high bits of the first byte give the sequence length; 0 marks a byte that cannot
        // start a character, such as a stray continuation byte.
        std::size_t length = lead < 0x80           ? 1
                             : (lead >> 5) == 0x6  ? 2
                             : (lead >> 4) == 0xE  ? 3
                             : (lead >> 3) == 0x1E ? 4
                                                   : 0;
        bool valid = length > 0 && i + length <= body.size();
        for (std::size_t k = 1; valid && k < length; ++k)
            valid = (static_cast<unsigned char>(body[i + k]) & 0xC0) == 0x80;
        // Only the one bad byte is skipped, so a valid character right after it is still
        // recognised. Each bad byte counts as one character.
        if (!valid) {
            out += '?';
            blank = false;
            ++i;
        } else if (length == 1 && (lead < 0x20 || lead == 0x7F || lead == ' ')) {
            // A blank is written only after other output and only once per run, and it does not
            // count towards maxChars: "a", line feed, blank, "b" gives "a b" and uses up two
            // characters.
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
    while (!out.empty() && out.back() == ' ')
        out.pop_back();
    return out;
}

std::string NotJsonSentence(int statusCode, const std::string& body)
{
    const std::string status = "（HTTP状态码 " + std::to_string(statusCode) + "）";
    const std::string preview = PlainPreview(body, kPreviewChars);
    if (preview.empty())
        return "AI服务返回的内容不是JSON" + status + "，回复为空";
    return "AI服务返回的内容不是JSON" + status + "，开头是：" + preview;
}

// The defaults describe a reply without usable text, so each early return in ReadChatAnswer yields
// the placeholder with found still false. An empty string sent as content does count as found.
struct ChatAnswer {
    std::string content = kNoContentText;
    bool found = false;
    bool truncated = false;
};

// Reads a chat-completions body; logs and rethrows when it is not JSON.
ChatAnswer ReadChatAnswer(const std::string& response)
{
    ChatAnswer answer;
    try {
        const Json root = Json::parse(response);
        // Valid JSON of an unexpected shape is not an error here; only a failed parse or another
        // exception reaches the handler below.
        if (!root.is_object())
            return answer;
        auto choices = root.find("choices");
        if (choices == root.end() || !choices->is_array() || choices->empty())
            return answer;
        const Json& first = (*choices)[0];
        if (!first.is_object())
            return answer;
        auto finish = first.find("finish_reason");
        // Read before the message is checked, so a reply cut off at the token limit is reported as
        // truncated even when it has no content.
        answer.truncated = finish != first.end() && finish->is_string() && finish->get<std::string>() == "length";
        auto message = first.find("message");
        if (message == first.end() || !message->is_object())
            return answer;
        auto content = message->find("content");
        if (content != message->end() && content->is_string()) {
            answer.content = content->get<std::string>();
            answer.found = true;
        }
        return answer;
    } catch (const std::exception& e) {
        Log(std::string("JSON响应解析失败：") + e.what());
        throw;
    }
}

// A JSON number or a text of digits as a 64-bit integer.
std::optional<std::int64_t> ReadInt64(const Json& value)
{
    if (value.is_number_integer())
        return value.get<std::int64_t>();
    // The fraction is dropped: 12.7 becomes 12.
    if (value.is_number_float())
        return static_cast<std::int64_t>(value.get<double>());
    if (value.is_string())
        return ParseInteger(value.get<std::string>());
    return std::nullopt;
}

// The fragment is searched for in a lower-cased message, so it must itself be lower case to match.
struct FriendlyRule {
    const char* fragment;
    const char* text;
};

// The first matching rule wins, so order matters: a message with both "ssl" and "certificate" gets
// the SSL sentence. Keep the array size equal to the number of entries; a larger size compiles and
// leaves null fragments at the end.
constexpr std::array<FriendlyRule, 21> kFriendlyRules{{
    {"unknown protocol", "API地址格式不正确，请确保地址以 http:// 或 https:// 开头"},
    {"connection refused", "无法连接到AI服务器：服务器未运行或端口不正确"},
    {"connection timed out", "连接AI服务器超时：请检查网络是否通畅或API地址是否正确"},
    {"read timed out", "AI服务器响应超时：请稍后重试或减小单次检查内容量"},
    {"host not found", "无法连接到AI服务器：找不到对应的服务器地址"},
    {"network is unreachable", "网络连接不可用，请稍后重试"},
    {"ssl", "安全连接(SSL)失败：请检查API地址是否使用 https:// 开头"},
    {"certificate", "安全证书验证失败：请联系管理员检查证书配置"},
    {"400", "请求格式错误（HTTP 400）：模型名不存在或请求参数有误，请检查连接配置"},
    {"401", "API密钥无效或已过期（HTTP 401）：请在连接管理中检查API密钥"},
    {"403", "无权访问该接口（HTTP 403）：请确认API密钥有访问权限"},
    {"404", "AI接口地址不存在（HTTP 404）：请检查API地址路径是否正确"},
    {"408", "请求超时（HTTP 408）：服务器未在规定时间内收到完整请求"},
    {"413", "请求内容过大（HTTP 413）：请减小单次检查的内容量"},
    {"422", "请求内容不被接受（HTTP 422）：请求格式正确但内容有误"},
    {"429", "请求过于频繁（HTTP 429）：已达到速率限制，请稍后再试"},
    {"500", "AI服务器内部错误（HTTP 500）：请联系服务提供商"},
    {"502", "AI网关错误（HTTP 502）：服务暂时不可用，请稍后再试"},
    {"503", "AI服务不可用（HTTP 503）：服务器维护或过载，请稍后再试"},
    {"504", "AI服务器响应超时（HTTP 504）：请求内容过大或服务器繁忙，请稍后再试"},
    {"529", "AI服务器过载（HTTP 529）：服务暂时过载，请稍后再试"},
}};

} // namespace

TAnswerNotJsonError::TAnswerNotJsonError(int statusCode, const std::string& body)
    : Exception(NotJsonSentence(statusCode, body))
{
}

TAIClient::TAIClient(int connectTimeoutMs, int readTimeoutMs) : http_(std::make_unique<http::HttpClient>())
{
    http_->SetConnectTimeoutMs(connectTimeoutMs);
    http_->SetReadTimeoutMs(readTimeoutMs);
    // Bounds the whole exchange, not just one read: a read timeout of 600000 ms allows 1800000 ms
    // in total.
    http_->SetTotalTimeoutMs(AnswerTimeLimitMs(readTimeoutMs));
    http_->SetMaxReplyBytes(MaxAnswerBytes(0));
}

TAIClient::~TAIClient() = default;

void TAIClient::Configure(const std::string& baseUrl, const std::string& apiKey, const std::string& model,
                          int maxTokens)
{
    baseUrl_ = baseUrl;
    apiKey_ = apiKey;
    model_ = model;
    maxTokens_ = maxTokens;
    // The reply limit depends on maxTokens, so it has to follow each change of configuration.
    http_->SetMaxReplyBytes(MaxAnswerBytes(maxTokens));
}

std::string TAIClient::Chat(const std::string& prompt)
{
    // A blank prompt sends nothing and leaves the state of the previous request, including
    // lastResponse_, as it was.
    if (TrimText(prompt).empty())
        return "";
    return SendChatRequest(prompt);
}

std::string TAIClient::ChatUrl(const std::string& baseUrl)
{
    std::string url = TrimText(baseUrl);
    while (!url.empty() && url.back() == '/')
        url.pop_back();
    // Only the comparison ignores case; the address keeps its own spelling. A base ending in
    // "/v1/" becomes "/v1/chat/completions", while one that already contains "/completions" only
    // loses its trailing slashes.
    const std::string lower = AsciiLower(url);
    if (!Contains(lower, "/chat/completions") && !Contains(lower, "/completions"))
        url += "/chat/completions";
    return url;
}

std::string TAIClient::BuildBody(const std::string& prompt) const
{
    Json message = Json::object();
    message["role"] = "user";
    message["content"] = prompt;
    Json body = Json::object();
    body["messages"] = Json::array({message});
    body["model"] = model_;
    // Zero or a negative value leaves the field out, so the server applies its own limit.
    if (maxTokens_ > 0)
        body["max_tokens"] = maxTokens_;
    // Bytes that are not UTF-8 become U+FFFD instead of failing the request.
    return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string TAIClient::SendChatRequest(const std::string& prompt)
{
    // Reset before anything can throw, so a failed request does not show the flags of the one
    // before.
    lastContentMissing_ = false;
    lastAnswerTruncated_ = false;
    const std::string url = ChatUrl(baseUrl_);
    std::vector<http::HttpHeader> headers = {
        {"Content-Type", "application/json; charset=utf-8"},
        {"Content-Encoding", "utf-8"},
        {"Accept", "application/json"},
        {"Accept-Charset", "utf-8"},
    };
    const std::string key = TrimText(apiKey_);
    // The key goes out in two headers, as a bearer token and as X-API-Key; a blank key sends
    // neither.
    if (!key.empty()) {
        headers.push_back({"Authorization", "Bearer " + key});
        headers.push_back({"X-API-Key", key});
    }
    const std::string body = BuildBody(prompt);
    try {
        std::string answer = http_->Post(url, headers, body);
        // Stored before parsing, so the raw text is available for the error below and for
        // LastTotalTokens. If Post throws, the previous reply stays in place.
        lastResponse_ = std::move(answer);
        ChatAnswer read;
        try {
            read = ReadChatAnswer(lastResponse_);
        } catch (const nlohmann::json::exception&) {
            // ReadChatAnswer rethrows the parser's own exception type, which is replaced here by
            // an error carrying the status code and the start of the reply.
            throw TAnswerNotJsonError(http_->LastStatusCode(), lastResponse_);
        }
        lastContentMissing_ = !read.found;
        lastAnswerTruncated_ = read.truncated;
        return read.content;
    } catch (const http::HttpProtocolError& e) {
        TLogger::Debug("HTTP请求异常详情：" + e.Message() + " [状态码：" + std::to_string(e.StatusCode()) + ", URL：" +
                       url + "] 请求体：" + body);
        throw;
    } catch (const std::exception& e) {
        TLogger::Debug(std::string("请求发送异常详情：") + e.what() + " 请求体：" + body);
        throw;
    }
}

std::int64_t TAIClient::LastTotalTokens() const
{
    return ExtractTotalTokens(lastResponse_);
}

void TAIClient::AbortRequest() noexcept
{
    http_->AbortRequest();
}

void TAIClient::Cancel() noexcept
{
    http_->Cancel();
}

void TAIClient::SetCaFile(const std::string& path)
{
    http_->SetCaFile(path);
}

// Gives the placeholder text when the reply has no content. Unlike in SendChatRequest, a parse
// failure reaches the caller as the JSON library's exception.
std::string ExtractChatContent(const std::string& response)
{
    return ReadChatAnswer(response).content;
}

std::int64_t ExtractTotalTokens(const std::string& response)
{
    if (TrimText(response).empty())
        return 0;
    // Parsing without exceptions: a broken reply comes back as discarded and counts as 0 tokens.
    const Json root = Json::parse(response, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        return 0;
    auto usage = root.find("usage");
    if (usage == root.end() || !usage->is_object())
        return 0;
    std::int64_t result = 0;
    auto total = usage->find("total_tokens");
    if (total != usage->end() && (total->is_number() || total->is_string())) {
        auto value = ReadInt64(*total);
        // A total that is present as text but unreadable ends with 0; the sum of the parts below
        // is not tried.
        if (!value)
            return 0;
        result = *value;
    }
    // A total that is missing or below 1 is replaced by the sum of its parts: total 0, prompt 120
    // and completion 30 give 150. A part that is missing or unreadable adds 0.
    if (result < 1) {
        auto part = [&](const char* name) -> std::int64_t {
            auto it = usage->find(name);
            if (it == usage->end())
                return 0;
            return ReadInt64(*it).value_or(0);
        };
        result = part("prompt_tokens") + part("completion_tokens");
    }
    return result;
}

// Tries the rule table first, then two broader fragments that keep the original message as detail.
// A message matching none of them is returned unchanged.
std::string FriendlyAIError(const std::string& message)
{
    const std::string lower = AsciiLower(message);
    for (const auto& rule : kFriendlyRules) {
        if (Contains(lower, rule.fragment))
            return rule.text;
    }
    if (Contains(lower, "socket error"))
        return "网络通信失败：" + message;
    if (Contains(lower, "invalid url"))
        return "API地址格式不正确：" + message;
    return message;
}

std::string FriendlyAIError(const std::exception& error)
{
    // This error already is a finished sentence and quotes the reply, so it must bypass the rules:
    // a quoted "502 Bad Gateway" would otherwise match "502" and replace the whole text.
    if (dynamic_cast<const TAnswerNotJsonError*>(&error))
        return error.what();
    return FriendlyAIError(std::string(error.what()));
}

std::size_t MaxAnswerBytes(int maxTokens)
{
    // Widened before multiplying, so a large maxTokens does not overflow int. The floor of 16 MiB
    // decides up to 262144 tokens; above that, 64 bytes per token do.
    const std::size_t budget = maxTokens > 0 ? static_cast<std::size_t>(maxTokens) * kBytesPerAnswerToken : 0;
    return std::max(kAnswerFloorBytes, budget);
}

int AnswerTimeLimitMs(int readTimeoutMs)
{
    // Computed as long long because a timeout above 715827882 ms, taken three times, no longer
    // fits an int; the result is then capped at the largest int. A negative timeout counts as 0.
    const long long limit = static_cast<long long>(std::max(0, readTimeoutMs)) * kAnswerReadTimeouts;
    return static_cast<int>(std::min<long long>(limit, std::numeric_limits<int>::max()));
}

} // namespace zantoro
