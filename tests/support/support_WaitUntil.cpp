/*
 * Polls a condition and serves the thread's events between checks; the condition comes before the
 * deadline, so one that already holds succeeds even with a zero timeout.
 */
#include "support/support_WaitUntil.h"

#include "platform/core/MainThread.h"

#include <thread>

namespace zantoro::test {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        mainthread::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

} // namespace zantoro::test
