#include "ai/ThreadPool.h"

#include "ai/LumetraThread.h"
#include "ai/RateLimiter.h"
#include "platform/core/MainThread.h"
#include "store/logger.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace zantoro {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAbortIntervalMs = 50;
// Slices of the wait between abort passes; the main thread serves the
// workers' log hand-offs after each.
constexpr int kServeSliceMs = 1;

} // namespace

TSimpleThreadPool::TSimpleThreadPool() : shared_(std::make_shared<TPoolShared>()) {}

TSimpleThreadPool::~TSimpleThreadPool()
{
    StopWorkers();
    std::scoped_lock guard(shared_->queueLock, shared_->doneLock);
    shared_->queue.clear();
    shared_->done.clear();
}

void TSimpleThreadPool::Start(int threadCount, const std::string& baseUrl, const std::string& apiKey,
                              const std::string& model, TTaskDoneEvent onTaskDone,
                              std::shared_ptr<TRateLimiter> limiter, std::shared_ptr<TAIClientStats> stats)
{
    if (!workers_.empty())
        Shutdown();
    threadCount_ = threadCount;
    baseUrl_ = baseUrl;
    apiKey_ = apiKey;
    model_ = model;
    onTaskDone_ = std::move(onTaskDone);
    limiter_ = std::move(limiter);
    stats_ = std::move(stats);
    shared_->cancel.Clear();
    submittedCount_ = 0;
    succeededCount_ = 0;
    failedCount_ = 0;
    allSubmitted_ = false;
    running_ = true;
    for (int i = 0; i < threadCount; ++i) {
        auto worker = std::make_shared<TLumetraThread>(shared_, baseUrl_, apiKey_, model_, limiter_, stats_, options_);
        worker->Start();
        workers_.push_back(std::move(worker));
    }
}

void TSimpleThreadPool::AddTask(TLumetraTask* task)
{
    shared_->Push(task);
    ++submittedCount_;
}

void TSimpleThreadPool::CountResult(const TLumetraTask& task)
{
    if (task.Status == tsSucceeded)
        ++succeededCount_;
    else
        ++failedCount_;
}

void TSimpleThreadPool::CollectDone(int budgetMs)
{
    std::vector<TLumetraTask*> batch;
    {
        std::lock_guard guard(shared_->doneLock);
        batch.swap(shared_->done);
    }
    // Each task leaves the finished list before its handler runs, so a
    // handler that throws never sees its task, or one handed back before it,
    // again; the tasks after it, and those left when the budget is spent,
    // go back before the tasks that finished meanwhile, for the next call.
    const auto start = Clock::now();
    std::size_t next = 0;
    auto handBack = [&] {
        if (next >= batch.size())
            return;
        std::lock_guard guard(shared_->doneLock);
        shared_->done.insert(shared_->done.begin(), batch.begin() + static_cast<std::ptrdiff_t>(next), batch.end());
    };
    try {
        while (next < batch.size()) {
            TLumetraTask* task = batch[next++];
            CountResult(*task);
            if (onTaskDone_)
                onTaskDone_(task);
            if (budgetMs >= 0 && Clock::now() - start >= std::chrono::milliseconds(budgetMs))
                break;
        }
    } catch (...) {
        handBack();
        throw;
    }
    handBack();
}

void TSimpleThreadPool::CancelAll()
{
    shared_->cancel.Set();
    for (auto& worker : workers_)
        worker->AbortRequest();
    shared_->WakeAll();
}

int TSimpleThreadPool::QueuedCount() const
{
    std::lock_guard guard(shared_->queueLock);
    return static_cast<int>(shared_->queue.size());
}

bool TSimpleThreadPool::HasDone() const
{
    std::lock_guard guard(shared_->doneLock);
    return !shared_->done.empty();
}

bool TSimpleThreadPool::IsFinished() const
{
    return allSubmitted_ && QueuedCount() == 0 && succeededCount_ + failedCount_ >= submittedCount_;
}

int TSimpleThreadPool::StopWorkers()
{
    shared_->cancel.Set();
    shared_->WakeAll();
    if (workers_.empty())
        return 0;
    const auto start = Clock::now();
    auto elapsedMs = [&] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    };
    auto allFinished = [&] {
        return std::all_of(workers_.begin(), workers_.end(), [](const auto& w) { return w->Finished(); });
    };
    for (;;) {
        for (auto& worker : workers_) {
            if (!worker->Finished())
                worker->AbortRequest();
        }
        if (allFinished() || elapsedMs() > options_.ShutdownTimeoutMs)
            break;
        // A worker may be waiting for the main thread to write its log line;
        // serving it here lets that worker reach its end.
        for (int slept = 0; slept < kAbortIntervalMs && !allFinished(); slept += kServeSliceMs) {
            mainthread::ProcessEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(kServeSliceMs));
        }
        mainthread::ProcessEvents();
    }
    int abandoned = 0;
    for (auto& worker : workers_) {
        if (worker->Finished()) {
            worker->Join();
        } else {
            // Threads cannot be killed safely: the worker is left to end on its
            // own, keeping what it uses alive, and never touches tasks again.
            worker->Abandon();
            ++abandoned;
        }
    }
    workers_.clear();
    return abandoned;
}

void TSimpleThreadPool::Shutdown()
{
    const int abandoned = StopWorkers();
    if (abandoned > 0)
        Log("警告：" + std::to_string(abandoned) + " 个工作线程未能正常退出，已强制终止。");
    running_ = false;
}

int AutoThreadCountFor(int rpm, unsigned processors)
{
    int count = rpm > 0 ? 32 : 4 * static_cast<int>(std::max(1u, processors));
    return std::clamp(count, 1, 32);
}

int AutoThreadCount(int rpm)
{
    return AutoThreadCountFor(rpm, std::thread::hardware_concurrency());
}

} // namespace zantoro
