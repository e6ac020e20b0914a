#pragma once

#include "ai/PoolShared.h"
#include "ai/aiclient.h"
#include "store/logger.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>

namespace zantoro {

class TRateLimiter;
class TAIClientStats;
struct TRetryRule;

// One check worker: owns a client for its whole life and runs one task at a
// time until the pool's cancel flag is set. The running thread holds a
// shared reference to this object, so an abandoned worker keeps everything it
// touches alive until it ends. While it handles a task that has a log target,
// every log line of its thread (the client's as well as its own) goes there.
class TLumetraThread : public std::enable_shared_from_this<TLumetraThread>, private IThreadLogRoute {
public:
    TLumetraThread(std::shared_ptr<TPoolShared> shared, const std::string& baseUrl, const std::string& apiKey,
                   const std::string& model, std::shared_ptr<TRateLimiter> limiter,
                   std::shared_ptr<TAIClientStats> stats, const TPoolOptions& options);
    ~TLumetraThread() override;
    TLumetraThread(const TLumetraThread&) = delete;
    TLumetraThread& operator=(const TLumetraThread&) = delete;

    void Start();
    // Main thread: closes the socket of the request in flight and makes the
    // client refuse every later request.
    void AbortRequest() noexcept;
    bool Finished() const { return finished_; }
    void Join();
    // Main thread: the pool stops waiting for this worker. From now on it
    // never touches a task, the finished list or the log; it ends on its own.
    void Abandon();
    // Main thread: writes PendingLog.
    void LogPending();

private:
    struct Outcome {
        int status = tsFailed;
        std::string response;
        std::string errorText;
        bool contextTooLong = false;
        bool failureLogged = false;
    };

    void Execute();
    void Handle(TLumetraTask* task);
    // Attempts and retries one task by the retry rules of its failures.
    Outcome ProcessTask(const std::string& id, const std::string& text);
    static Outcome Cancelled();
    static Outcome Failed(std::string errorText, bool contextTooLong, bool logged);
    // Waits for the limiter; false when the pool was cancelled meanwhile.
    bool ReadyToSend();
    // One request: the answer, or the failure (kind None on success). Counts
    // the attempt and reports it to the limiter.
    TAIFailure Attempt(const std::string& text, std::string& answer);
    void NoteFailure(const TRetryRule& rule, const TAIFailure& failure);
    Outcome FailWithoutRetry(const std::string& id, const TRetryRule& rule, const TAIFailure& failure);
    void LogLine(const std::string& line);
    // Worker thread: hands a finished line to the task's log target and
    // waits until the main thread has written it.
    void RouteLine(const std::string& line) override;
    // Sleeps one retry wait, ending early on a cancel; true when cancelled.
    bool WaitBeforeRetry(int ms);
    int Jitter();

    std::shared_ptr<TPoolShared> shared_;
    TWorkerWake wake_;
    std::shared_ptr<TRateLimiter> limiter_;
    std::shared_ptr<TAIClientStats> stats_;
    TPoolOptions options_;
    TAIClient client_;
    std::string pendingLog_;
    // The running task's log target (see TLumetraTask::LogTarget); read by
    // LogPending on the main thread while this worker waits for it.
    ILogTarget* logTarget_ = nullptr;
    std::mt19937 random_;

    // Guards the hand-over of a task against Abandon.
    std::mutex taskLock_;
    bool abandoned_ = false;
    std::atomic<bool> finished_{false};
    std::thread thread_;
};

} // namespace zantoro
