#pragma once

#include "ai/TickSource.h"

#include <cstdint>
#include <memory>
#include <mutex>

namespace zantoro {

// Token bucket of two requests shared by the workers of one document. It
// refills at the connection's rate, slows by 30 % after every HTTP 429 and
// speeds up by 10 % after every ten successes, never above the configured
// rate. All operations are thread-safe; the lock is never held while
// sleeping.
class TRateLimiter {
public:
    explicit TRateLimiter(int rpm, std::shared_ptr<ITickSource> ticks = SystemTickSource());

    // Blocks until one token has been taken (true), or until cancel is set
    // (false, no token taken); a set flag ends the wait at once.
    bool Acquire(const TCancelFlag* cancel = nullptr);
    void ReportThrottled();
    void ReportSuccess();

    // Snapshots for diagnostics and tests.
    double Rate() const;
    double MaxRate() const { return maxRate_; }
    double MinRate() const { return minRate_; }
    double Tokens() const;
    int SuccessCount() const;
    int Capacity() const { return capacity_; }

private:
    void Refill(); // under lock_

    mutable std::mutex lock_;
    double rate_;
    double maxRate_;
    int capacity_ = 2;
    double tokens_ = 2.0;
    std::uint64_t lastTick_;
    int successCount_ = 0;
    double minRate_;
    std::shared_ptr<ITickSource> ticks_;
};

} // namespace zantoro
