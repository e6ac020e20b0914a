#pragma once

#include "ai/CancelFlag.h"
#include "ai/LumetraTask.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace zantoro {

// One worker's wake-up call. Only its worker waits on it, so a wake can
// never go to another thread.
class TWorkerWake {
public:
    void Wake();
    // Waits until woken or timeoutMs has passed; the wake is used up.
    void WaitFor(int timeoutMs);

private:
    std::mutex lock_;
    std::condition_variable signal_;
    bool woken_ = false;
};

// The state a pool shares with its workers. Workers hold it through shared
// ownership, so a worker the pool gave up on can still finish safely.
struct TPoolShared {
    std::mutex queueLock;
    std::deque<TLumetraTask*> queue;
    // Main thread: queues a task and wakes one idle worker for it. Waking
    // every idle worker for each task costs the main thread a system call
    // that wakes them all, and they only race for the one task.
    void Push(TLumetraTask* task);
    // Worker: takes the next queued task, waiting on its own wake up to
    // timeoutMs while there is none. nullptr on the timeout and once the run
    // is cancelled, so no task is taken after a cancel.
    TLumetraTask* Next(TWorkerWake& wake, int timeoutMs);
    // Wakes every idle worker (after the cancel flag is set).
    void WakeAll();
    std::mutex doneLock;
    std::vector<TLumetraTask*> done;
    // Worker: appends a finished task under doneLock; the first task of an
    // empty list wakes the main thread, which may be sleeping until there is
    // work.
    void PushDone(TLumetraTask* task);
    // Set once per run; every wait of a worker ends when it is set.
    TCancelFlag cancel;

private:
    // Workers waiting for a task, under queueLock. A worker is woken only
    // while queueLock is held, and it leaves this list under queueLock before
    // it can end, so a wake never reaches a worker that is gone.
    std::vector<TWorkerWake*> idle_;
};

// Waits and limits of a pool; tests shorten them.
struct TPoolOptions {
    // Replaces the retry wait (tests); the worker reads the cancel flag
    // after it as after the real wait, which ends early on a cancel.
    std::function<void(int ms)> RetrySleep;
    // The random part (0 to 4) of a busy-server wait; called from any worker.
    std::function<int()> BusyJitter;
    int ShutdownTimeoutMs = 20000;
    int ConnectTimeoutMs = 15000;
    int ReadTimeoutMs = 600000;
    // Extra certificate authority for HTTPS connections ("" = system only).
    std::string CaFile;
};

} // namespace zantoro
