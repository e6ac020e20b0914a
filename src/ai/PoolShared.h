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

// Manual-reset event: Set releases every thread waiting at that moment, even
// when one of them resets the event before the others have run.
class TManualResetEvent {
public:
    void Set();
    void Reset();
    // Waits until the event is set or timeoutMs has passed.
    void WaitFor(int timeoutMs);

private:
    std::mutex lock_;
    std::condition_variable signal_;
    bool set_ = false;
    std::uint64_t generation_ = 0;
};

// The state a pool shares with its workers. Workers hold it through shared
// ownership, so a worker the pool gave up on can still finish safely.
struct TPoolShared {
    std::mutex queueLock;
    std::deque<TLumetraTask*> queue;
    std::mutex doneLock;
    std::vector<TLumetraTask*> done;
    // Worker: appends a finished task under doneLock; the first task of an
    // empty list wakes the main thread, which may be sleeping until there is
    // work.
    void PushDone(TLumetraTask* task);
    TManualResetEvent wake;
    // Set once per run; every wait of a worker ends when it is set.
    TCancelFlag cancel;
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
