#pragma once

#include "platform/core/Exception.h"
#include "platform/http/HttpErrors.h"

#include <exception>
#include <string>

namespace zantoro {

// Why one chat request failed. The HTTP layer decides the transport kinds
// (its NetworkErrorKind) and the status; the AI client decides the rest from
// the answer. Retries and user texts are chosen by kind, never by the wording
// of a message.
enum class TAIErrorKind {
    None,
    // transport, as the HTTP layer saw it
    Cancelled,
    ConnectionRefused,
    ConnectTimeout,
    ReadTimeout,
    HostNotFound,
    NetworkUnreachable,
    Tls,
    Certificate,
    UnknownProtocol,
    InvalidUrl,
    Transport,
    // an HTTP status of 400 or more
    Throttled,          // 429
    BadGateway,         // 502
    ServiceUnavailable, // 503
    GatewayTimeout,     // 504
    BadRequest,         // 400
    KeyRejected,        // 401
    AccessDenied,       // 403
    NotFound,           // 404
    HttpStatus,         // any other status of 400 or more
    ContextTooLong,     // the error answer says the request exceeded the context
    // an answer that arrived
    NotJson,
    NoContent,      // no usable content in the answer
    Truncated,      // finish_reason "length": cut off at the output limit
    ContentRefused, // finish_reason "content_filter" or "sensitive"
    AbnormalEnd,    // any other finish_reason but "stop"
    Unknown,        // an exception of no known kind
};

// A failure the AI client concluded from an answer (refused content, not
// JSON). The message is the sentence the user sees.
class TAIError : public Exception {
public:
    TAIError(TAIErrorKind kind, const std::string& message) : Exception(message), kind_(kind) {}
    std::string ClassName() const override { return "EAIError"; }
    TAIErrorKind Kind() const { return kind_; }

private:
    TAIErrorKind kind_;
};

// An HTTP status of 400 or more as the AI client classified it. Still the
// HTTP layer's protocol error, so status code and body stay where callers
// look for them.
class TAIHttpError : public http::HttpProtocolError {
public:
    TAIHttpError(const http::HttpProtocolError& error, TAIErrorKind kind, std::string serviceMessage)
        : http::HttpProtocolError(error), kind_(kind), serviceMessage_(std::move(serviceMessage))
    {
    }
    TAIErrorKind Kind() const { return kind_; }
    // The service's own explanation from the error body, as one line of
    // plain text; empty when the body gives none.
    const std::string& ServiceMessage() const { return serviceMessage_; }

private:
    TAIErrorKind kind_;
    std::string serviceMessage_;
};

// The kind of an HTTP error answer: by status, and a context overflow by
// what the body says.
TAIErrorKind KindOfHttpError(int statusCode, const std::string& body, const std::string& message);
TAIErrorKind KindOfNetworkError(http::NetworkErrorKind kind);

// The explanation a service gives in a JSON error body ("error":{"message"},
// "error" as text, "message", "msg", "error_msg"), as one line of plain text
// of at most 200 characters; empty when there is none.
std::string ServiceMessageOf(const std::string& body);

// One failed attempt, ready for the retry rules and the user.
struct TAIFailure {
    TAIErrorKind kind = TAIErrorKind::Unknown;
    // The Chinese sentence for the user: what happened, the HTTP status and
    // the service's message where there are any.
    std::string text;
    // The technical message and the error answer's body, for the debug level.
    std::string message;
    std::string body;
};

// Classifies a caught failure by its type and the kind set where it
// happened.
TAIFailure DescribeAIFailure(const std::exception& error);

// Plain text of a body: control characters and runs of blanks become one
// blank, bytes that are not UTF-8 become "?", at most maxChars characters,
// never half of one.
std::string PlainPreview(const std::string& body, std::size_t maxChars);

} // namespace zantoro
