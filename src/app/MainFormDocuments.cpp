// The documents of a run in flight: while one document's tasks are out, the
// next ones are opened and queue their chunks, so the workers never wait for
// a document to end. Each document ends as soon as its own tasks are back;
// what the window shows stays in the order of the files.
#include "app/DocRun.h"
#include "app/MainForm.h"
#include "app/ProgressBarWithTextUnit.h"
#include "app/RunFormat.h"
#include "app/ScopeExit.h"
#include "platform/core/MainThread.h"
#include "platform/core/Printf.h"
#include "store/logger.h"

#include <QTimer>

#include <algorithm>

namespace zantoro {

namespace {

// The longest the wait for results sleeps without looking at the pool.
constexpr int kWaitSliceMs = 20;

} // namespace

void TRunTaskSink::AddTask(TLumetraTask* task)
{
    task->LogTarget = &run_.log;
    workers_.owners[task] = &run_;
    workers_.pool->AddTask(task);
}

void TForm1::CheckFiles(const std::vector<std::string>& files)
{
    FRun = std::make_unique<TRunInFlight>();
    // On every way out the workers stop before the documents' tasks go.
    ScopeExit end([this] { EndRunWorkers(); });
    for (const std::string& file : files) {
        if (!WaitForRoom())
            break;
        ProcessDocument(file);
        ServeDocuments();
    }
    WaitForAllDocuments();
}

bool TForm1::HasRoomForDocument() const
{
    // Opening goes on while fewer tasks wait in the queue than there are
    // workers: then the workers have a round of work queued behind the one
    // in flight. Documents still out are bounded by twice the workers, so
    // a folder of one-chunk documents keeps every worker busy with one
    // document's task and one more queued, and memory holds those documents
    // only, never the folder.
    const TSimpleThreadPool* pool = FRun->workers.pool.get();
    if (!pool)
        return true;
    const auto open = std::count_if(FRun->docs.begin(), FRun->docs.end(), [](const auto& d) { return !d->finished; });
    return pool->QueuedCount() < pool->ThreadCount() && open < 2 * static_cast<long>(pool->ThreadCount());
}

bool TForm1::WaitForRoom()
{
    for (;;) {
        if (FAbortRequested)
            return false;
        // A document that ended in an error ends the run: nothing more opens.
        if (std::any_of(FRun->docs.begin(), FRun->docs.end(), [](const auto& d) { return d->error != nullptr; }))
            return false;
        if (HasRoomForDocument())
            return true;
        ServeDocuments();
        WaitForWork();
    }
}

void TForm1::WaitForAllDocuments()
{
    for (;;) {
        ServeDocuments();
        if (FRun->docs.empty())
            return;
        if (FAbortRequested) {
            AbortDocuments();
            ShowDocumentsInOrder();
            return;
        }
        WaitForWork();
    }
}

void TForm1::WaitForWork()
{
    // Sleeps until a worker hands over a finished task or a log line, a
    // timer runs or the user acts; never longer than the old polling
    // interval.
    const TSimpleThreadPool* pool = FRun->workers.pool.get();
    if (pool && pool->HasDone())
        ProcessMessages();
    else
        mainthread::WaitForEvents(kWaitSliceMs);
}

void TForm1::HandTaskBack(TLumetraTask& task)
{
    if (!FRun)
        return;
    const auto owner = FRun->workers.owners.find(&task);
    if (owner == FRun->workers.owners.end())
        return;
    TDocRun& run = *owner->second;
    if (run.finished || !run.state)
        return;
    // A failure of the hand-back ends its own document, raised by the run
    // once the documents before it have ended; the other documents go on.
    TScopedLogTarget logHere(&run.log);
    try {
        run.state->HandleTaskDone(task);
        if (const std::string why = run.failures.Note(task); !why.empty())
            Log(why);
    } catch (...) {
        if (!run.error)
            run.error = std::current_exception();
    }
}

void TForm1::ServeDocuments()
{
    if (TSimpleThreadPool* pool = FRun->workers.pool.get())
        pool->CollectDone(mainthread::kRefreshIntervalMs);
    for (const auto& doc : FRun->docs) {
        TDocRun& run = *doc;
        if (!run.waiting || run.finished || run.error || FAbortRequested)
            continue;
        TScopedLogTarget logHere(&run.log);
        try {
            // A task collected by the status timer may still need its split.
            run.state->RetryTooLongTasks();
            ReportTaskProgress(run);
            if (run.state->AllTasksHandedBack()) {
                FinishDocument(run, false);
                EndDocument(run, false);
            }
        } catch (...) {
            run.error = std::current_exception();
        }
    }
    ShowDocumentsInOrder();
}

void TForm1::ReportTaskProgress(TDocRun& run)
{
    const int done = run.state->HandedBackCount();
    if (done < run.lastReported + 10)
        return;
    run.lastReported = done;
    const int total = run.state->TaskCount();
    Log(Printf("AI检查进度: %d/%d (%d%%)，已用时 %s", done, total, PercentHalfEven(done, total),
               FormatDuration(TickCount64() - run.startTick).c_str()));
}

void TForm1::AbortDocuments()
{
    std::vector<TDocRun*> waiting;
    for (const auto& doc : FRun->docs) {
        if (doc->waiting && !doc->finished && !doc->error)
            waiting.push_back(doc.get());
    }
    for (TDocRun* run : waiting) {
        TScopedLogTarget logHere(&run->log);
        Log("用户请求中止，正在停止线程...");
    }
    if (TSimpleThreadPool* pool = FRun->workers.pool.get()) {
        TScopedLogTarget logHere(FRun->docs.empty() ? LogMemo() : &FRun->docs.front()->log);
        pool->CancelAll();
        pool->Shutdown();
        // Tasks the cancel ended come back to their documents.
        pool->CollectDone();
    }
    // Every document in flight ends as aborted; its chapters not judged stay
    // "pending", so the next run takes it up again.
    for (TDocRun* run : waiting) {
        TScopedLogTarget logHere(&run->log);
        try {
            FinishDocument(*run, true);
            EndDocument(*run, true);
        } catch (...) {
            run->error = std::current_exception();
        }
    }
}

void TForm1::EndDocument(TDocRun& run, bool aborted)
{
    run.finished = true;
    run.waiting = false;
    if (!aborted && !FAbortRequested) {
        ++FileIndex;
        UpdateFileProgress();
    }
    if (!run.state)
        return;
    // The bar keeps the document's final counts once it is the oldest.
    run.finalAi = {run.state->SucceededTaskCount(), run.state->FailedTaskCount(), run.state->CancelledTaskCount(),
                   run.state->TaskCount() - run.state->SplitTaskCount()};
    run.hadTasks = run.state->TaskCount() > 0;
    // Its tasks are all back or the workers have stopped: nothing refers to
    // them any more.
    for (const auto& task : run.state->Tasks())
        FRun->workers.owners.erase(task.get());
    run.sink.reset();
    run.state.reset();
}

void TForm1::ShowDocumentsInOrder()
{
    auto& docs = FRun->docs;
    while (!docs.empty()) {
        TDocRun& front = *docs.front();
        front.log.GoLive();
        if (front.error)
            std::rethrow_exception(front.error);
        if (!front.finished)
            break;
        ResultFiles.insert(ResultFiles.end(), front.resultFiles.begin(), front.resultFiles.end());
        if (front.hadTasks)
            UpdateAiProgress(front.finalAi[0], front.finalAi[1], front.finalAi[2], front.finalAi[3]);
        docs.pop_front();
    }
    if (!docs.empty())
        docs.front()->log.GoLive();
    ShowFrontProgress();
}

void TForm1::ShowFrontProgress()
{
    if (!FRun || FRun->docs.empty())
        return;
    const TDocRun& front = *FRun->docs.front();
    CurrentDocName = front.fileName;
    ChapterCount = front.count;
    ChapterIndex = front.chapterIndex;
    UpdateChapterProgress();
    if (front.state) {
        const TDocCheckState& state = *front.state;
        UpdateAiProgress(state.SucceededTaskCount(), state.FailedTaskCount(), state.CancelledTaskCount(),
                         state.TaskCount() - state.SplitTaskCount());
    }
}

void TForm1::EndRunWorkers()
{
    // The timer must never reach a pool that is going away.
    tmrStatus->stop();
    TimerPool = nullptr;
    if (FRun && FRun->workers.pool) {
        TScopedLogTarget logHere(FRun->docs.empty() ? LogMemo() : &FRun->docs.front()->log);
        try {
            FRun->workers.pool->CancelAll();
            FRun->workers.pool->Shutdown();
        } catch (...) {
        }
    }
    SetPanelText(1, QStringLiteral("AI连接: 空闲"));
    SetPanelText(2, QStringLiteral("活跃线程数:0"));
    FRun.reset();
}

TDocCheckState* TForm1::DocState() const
{
    if (!FRun)
        return nullptr;
    for (const auto& doc : FRun->docs) {
        if (doc->state)
            return doc->state.get();
    }
    return nullptr;
}

void TForm1::tmrStatusTimer()
{
    if (TimerPool) {
        TimerPool->CollectDone(mainthread::kRefreshIntervalMs);
        const int totalTasks = TimerPool->SubmittedCount();
        const int ok = TimerPool->SucceededCount();
        const int failed = TimerPool->FailedCount();
        const int queued = TimerPool->QueuedCount();
        const int active = std::max(0, totalTasks - ok - failed - queued);
        ShowFrontProgress();
        ShowDocumentName(CurrentDocName);
        SetPanelText(1, TimerPool->Running() && (queued > 0 || active > 0) ? QStringLiteral("AI连接: 忙碌")
                                                                           : QStringLiteral("AI连接: 空闲"));
        SetPanelText(2, QStringLiteral("活跃线程数:%1").arg(active));
        LayoutStatusPanels();
    }
    UpdateFileProgress();
    UpdateChapterProgress();
}

} // namespace zantoro
