#include "ai/RetryRules.h"

#include <array>

namespace zantoro {

namespace {

using K = TAIErrorKind;
using G = TRetryGroup;

constexpr const char* kConnectionDebug = "检测到连接类错误，按网络抖动短退避重试: ";

// clang-format off
constexpr std::array<TRetryRule, 28> kRules{{
    // kind                   group          n  description                              failure text                                        debug prefix                                   body   logs   split
    {K::None,                 G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, false, false},
    {K::Throttled,            G::Throttled,  3, "请求被限流(429)",                        nullptr,                                            "429响应体: ",                                  true,  false, false},
    {K::BadGateway,           G::Busy,       3, "AI网关错误(502 Bad Gateway)",            nullptr,                                            nullptr,                                        false, false, false},
    {K::ServiceUnavailable,   G::Busy,       3, "AI服务不可用(503 Service Unavailable)",  nullptr,                                            nullptr,                                        false, false, false},
    {K::GatewayTimeout,       G::Busy,       3, "AI服务器响应超时(504 Gateway Timeout)",  nullptr,                                            nullptr,                                        false, false, false},
    {K::ReadTimeout,          G::Busy,       3, "AI服务器读取超时(网络超时)",             nullptr,                                            "检测到读取超时，按服务器临时错误重试处理: ",   false, false, false},
    {K::ConnectionRefused,    G::Connection, 2, nullptr,                                 nullptr,                                            kConnectionDebug,                               false, false, false},
    {K::ConnectTimeout,       G::Connection, 2, nullptr,                                 nullptr,                                            kConnectionDebug,                               false, false, false},
    {K::ContextTooLong,       G::None,       0, nullptr,                                 "上下文超长（AI模型Token超出限制）",                "上下文超长错误详情: ",                         true,  false, true},
    {K::Truncated,            G::None,       0, nullptr,                                 "AI回答被截断（输出Token超出限制），需拆分后重试",  nullptr,                                        false, false, true},
    {K::BadRequest,           G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, false, false},
    {K::KeyRejected,          G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, false, false},
    {K::AccessDenied,         G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, false, false},
    {K::NotFound,             G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, false, false},
    {K::HttpStatus,           G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, false, false},
    {K::ContentRefused,       G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, false, false},
    {K::AbnormalEnd,          G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, false, false},
    {K::NoContent,            G::None,       0, nullptr,                                 "AI未返回有效内容",                                 nullptr,                                        false, true,  false},
    {K::NotJson,              G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, true,  false},
    {K::Cancelled,            G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, true,  false},
    {K::HostNotFound,         G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, true,  false},
    {K::NetworkUnreachable,   G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, true,  false},
    {K::Tls,                  G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, true,  false},
    {K::Certificate,          G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, true,  false},
    {K::UnknownProtocol,      G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, true,  false},
    {K::InvalidUrl,           G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, true,  false},
    {K::Transport,            G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, true,  false},
    {K::Unknown,              G::None,       0, nullptr,                                 nullptr,                                            nullptr,                                        false, true,  false},
}};
// clang-format on
static_assert(kRules.back().kind == K::Unknown);

} // namespace

const TRetryRule& RetryRuleFor(TAIErrorKind kind)
{
    for (const TRetryRule& rule : kRules) {
        if (rule.kind == kind)
            return rule;
    }
    // Every kind has a row (a test walks them all); an unlisted one fails
    // its task like an unknown error.
    return kRules.back();
}

int RetryWaitMs(const TRetryRule& rule, int n, int jitterSeconds)
{
    switch (rule.group) {
    case TRetryGroup::Throttled:
        return 2000 << (n - 1);
    case TRetryGroup::Connection:
        return 2000;
    case TRetryGroup::Busy:
        return (10 * n + jitterSeconds) * 1000;
    case TRetryGroup::None:
        break;
    }
    return 0;
}

std::string RetryLogLine(const TRetryRule& rule, const std::string& id, const std::string& description, int n,
                         int waitMs)
{
    const std::string head = "任务 #" + id + " " + description + "，第" + std::to_string(n) + "次重试，等待 ";
    if (rule.group == TRetryGroup::Throttled)
        return head + std::to_string(waitMs) + " ms 后重试...";
    return head + std::to_string(waitMs / 1000) + " 秒后重试...";
}

std::string GiveUpLogLine(const TRetryRule& rule, const std::string& id, const std::string& description)
{
    return "任务 #" + id + " " + description + "，已重试" + std::to_string(rule.retries) + "次仍失败，放弃";
}

std::string GiveUpText(const TRetryRule& rule, const std::string& description)
{
    const std::string tail = "，已重试" + std::to_string(rule.retries) + "次仍失败";
    if (rule.group == TRetryGroup::Throttled)
        return "请求频率超限(429)" + tail;
    return description + tail;
}

} // namespace zantoro
