/*
 * Pins the table that says, for each kind of AI failure, whether the request is tried again, how
 * long to wait first and what is logged. RetryRuleFor gives the row of a kind, and the other
 * functions turn a row into a wait or a sentence. One test covers the retried kinds and another
 * the rest, with a count over the whole enum to tie the first table to the rules.
 */
#include "ai/RetryRules.h"
#include "ai/AiError.h"

#include <gtest/gtest.h>

#include <vector>

namespace zantoro {
namespace {

using K = TAIErrorKind;
using G = TRetryGroup;

// Every kind, in declaration order.
std::vector<TAIErrorKind> AllKinds()
{
    std::vector<TAIErrorKind> kinds;
    // Walks the enum by number, which works only while its values are consecutive, with None first
    // and Unknown last. A kind declared after Unknown would be left out of the tests that use this
    // list.
    for (int k = static_cast<int>(K::None); k <= static_cast<int>(K::Unknown); ++k)
        kinds.push_back(static_cast<TAIErrorKind>(k));
    return kinds;
}

TEST(RetryRules, EveryKindHasItsOwnRow)
{
    // Each row names its own kind, so a missing or swapped row shows up here.
    for (TAIErrorKind kind : AllKinds())
        EXPECT_EQ(RetryRuleFor(kind).kind, kind) << static_cast<int>(kind);
}

// Throttling three times with doubling waits, a busy server three times
// with waits of 10 s per retry and a jitter, a connection failure twice
// after 2 s; nothing else is retried.
TEST(RetryRules, RetriedKindsGroupsCountsAndWaits)
{
    struct Case {
        TAIErrorKind kind;
        TRetryGroup group;
        int retries;
        std::vector<int> waits; // with a jitter of 3 s
        const char* description;
    };
    // With the jitter of 3 s, the second busy wait is 2 * 10000 + 3000 = 23000 ms. The throttled
    // and connection waits do not contain the jitter. Where the description is null, the words
    // come from the failure itself.
    const Case retried[] = {
        {K::Throttled, G::Throttled, 3, {2000, 4000, 8000}, "请求被限流(429)"},
        {K::BadGateway, G::Busy, 3, {13000, 23000, 33000}, "AI网关错误(502 Bad Gateway)"},
        {K::ServiceUnavailable, G::Busy, 3, {13000, 23000, 33000}, "AI服务不可用(503 Service Unavailable)"},
        {K::GatewayTimeout, G::Busy, 3, {13000, 23000, 33000}, "AI服务器响应超时(504 Gateway Timeout)"},
        {K::ReadTimeout, G::Busy, 3, {13000, 23000, 33000}, "AI服务器读取超时(网络超时)"},
        {K::ConnectionRefused, G::Connection, 2, {2000, 2000}, nullptr},
        {K::ConnectTimeout, G::Connection, 2, {2000, 2000}, nullptr},
    };
    for (const Case& c : retried) {
        const TRetryRule& rule = RetryRuleFor(c.kind);
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(rule.group, c.group);
        EXPECT_EQ(rule.retries, c.retries);
        std::vector<int> waits;
        // Retries are numbered from 1, so n is the retry about to be made, not the count of those
        // already done.
        for (int n = 1; n <= rule.retries; ++n)
            waits.push_back(RetryWaitMs(rule, n, 3));
        EXPECT_EQ(waits, c.waits);
        EXPECT_EQ(rule.description == nullptr, c.description == nullptr);
        // The line above has already reported a case where just one of the two is null.
        if (rule.description && c.description) {
            EXPECT_STREQ(rule.description, c.description);
        }
        EXPECT_FALSE(rule.contextTooLong);
    }
    // Guards against a retried kind that the table does not list: an eighth one would make 8
    // against 7 rows.
    int retriedKinds = 0;
    for (TAIErrorKind kind : AllKinds())
        retriedKinds += RetryRuleFor(kind).group == G::None ? 0 : 1;
    EXPECT_EQ(retriedKinds, static_cast<int>(std::size(retried)));
}

TEST(RetryRules, FailuresThatAreNotRetried)
{
    struct Case {
        TAIErrorKind kind;
        const char* failureText; // nullptr: the failure's own text
        bool logs;
        // Compared with contextTooLong, which is set for an answer cut off at its end as well as
        // for an input that is too long.
        bool split;
    };
    const Case cases[] = {
        {K::ContextTooLong, "上下文超长（AI模型Token超出限制）", false, true},
        {K::Truncated, "AI回答被截断（输出Token超出限制），需拆分后重试", false, true},
        {K::NoContent, "AI未返回有效内容", true, false},
        {K::NotJson, nullptr, true, false},
        {K::KeyRejected, nullptr, false, false},
        {K::AccessDenied, nullptr, false, false},
        {K::NotFound, nullptr, false, false},
        {K::BadRequest, nullptr, false, false},
        {K::HttpStatus, nullptr, false, false},
        {K::ContentRefused, nullptr, false, false},
        {K::AbnormalEnd, nullptr, false, false},
        {K::HostNotFound, nullptr, true, false},
        {K::NetworkUnreachable, nullptr, true, false},
        {K::Tls, nullptr, true, false},
        {K::Certificate, nullptr, true, false},
        {K::UnknownProtocol, nullptr, true, false},
        {K::InvalidUrl, nullptr, true, false},
        {K::Transport, nullptr, true, false},
        {K::Cancelled, nullptr, true, false},
        {K::Unknown, nullptr, true, false},
    };
    for (const Case& c : cases) {
        const TRetryRule& rule = RetryRuleFor(c.kind);
        SCOPED_TRACE(static_cast<int>(c.kind));
        EXPECT_EQ(rule.group, G::None);
        EXPECT_EQ(rule.failureText == nullptr, c.failureText == nullptr);
        if (rule.failureText && c.failureText) {
            EXPECT_STREQ(rule.failureText, c.failureText);
        }
        EXPECT_EQ(rule.logsFailure, c.logs);
        EXPECT_EQ(rule.contextTooLong, c.split);
    }
}

TEST(RetryRules, LogLinesAndGiveUpTexts)
{
    const TRetryRule& throttled = RetryRuleFor(K::Throttled);
    // Throttling gives the wait in milliseconds, the other groups in whole seconds, so 14000 reads
    // 14 秒 below. Its give-up text also has words of its own, 请求频率超限, while its log lines use the
    // description.
    EXPECT_EQ(RetryLogLine(throttled, "7", throttled.description, 2, 4000),
              "任务 #7 请求被限流(429)，第2次重试，等待 4000 ms 后重试...");
    EXPECT_EQ(GiveUpLogLine(throttled, "7", throttled.description), "任务 #7 请求被限流(429)，已重试3次仍失败，放弃");
    EXPECT_EQ(GiveUpText(throttled, throttled.description), "请求频率超限(429)，已重试3次仍失败");

    const TRetryRule& busy = RetryRuleFor(K::ServiceUnavailable);
    EXPECT_EQ(RetryLogLine(busy, "3A", busy.description, 1, 14000),
              "任务 #3A AI服务不可用(503 Service Unavailable)，第1次重试，等待 14 秒后重试...");
    EXPECT_EQ(GiveUpText(busy, busy.description), "AI服务不可用(503 Service Unavailable)，已重试3次仍失败");

    // This row has no description, so the words passed in lead all three texts. The 2 in the
    // give-up texts is the row's number of retries.
    const TRetryRule& refused = RetryRuleFor(K::ConnectionRefused);
    EXPECT_EQ(RetryLogLine(refused, "1", "无法连接", 2, 2000), "任务 #1 无法连接，第2次重试，等待 2 秒后重试...");
    EXPECT_EQ(GiveUpLogLine(refused, "1", "无法连接"), "任务 #1 无法连接，已重试2次仍失败，放弃");
    EXPECT_EQ(GiveUpText(refused, "无法连接"), "无法连接，已重试2次仍失败");
}

} // namespace
} // namespace zantoro
