/*
 * Checks the small parts the workers rely on: the rate limiter, a new task's defaults, the
 * recognition of context length messages, the call statistics and the automatic thread count. The
 * limiter tests run on ManualTicks, so a wait is a recorded number and takes no time. The cancel
 * test is the exception: it uses the real clock, since it measures how soon a blocked thread
 * returns.
 */
#include "ai/LumetraTask.h"
#include "ai/RateLimiter.h"
#include "ai/ThreadPool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace zantoro {
namespace {

// A clock that moves only when the limiter sleeps (or the test advances it).
class ManualTicks : public ITickSource {
public:
    std::uint64_t NowMs() override { return now; }
    bool SleepMs(int ms, const TCancelFlag* cancel) override
    {
        sleeps.push_back(ms);
        now += static_cast<std::uint64_t>(ms);
        // True means the wait was cancelled; without a flag it cannot be.
        return cancel && cancel->IsSet();
    }
    std::uint64_t now = 1000000;
    std::vector<int> sleeps;
};

TEST(RateLimiter, FullBucketThenOneTokenPerSecondAt60)
{
    auto ticks = std::make_shared<ManualTicks>();
    // 60 a minute is one token a second. The bucket starts with two, so the third acquire is the
    // first to sleep.
    TRateLimiter limiter(60, ticks);
    limiter.Acquire();
    limiter.Acquire();
    EXPECT_TRUE(ticks->sleeps.empty());
    limiter.Acquire();
    EXPECT_EQ(ticks->sleeps, std::vector<int>{1000});
}

TEST(RateLimiter, SinglePrecisionRates)
{
    auto ticks = std::make_shared<ManualTicks>();
    TRateLimiter one(1, ticks);
    // This is 1/60 rounded to single precision; in double precision it would be
    // 0.016666666666666666 and the comparison would fail. The lower bound is 0.01 here, whereas
    // the limiter of 10 a minute in the next test stops at a tenth of its maximum.
    EXPECT_DOUBLE_EQ(one.MaxRate(), 0.01666666753590107);
    EXPECT_DOUBLE_EQ(one.MinRate(), 0.01);
    one.Acquire();
    one.Acquire();
    one.Acquire();
    // Each waiting pass sleeps the 5000 ms maximum until a token has grown.
    ASSERT_GE(ticks->sleeps.size(), 12u);
    // The last pass is left out because it may sleep less, only for what is still missing. All
    // passes together take about 60 s, the time of one token at 1 a minute.
    for (size_t i = 0; i + 1 < ticks->sleeps.size(); ++i)
        EXPECT_EQ(ticks->sleeps[i], 5000);
    int total = 0;
    for (int ms : ticks->sleeps)
        total += ms;
    EXPECT_NEAR(total, 60000, 50);

    TRateLimiter ten(10, ticks);
    EXPECT_DOUBLE_EQ(ten.MaxRate(), 0.1666666716337204);
}

TEST(RateLimiter, ThrottlingSlowsAndSuccessesRecoverUpToTheCap)
{
    auto ticks = std::make_shared<ManualTicks>();
    TRateLimiter limiter(10, ticks);
    const double max = 0.1666666716337204;
    limiter.ReportThrottled();
    EXPECT_DOUBLE_EQ(limiter.Rate(), 0.7 * max);
    EXPECT_EQ(limiter.Tokens(), 0.0);
    // Nine successes change nothing. The tenth raises the rate by a factor of 1.1, to 0.77 of the
    // maximum, and sets the count back to 0.
    for (int i = 0; i < 9; ++i)
        limiter.ReportSuccess();
    EXPECT_DOUBLE_EQ(limiter.Rate(), 0.7 * max);
    limiter.ReportSuccess();
    EXPECT_DOUBLE_EQ(limiter.Rate(), 0.7 * max * 1.1);
    EXPECT_EQ(limiter.SuccessCount(), 0);
    // Three more steps would reach 0.77 * 1.1 * 1.1 * 1.1 = 1.02 of the maximum, so the rest of
    // the hundred must stop at the cap.
    for (int i = 0; i < 100; ++i)
        limiter.ReportSuccess();
    EXPECT_DOUBLE_EQ(limiter.Rate(), max);

    // Seven cuts to 0.7 already give 0.08 of the maximum, so the remaining ones must hold at the
    // lower bound of a tenth.
    for (int i = 0; i < 30; ++i)
        limiter.ReportThrottled();
    EXPECT_DOUBLE_EQ(limiter.Rate(), 0.01666666716337204);

    // An emptied bucket makes the next acquire wait about one token's time.
    limiter.Acquire();
    ASSERT_FALSE(ticks->sleeps.empty());
    // A token takes about 60 s at this rate, so the first pass sleeps the longest single wait.
    EXPECT_EQ(ticks->sleeps.front(), 5000);
}

TEST(RateLimiter, TenSuccessesAtFullRateKeepTheRate)
{
    TRateLimiter limiter(120, std::make_shared<ManualTicks>());
    for (int i = 0; i < 10; ++i)
        limiter.ReportSuccess();
    // At the cap the tenth success leaves the rate alone but still clears the count.
    EXPECT_DOUBLE_EQ(limiter.Rate(), limiter.MaxRate());
    EXPECT_EQ(limiter.SuccessCount(), 0);
}

TEST(RateLimiter, WaitIsRoundedAndClamped)
{
    auto ticks = std::make_shared<ManualTicks>();
    TRateLimiter limiter(6000, ticks); // 100 per second: 10 ms per token, clamped to 50
    limiter.Acquire();
    limiter.Acquire();
    limiter.Acquire();
    EXPECT_EQ(ticks->sleeps, std::vector<int>{50});
}

TEST(RateLimiter, CancelEndsAWaitAtOnceWithoutTakingAToken)
{
    // Real time: at 1 per minute each waiting pass would sleep 5 s.
    TRateLimiter limiter(1);
    ASSERT_TRUE(limiter.Acquire());
    ASSERT_TRUE(limiter.Acquire());
    TCancelFlag cancel;
    // Starts as true, so the check below passes only if the waiter itself stored a refusal.
    std::atomic<bool> granted{true};
    std::chrono::steady_clock::time_point returnedAt;
    std::thread waiter([&] {
        granted = limiter.Acquire(&cancel);
        returnedAt = std::chrono::steady_clock::now();
    });
    // Gives the waiter time to get into its sleep before the flag is set.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto cancelledAt = std::chrono::steady_clock::now();
    cancel.Set();
    waiter.join();
    EXPECT_FALSE(granted);
    EXPECT_LT(returnedAt - cancelledAt, std::chrono::milliseconds(100));
    EXPECT_LT(limiter.Tokens(), 1.0);
    // A flag already set takes nothing, even from a full bucket.
    TRateLimiter full(60);
    EXPECT_FALSE(full.Acquire(&cancel));
    EXPECT_DOUBLE_EQ(full.Tokens(), 2.0);
}

TEST(LumetraTask, NewTaskIsQueuedAndEmpty)
{
    TLumetraTask task;
    EXPECT_EQ(task.Status, 0);
    EXPECT_TRUE(task.Results.empty());
    EXPECT_TRUE(task.ChapterIds.empty());
    EXPECT_FALSE(task.ContextTooLong);
    EXPECT_FALSE(task.Split);
    EXPECT_EQ(task.DocId, 0);
}

TEST(IsContextLengthError, Phrases)
{
    // Case does not matter. "Rate limit reached for requests" speaks of frequency, not length, and
    // must stay false although it shares words with the phrases above it.
    const std::pair<std::string, bool> cases[] = {
        {"This model's MAXIMUM CONTEXT LENGTH is 8192 tokens", true},
        {"{} Request has too many tokens", true},
        {"token limit reached", true},
        {"exceeds the context window", true},
        {"the maximum number of tokens", true},
        {"input exceeds the model limit", true},
        {"Rate limit reached for requests", false},
        {"", false},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(IsContextLengthError(text), expected) << text;
}

TEST(AIClientStats, CountsAndReset)
{
    TAIClientStats stats;
    stats.AddCall(10);
    stats.AddCall(10);
    stats.AddTokens(33);
    // An undelivered attempt is counted apart: the calls stay at 2.
    stats.AddUndelivered();
    EXPECT_EQ(stats.CallCount(), 2);
    EXPECT_EQ(stats.BytesSent(), 20);
    EXPECT_EQ(stats.TotalTokens(), 33);
    EXPECT_EQ(stats.UndeliveredCount(), 1);
    stats.Reset();
    EXPECT_EQ(stats.CallCount(), 0);
    EXPECT_EQ(stats.BytesSent(), 0);
    EXPECT_EQ(stats.TotalTokens(), 0);
    EXPECT_EQ(stats.UndeliveredCount(), 0);
    stats.AddCall(1);
    EXPECT_EQ(stats.CallCount(), 1);
}

TEST(AutoThreadCount, ByRateAndProcessors)
{
    // Without a rate the count is four per processor, held between 4 and 32: 12 processors would
    // give 48 and get 32, and 0, an unknown number, gets 4. A rate of 10 gives 32 even on one
    // processor.
    EXPECT_EQ(AutoThreadCountFor(0, 4), 16);
    EXPECT_EQ(AutoThreadCountFor(0, 12), 32);
    EXPECT_EQ(AutoThreadCountFor(0, 0), 4);
    EXPECT_EQ(AutoThreadCountFor(10, 1), 32);
    EXPECT_EQ(AutoThreadCount(10), 32);
    // The processor number of the machine running the test is not known, so only the bounds can be
    // checked.
    EXPECT_GE(AutoThreadCount(0), 4);
    EXPECT_LE(AutoThreadCount(0), 32);
}

} // namespace
} // namespace zantoro
