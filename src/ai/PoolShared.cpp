#include "ai/PoolShared.h"

#include "platform/core/MainThread.h"

#include <algorithm>

namespace zantoro {

void TWorkerWake::Wake()
{
    {
        std::lock_guard guard(lock_);
        woken_ = true;
    }
    signal_.notify_one();
}

void TWorkerWake::WaitFor(int timeoutMs)
{
    std::unique_lock guard(lock_);
    signal_.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return woken_; });
    woken_ = false;
}

void TPoolShared::Push(TLumetraTask* task)
{
    std::lock_guard guard(queueLock);
    queue.push_back(task);
    if (!idle_.empty()) {
        TWorkerWake* wake = idle_.back();
        idle_.pop_back();
        wake->Wake();
    }
}

TLumetraTask* TPoolShared::Next(TWorkerWake& wake, int timeoutMs)
{
    auto take = [&]() -> TLumetraTask* {
        if (cancel.IsSet() || queue.empty())
            return nullptr;
        TLumetraTask* task = queue.front();
        queue.pop_front();
        return task;
    };
    {
        std::lock_guard guard(queueLock);
        if (cancel.IsSet() || !queue.empty())
            return take();
        idle_.push_back(&wake);
    }
    // A task queued from here on finds this worker in the list and wakes it;
    // a wake that comes after the timeout is used up by the next wait.
    wake.WaitFor(timeoutMs);
    std::lock_guard guard(queueLock);
    idle_.erase(std::remove(idle_.begin(), idle_.end(), &wake), idle_.end());
    return take();
}

void TPoolShared::WakeAll()
{
    std::lock_guard guard(queueLock);
    for (TWorkerWake* wake : idle_)
        wake->Wake();
    idle_.clear();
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
