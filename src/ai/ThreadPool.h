#pragma once

#include "ai/LumetraTask.h"
#include "ai/PoolShared.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zantoro {

class TLumetraThread;
class TRateLimiter;

// Runs on the main thread for every collected task.
using TTaskDoneEvent = std::function<void(TLumetraTask*)>;

// Runs the check tasks of a run's documents on a fixed set of workers. Every
// operation is called on the main thread; tasks belong to the caller and are
// never freed here. Every wait on the main thread serves the workers' log
// hand-offs and ends after ShutdownTimeoutMs at the latest.
class TSimpleThreadPool {
public:
    TSimpleThreadPool();
    ~TSimpleThreadPool();
    TSimpleThreadPool(const TSimpleThreadPool&) = delete;
    TSimpleThreadPool& operator=(const TSimpleThreadPool&) = delete;

    // Before Start; the program keeps the defaults.
    void SetOptions(const TPoolOptions& options) { options_ = options; }

    void Start(int threadCount, const std::string& baseUrl, const std::string& apiKey, const std::string& model,
               TTaskDoneEvent onTaskDone, std::shared_ptr<TRateLimiter> limiter, std::shared_ptr<TAIClientStats> stats);
    void AddTask(TLumetraTask* task);
    void MarkAllSubmitted() { allSubmitted_ = true; }
    // Hands the finished tasks to the done handler in the order they
    // finished. With a budget in milliseconds it stops once that much time
    // has gone by and leaves the rest, in order, for the next call, so a
    // burst of finished tasks does not hold the window up. The handlers run
    // without the finished list locked: workers hand over meanwhile.
    void CollectDone(int budgetMs = -1);
    // Sets the cancel flag and aborts the requests in flight; returns at once.
    void CancelAll();
    int QueuedCount() const;
    // Whether a finished task waits to be collected.
    bool HasDone() const;
    bool IsFinished() const;
    void Shutdown();

    int ThreadCount() const { return threadCount_; }
    int SubmittedCount() const { return submittedCount_; }
    int SucceededCount() const { return succeededCount_; }
    int FailedCount() const { return failedCount_; }
    bool Running() const { return running_; }
    bool AllSubmitted() const { return allSubmitted_; }
    bool Cancelled() const { return shared_->cancel.IsSet(); }

private:
    void CountResult(const TLumetraTask& task);
    // Cancels, aborts and waits for the workers, serving their log lines;
    // returns how many had to be abandoned.
    int StopWorkers();

    std::shared_ptr<TPoolShared> shared_;
    std::vector<std::shared_ptr<TLumetraThread>> workers_;
    int threadCount_ = 0;
    int submittedCount_ = 0;
    int succeededCount_ = 0;
    int failedCount_ = 0;
    bool running_ = false;
    bool allSubmitted_ = false;
    TTaskDoneEvent onTaskDone_;
    std::shared_ptr<TRateLimiter> limiter_;
    std::string baseUrl_;
    std::string apiKey_;
    std::string model_;
    std::shared_ptr<TAIClientStats> stats_;
    TPoolOptions options_;
};

// 32 with a requests-per-minute limit (the limiter paces), otherwise four per
// processor; always 1 to 32.
int AutoThreadCount(int rpm);
int AutoThreadCountFor(int rpm, unsigned processors);

} // namespace zantoro
