#pragma once

#include "ai/RateLimiter.h"
#include "ai/ThreadPool.h"
#include "app/DocLog.h"
#include "app/workflow/DocCheckState.h"
#include "app/workflow/DocumentRules.h"
#include "app/workflow/TaskFailureLog.h"
#include "app/workflow/TaskSink.h"
#include "office/Document.h"
#include "office/WordApp.h"

#include <array>
#include <cstdint>
#include <deque>
#include <exception>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace zantoro {

struct TDocRun;

// The workers of a whole run, shared by every document in flight, so the
// requests-per-minute limit holds over the run and a worker that ends one
// document's task takes the next document's at once. Each task is handed
// back to the document that queued it.
struct TRunWorkers {
    std::unique_ptr<TSimpleThreadPool> pool;
    std::shared_ptr<TRateLimiter> limiter;
    // The document of every queued task until the document ends.
    std::unordered_map<const TLumetraTask*, TDocRun*> owners;
};

// One document's side of the run's pool: its tasks carry its log and are
// handed back to it.
class TRunTaskSink : public ITaskSink {
public:
    TRunTaskSink(TRunWorkers& workers, TDocRun& run) : workers_(workers), run_(run) {}
    void AddTask(TLumetraTask* task) override;
    void CollectDone() override { workers_.pool->CollectDone(); }

private:
    TRunWorkers& workers_;
    TDocRun& run_;
};

// What one document's check holds from its identification to its end. The
// connection's values are copied so nothing depends on the store's object.
struct TDocRun {
    explicit TDocRun(ILogTarget* logTarget) : log(logTarget) {}

    std::string connId, apiUrl, apiKey, model;
    int rpm = 0;
    std::string path, fileName;
    std::int64_t stamp = -1;
    std::int64_t docId = -1;
    bool isNew = true;
    // The stored chapter states read at identification (all 0 for a new document).
    TChapterCounts counts;
    // Why tasks failed, told once per reason.
    TTaskFailureLog failures;

    TDocLog log;
    std::unique_ptr<TDocCheckState> state;
    std::unique_ptr<TRunTaskSink> sink;
    std::unique_ptr<TWordApp> wordApp;
    std::unique_ptr<TDocument> document;
    std::string tempCopy;
    const TChapterList* chapters = nullptr;
    int count = 0;
    int chapterIndex = 0;
    int emptyCounter = 0;
    int configuredChunk = 0;
    std::uint64_t startTick = 0;
    int lastReported = 0;

    // Every chunk is queued and the document waits for its tasks.
    bool waiting = false;
    // The document has ended; its lines wait only for those before it.
    bool finished = false;
    // What ended the document early; the run raises it once every document
    // before it has ended.
    std::exception_ptr error;
    // The workbook written, for the run's summary in the order of the files.
    std::vector<std::string> resultFiles;
    // The AI bar's counts at the end (succeeded, failed, cancelled, tasks),
    // shown when the document is the oldest; only for a document with tasks.
    std::array<int, 4> finalAi{};
    bool hadTasks = false;
};

// The documents of a run that are in flight, oldest first, and the workers
// they share. The workers are declared last so they stop first: a worker
// may still hand a log line to its document while it stops.
struct TRunInFlight {
    std::deque<std::unique_ptr<TDocRun>> docs;
    TRunWorkers workers;
};

} // namespace zantoro
