#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace zantoro {

// A stop request that every wait of a worker honours: Set wakes each thread
// waiting in WaitFor at once, so no wait outlives a cancel by more than the
// time the waiter needs to be scheduled.
class TCancelFlag {
public:
    void Set();
    void Clear();
    bool IsSet() const noexcept { return set_.load(); }
    // Sleeps ms milliseconds or until Set; true when the flag is set.
    bool WaitFor(int ms) const;

private:
    std::atomic<bool> set_{false};
    mutable std::mutex lock_;
    mutable std::condition_variable signal_;
};

} // namespace zantoro
