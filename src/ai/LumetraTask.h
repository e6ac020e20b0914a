#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace zantoro {

class ILogTarget;

enum TLumetraTaskStatus : int {
    tsQueued = 0,
    tsRunning = 1,
    tsSucceeded = 2,
    tsFailed = 3,
    tsCancelled = 4,
};

// One finding: CID, faulty fragment, suggested fix, problem type.
using TFindingRow = std::array<std::string, 4>;

// One chunk of document text on its way to the AI service and back. The
// creator owns it; the pool only moves it between its lists, and one thread
// touches it at a time, except Status and ContextTooLong: the main thread
// reads them while a worker runs the task (to see whether a chapter is
// settled), so they are atomic. A worker writes Status last, after the
// texts it sets.
class TLumetraTask {
public:
    std::string Id;
    std::int64_t DocId = 0;
    std::string Text;
    std::atomic<int> Status{tsQueued};
    std::string Response;
    std::vector<TFindingRow> Results;
    std::vector<std::string> ChapterIds;
    std::string ErrorText;
    std::atomic<bool> ContextTooLong{false};
    bool Split = false;
    // The worker has logged why the task failed; the failure's reason need
    // not be logged again.
    bool FailureLogged = false;
    // Where the worker's log lines about this task go (nullptr: the log);
    // written before the task is queued, used on the main thread only, and
    // alive until the task is handed back.
    ILogTarget* LogTarget = nullptr;
};

// The run's counters of AI calls, bytes sent and tokens. Written by workers
// under the lock; read on the main thread once no worker runs.
//
// A call counts, with its bytes, once its request went out to the service;
// an attempt that never reached it (no connection could be made) counts
// apart, so a run against a service that is down reports nothing as sent.
class TAIClientStats {
public:
    void Reset();
    void AddCall(std::int64_t bytes);
    void AddUndelivered();
    void AddTokens(std::int64_t tokens);

    std::int64_t CallCount() const;
    std::int64_t BytesSent() const;
    std::int64_t UndeliveredCount() const;
    std::int64_t TotalTokens() const;

private:
    mutable std::mutex lock_;
    std::int64_t callCount_ = 0;
    std::int64_t bytesSent_ = 0;
    std::int64_t undelivered_ = 0;
    std::int64_t totalTokens_ = 0;
};

// True when an error answer says the request exceeded the model's context.
bool IsContextLengthError(const std::string& text);

} // namespace zantoro
