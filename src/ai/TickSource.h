#pragma once

#include <cstdint>
#include <memory>

namespace zantoro {

// The millisecond tick count and the sleep the rate limiter uses; tests
// replace them with a manual clock.
class ITickSource {
public:
    virtual ~ITickSource() = default;
    virtual std::uint64_t NowMs() = 0;
    virtual void SleepMs(int ms) = 0;
};

// Monotonic time and a real sleep.
std::shared_ptr<ITickSource> SystemTickSource();

} // namespace zantoro
