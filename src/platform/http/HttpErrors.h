#pragma once

#include "platform/core/Exception.h"

#include <string>

namespace zantoro::http {

// The server answered with an HTTP status of 400 or more. The message is the
// status line ("HTTP/1.1 429 Too Many Requests"), so it names the code.
class HttpProtocolError : public Exception {
public:
    HttpProtocolError(int statusCode, std::string body, const std::string& message)
        : Exception(message), statusCode_(statusCode), body_(std::move(body))
    {
    }
    std::string ClassName() const override { return "EIdHTTPProtocolException"; }
    int StatusCode() const { return statusCode_; }
    // The answer body as received (raw bytes).
    const std::string& ErrorBody() const { return body_; }

private:
    int statusCode_;
    std::string body_;
};

// Why a request failed before an answer arrived, decided where the failure
// happens. Callers branch on the kind, never on the message; the message,
// a technical text the user may see, begins with a fixed phrase per kind:
//   ConnectionRefused  "Connection refused"
//   ConnectTimeout     "Connection timed out"
//   ReadTimeout        "Read timed out"
//   HostNotFound       "Host not found"
//   NetworkUnreachable "Network is unreachable"
//   Tls                "SSL ..."
//   Certificate        "Certificate ..." (never the word "ssl")
//   UnknownProtocol    "Unknown protocol"
//   InvalidUrl         "Invalid URL"
//   Aborted            "Request aborted"
//   Socket             "Socket error ..."
enum class NetworkErrorKind {
    ConnectionRefused,
    ConnectTimeout,
    ReadTimeout,
    HostNotFound,
    NetworkUnreachable,
    Tls,
    Certificate,
    UnknownProtocol,
    InvalidUrl,
    Aborted,
    Socket,
};

class NetworkError : public Exception {
public:
    NetworkError(NetworkErrorKind kind, const std::string& message) : Exception(message), kind_(kind) {}
    std::string ClassName() const override;
    NetworkErrorKind Kind() const { return kind_; }

private:
    NetworkErrorKind kind_;
};

} // namespace zantoro::http
