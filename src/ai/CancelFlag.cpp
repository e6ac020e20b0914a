#include "ai/CancelFlag.h"

#include <chrono>

namespace zantoro {

void TCancelFlag::Set()
{
    {
        // Under the lock, so a waiter between its test and its wait cannot
        // miss the signal.
        std::lock_guard guard(lock_);
        set_ = true;
    }
    signal_.notify_all();
}

void TCancelFlag::Clear()
{
    std::lock_guard guard(lock_);
    set_ = false;
}

bool TCancelFlag::WaitFor(int ms) const
{
    std::unique_lock guard(lock_);
    signal_.wait_for(guard, std::chrono::milliseconds(ms > 0 ? ms : 0), [this] { return set_.load(); });
    return set_;
}

} // namespace zantoro
