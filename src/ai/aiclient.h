#pragma once

#include "ai/AiError.h"

#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

namespace zantoro {

namespace http {
class HttpClient;
}

// The answer text when a body has no usable content.
inline constexpr const char* kNoContentText = "未找到内容";

// An answer that is not JSON (an HTML error page, a proxy's login page). The
// message is the sentence the user sees: that the answer was not JSON, its
// HTTP status and its first characters as plain text.
class TAnswerNotJsonError : public TAIError {
public:
    TAnswerNotJsonError(int statusCode, const std::string& body);
    std::string ClassName() const override { return "EAnswerNotJson"; }
};

// Chat-completions client: one prompt as one user message, the answer text
// back. Configured once; one request at a time; only AbortRequest and Cancel
// may be called from another thread. Failures are exceptions: TAIHttpError
// (an HttpProtocolError with its kind) for a status of 400 or more, the HTTP
// layer's NetworkError for transport failures, TAnswerNotJsonError for a body
// that is not JSON, and TAIError for an answer the service ended for another
// reason than "stop" or "length" (content refused by its moderation, among
// others), whatever part of an answer it holds.
// An answer larger than MaxAnswerBytes, or one that has not arrived in full
// within AnswerTimeLimitMs, fails as a NetworkError ("Socket error", or
// "Read timed out") and its connection is closed.
class TAIClient {
public:
    TAIClient(int connectTimeoutMs, int readTimeoutMs);
    ~TAIClient();
    TAIClient(const TAIClient&) = delete;
    TAIClient& operator=(const TAIClient&) = delete;

    // Stores the values unchanged; callers trim them first.
    void Configure(const std::string& baseUrl, const std::string& apiKey, const std::string& model, int maxTokens);

    // "" without a request for a prompt that is empty after trimming;
    // otherwise SendChatRequest(prompt).
    std::string Chat(const std::string& prompt);
    std::string SendChatRequest(const std::string& prompt);

    std::int64_t LastTotalTokens() const;
    const std::string& LastResponse() const { return lastResponse_; }

    // Facts about the last answer read by Chat/SendChatRequest; both false
    // before the first answer and after a request that failed.
    // The body had no usable content (no "choices", no "message", or a
    // "content" that is null or not a string); the text returned was
    // kNoContentText. An empty string content is usable content.
    bool LastContentMissing() const { return lastContentMissing_; }
    // The first choice's "finish_reason" was "length": the service stopped
    // at its output limit, so the answer is cut off.
    bool LastAnswerTruncated() const { return lastAnswerTruncated_; }

    void AbortRequest() noexcept;
    // AbortRequest, and every later request fails without being sent.
    void Cancel() noexcept;

    // The longest a whole answer may take (AnswerTimeLimitMs of the read
    // time-out unless set).
    void SetAnswerTimeLimitMs(int ms);

    // Trusts this CA file for HTTPS (tests use their own authority).
    void SetCaFile(const std::string& path);

    // The URL a request goes to: the trimmed base URL without trailing "/",
    // with "/chat/completions" appended unless it already names a
    // completions path.
    static std::string ChatUrl(const std::string& baseUrl);

private:
    std::string BuildBody(const std::string& prompt) const;

    std::string baseUrl_;
    std::string apiKey_;
    std::string model_;
    int maxTokens_ = 0;
    std::string lastResponse_;
    // Read from the answer as it is parsed, so that it is parsed once.
    std::int64_t lastTotalTokens_ = 0;
    bool lastContentMissing_ = false;
    bool lastAnswerTruncated_ = false;
    std::unique_ptr<http::HttpClient> http_;
};

// The "content" of the "message" of the first element of "choices", or
// kNoContentText for any other shape. A body that is not JSON logs
// "JSON响应解析失败：" + the reader's message and rethrows.
std::string ExtractChatContent(const std::string& response);

// "total_tokens" of "usage" (or prompt + completion tokens when that is below
// 1); 0 for anything unreadable. Never throws.
std::int64_t ExtractTotalTokens(const std::string& response);

// The Chinese message for a network or HTTP error message.
std::string FriendlyAIError(const std::string& message);

// The Chinese message for a caught failure, chosen by its kind: the text for
// a transport failure, the HTTP status with the service's own message, or
// the client's own sentence; FriendlyAIError of the message for an exception
// of no known kind.
std::string FriendlyAIError(const std::exception& error);

// The largest answer body a request with this token budget (0 = none sent)
// accepts: far more than any model writes (findings escaped as \uXXXX,
// reasoning text beside the answer), with a floor of 16 MiB.
std::size_t MaxAnswerBytes(int maxTokens);
// The longest a whole answer may take: three read timeouts.
int AnswerTimeLimitMs(int readTimeoutMs);

} // namespace zantoro
