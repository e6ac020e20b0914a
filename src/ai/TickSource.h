#pragma once

#include "ai/CancelFlag.h"

#include <cstdint>
#include <memory>

namespace zantoro {

// The millisecond tick count and the sleep the rate limiter uses; tests
// replace them with a manual clock.
class ITickSource {
public:
    virtual ~ITickSource() = default;
    virtual std::uint64_t NowMs() = 0;
    // Sleeps ms milliseconds, or less when cancel (if any) is set
    // meanwhile; true when cancel is set.
    virtual bool SleepMs(int ms, const TCancelFlag* cancel) = 0;
};

// Monotonic time and a real sleep.
std::shared_ptr<ITickSource> SystemTickSource();

} // namespace zantoro
