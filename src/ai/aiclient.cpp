#include "ai/aiclient.h"

#include "ai/AiError.h"
#include "ai/AiText.h"
#include "ai/JsonRepair.h"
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

std::string NotJsonSentence(int statusCode, const std::string& body)
{
    const std::string status = "（HTTP状态码 " + std::to_string(statusCode) + "）";
    const std::string preview = PlainPreview(body, kPreviewChars);
    if (preview.empty())
        return "AI服务返回的内容不是JSON" + status + "，回复为空";
    return "AI服务返回的内容不是JSON" + status + "，开头是：" + preview;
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

// The tokens a parsed answer's "usage" reports: "total_tokens", or the sum of
// its parts when that is missing or not positive; 0 when it reports none.
std::int64_t TotalTokensOf(const Json& root)
{
    if (!root.is_object())
        return 0;
    auto usage = root.find("usage");
    if (usage == root.end() || !usage->is_object())
        return 0;
    std::int64_t result = 0;
    auto total = usage->find("total_tokens");
    if (total != usage->end() && (total->is_number() || total->is_string())) {
        auto value = ReadInt64(*total);
        if (!value)
            return 0;
        result = *value;
    }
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

struct ChatAnswer {
    std::string content = kNoContentText;
    bool found = false;
    bool truncated = false;
    // The first choice's "finish_reason" when it is neither "stop" nor
    // "length"; empty for an answer that ended normally or gave no reason.
    std::string abnormalEnd;
    // The tokens its "usage" reports, 0 when it reports none.
    std::int64_t totalTokens = 0;
};

// Parses a body; one with lone surrogate escapes or bytes that are not UTF-8
// is mended and parsed again rather than lost as a whole.
Json ParseAnswer(const std::string& response)
{
    try {
        return Json::parse(response);
    } catch (const nlohmann::json::parse_error&) {
        if (auto repaired = RepairJsonText(response))
            return Json::parse(*repaired);
        throw;
    }
}

void ReadFinishReason(const Json& choice, ChatAnswer& answer)
{
    auto finish = choice.find("finish_reason");
    if (finish == choice.end() || !finish->is_string())
        return;
    const std::string reason = finish->get<std::string>();
    answer.truncated = reason == "length";
    if (reason != "stop" && reason != "length")
        answer.abnormalEnd = reason;
}

// Reads a chat-completions body; logs and rethrows when it is not JSON.
ChatAnswer ReadChatAnswer(const std::string& response)
{
    ChatAnswer answer;
    try {
        const Json root = ParseAnswer(response);
        answer.totalTokens = TotalTokensOf(root);
        if (!root.is_object())
            return answer;
        auto choices = root.find("choices");
        if (choices == root.end() || !choices->is_array() || choices->empty())
            return answer;
        const Json& first = (*choices)[0];
        if (!first.is_object())
            return answer;
        ReadFinishReason(first, answer);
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

// The service's message goes to the log and to boxes; a service that echoes
// the key it refused must not put it there. A key too short to be a real one
// would only garble ordinary words.
std::string WithoutKey(std::string text, const std::string& key)
{
    constexpr std::size_t kShortestKey = 8;
    if (key.size() < kShortestKey)
        return text;
    for (auto pos = text.find(key); pos != std::string::npos; pos = text.find(key, pos + 3))
        text.replace(pos, key.size(), "***");
    return text;
}

// An answer the service ended for another reason than its natural end or
// its output limit: what it holds, if anything, is not the whole answer.
TAIError AbnormalEndError(const std::string& reason)
{
    const std::string shown = PlainPreview(reason, kPreviewChars);
    if (reason == "content_filter" || reason == "sensitive")
        return TAIError(TAIErrorKind::ContentRefused, "内容被AI服务的内容审核拦截（结束原因：" + shown + "）");
    return TAIError(TAIErrorKind::AbnormalEnd, "AI服务未正常结束回答（结束原因：" + shown + "）");
}

} // namespace

TAnswerNotJsonError::TAnswerNotJsonError(int statusCode, const std::string& body)
    : TAIError(TAIErrorKind::NotJson, NotJsonSentence(statusCode, body))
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
    if (!key.empty()) {
        headers.push_back({"Authorization", "Bearer " + key});
        headers.push_back({"X-API-Key", key});
    }
    const std::string body = BuildBody(prompt);
    try {
        std::string answer = http_->Post(url, headers, body);
        lastResponse_ = std::move(answer);
        lastTotalTokens_ = 0;
        ChatAnswer read;
        try {
            read = ReadChatAnswer(lastResponse_);
        } catch (const nlohmann::json::exception&) {
            throw TAnswerNotJsonError(http_->LastStatusCode(), lastResponse_);
        }
        lastTotalTokens_ = read.totalTokens;
        if (!read.abnormalEnd.empty())
            throw AbnormalEndError(read.abnormalEnd);
        lastContentMissing_ = !read.found;
        lastAnswerTruncated_ = read.truncated;
        return read.content;
    } catch (const http::HttpProtocolError& e) {
        TLogger::Debug("HTTP请求异常详情：" + e.Message() + " [状态码：" + std::to_string(e.StatusCode()) + ", URL：" +
                       url + "] 请求体：" + body);
        throw TAIHttpError(e, KindOfHttpError(e.StatusCode(), e.ErrorBody(), e.Message()),
                           WithoutKey(ServiceMessageOf(e.ErrorBody()), key));
    } catch (const std::exception& e) {
        TLogger::Debug(std::string("请求发送异常详情：") + e.what() + " 请求体：" + body);
        throw;
    }
}

std::int64_t TAIClient::LastTotalTokens() const
{
    return lastTotalTokens_;
}

void TAIClient::AbortRequest() noexcept
{
    http_->AbortRequest();
}

void TAIClient::Cancel() noexcept
{
    http_->Cancel();
}

void TAIClient::SetAnswerTimeLimitMs(int ms)
{
    http_->SetTotalTimeoutMs(ms);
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
    Json root = Json::parse(response, nullptr, false);
    if (root.is_discarded()) {
        if (auto repaired = RepairJsonText(response))
            root = Json::parse(*repaired, nullptr, false);
    }
    return root.is_discarded() ? 0 : TotalTokensOf(root);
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
