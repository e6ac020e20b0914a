/*
 * Paces callers with a token bucket that is refilled lazily: no timer runs, and each Acquire first
 * credits the ticks passed since the last refill. A caller that finds less than one token sleeps
 * for the shortfall outside the lock, then competes for a token again. ReportThrottled and
 * ReportSuccess change the rate that later refills and waits are computed from.
 */
#include "ai/RateLimiter.h"

#include <algorithm>
#include <cmath>

namespace zantoro {

// The rate and the elapsed time are computed in single precision and then
// widened, so 10 per minute is 0.1666666716337204 tokens per second; the
// pacing of stored settings depends on these exact values.
TRateLimiter::TRateLimiter(int rpm, std::shared_ptr<ITickSource> ticks)
    : rate_(0), maxRate_(static_cast<double>(static_cast<float>(rpm) / 60.0f)), ticks_(std::move(ticks))
{
    rate_ = maxRate_;
    lastTick_ = ticks_->NowMs();
    // At 10 per minute the floor is about 0.0167 tokens per second; below 6 per minute the fixed
    // 0.01 takes over.
    minRate_ = std::max(maxRate_ * 0.1, 0.01);
}

void TRateLimiter::Refill()
{
    const std::uint64_t now = ticks_->NowMs();
    const double elapsed = static_cast<double>(static_cast<float>(now - lastTick_) / 1000.0f);
    if (!(elapsed > 0))
        return;
    tokens_ += elapsed * rate_;
    if (tokens_ > capacity_)
        tokens_ = capacity_;
    lastTick_ = now;
}

bool TRateLimiter::Acquire(const TCancelFlag* cancel)
{
    for (;;) {
        if (cancel && cancel->IsSet())
            return false;
        int waitMs = 1000;
        {
            std::lock_guard guard(lock_);
            Refill();
            if (tokens_ >= 1.0) {
                tokens_ -= 1.0;
                return true;
            }
            // At 10 per minute an empty bucket needs about 6000 ms: the clamp cuts this to 5000,
            // and the next pass sleeps the remaining 1000.
            if (rate_ > 0)
                waitMs = static_cast<int>(std::nearbyint((1.0 - tokens_) / rate_ * 1000.0));
            waitMs = std::clamp(waitMs, 50, 5000);
        }
        if (ticks_->SleepMs(waitMs, cancel))
            return false;
    }
}

void TRateLimiter::ReportThrottled()
{
    std::lock_guard guard(lock_);
    rate_ *= 0.7;
    if (rate_ < minRate_)
        rate_ = minRate_;
    // Restarting the count means a speed-up needs ten successes with no throttling in between.
    successCount_ = 0;
    tokens_ = 0.0;
}

void TRateLimiter::ReportSuccess()
{
    std::lock_guard guard(lock_);
    if (++successCount_ >= 10) {
        rate_ *= 1.1;
        if (rate_ > maxRate_)
            rate_ = maxRate_;
        successCount_ = 0;
    }
}

double TRateLimiter::Rate() const
{
    std::lock_guard guard(lock_);
    return rate_;
}

double TRateLimiter::Tokens() const
{
    std::lock_guard guard(lock_);
    return tokens_;
}

int TRateLimiter::SuccessCount() const
{
    std::lock_guard guard(lock_);
    return successCount_;
}

} // namespace zantoro
