/*
 * Supplies steady-clock milliseconds and a sleep that a cancel flag can cut short, both through
 * one shared object.
 */
#include "ai/TickSource.h"

#include <chrono>
#include <thread>

namespace zantoro {

namespace {

class SteadyTickSource : public ITickSource {
public:
    std::uint64_t NowMs() override
    {
        using namespace std::chrono;
        return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
    }
    bool SleepMs(int ms, const TCancelFlag* cancel) override
    {
        if (cancel)
            return cancel->WaitFor(ms);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        return false;
    }
};

} // namespace

std::shared_ptr<ITickSource> SystemTickSource()
{
    // Created on the first call, which the language makes thread-safe for a local static; it has
    // no fields, so limiters can share it.
    static const auto source = std::make_shared<SteadyTickSource>();
    return source;
}

} // namespace zantoro
