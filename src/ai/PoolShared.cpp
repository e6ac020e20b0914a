#include "ai/PoolShared.h"

#include "platform/core/MainThread.h"

namespace zantoro {

void TManualResetEvent::Set()
{
    {
        std::lock_guard guard(lock_);
        set_ = true;
        ++generation_;
    }
    signal_.notify_all();
}

void TManualResetEvent::Reset()
{
    std::lock_guard guard(lock_);
    set_ = false;
}

void TManualResetEvent::WaitFor(int timeoutMs)
{
    std::unique_lock guard(lock_);
    const std::uint64_t start = generation_;
    signal_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return set_ || generation_ != start; });
}

void TPoolShared::PushDone(TLumetraTask* task)
{
    bool first = false;
    {
        std::lock_guard guard(doneLock);
        first = done.empty();
        done.push_back(task);
    }
    // An empty call: its arrival alone ends the main thread's wait. Later
    // tasks of the same batch are collected with the first.
    if (first)
        mainthread::Post([] {});
}

} // namespace zantoro
