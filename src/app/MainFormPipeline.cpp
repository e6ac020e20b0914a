#include "ai/LumetraTask.h"
#include "ai/RateLimiter.h"
#include "ai/ThreadPool.h"
#include "app/DocRun.h"
#include "app/MainForm.h"
#include "app/ProgressGrids.h"
#include "app/RunFormat.h"
#include "app/FileSelector.h"
#include "app/ScopeExit.h"
#include "app/workflow/DocCheckState.h"
#include "app/workflow/DocumentRules.h"
#include "app/workflow/Leftovers.h"
#include "app/workflow/OfficeChapterText.h"
#include "app/workflow/ResultWorkbook.h"
#include "app/workflow/TaskFailureLog.h"
#include "office/Document.h"
#include "office/WordApp.h"
#include "platform/core/Ascii.h"
#include "platform/core/Exception.h"
#include "platform/core/MainThread.h"
#include "platform/core/Printf.h"
#include "platform/wordproc/WaitHook.h"
#include "store/AIConnection.h"
#include "store/DbTransaction.h"
#include "store/FileTool.h"
#include "store/SQLiteManager.h"
#include "store/logger.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

namespace zantoro {

namespace {

const std::string kRuleLine(75, '=');

bool RemoveFile(const std::string& path)
{
    return std::remove(path.c_str()) == 0;
}

TChapterCounts ReadChapterCounts(std::int64_t docId)
{
    TChapterCounts c;
    c.ok = GetChapterStatusCounts(docId, c.total, c.checked, c.pending, c.empty);
    return c;
}

} // namespace

void TForm1::ProcessDocument(const std::string& path)
{
    auto owned = std::make_unique<TDocRun>(LogMemo());
    TDocRun& run = *owned;
    run.path = path;
    FRun->docs.push_back(std::move(owned));
    if (FRun->docs.size() == 1)
        run.log.GoLive();
    TScopedLogTarget logHere(&run.log);
    try {
        StartDocument(run);
    } catch (...) {
        run.error = std::current_exception();
    }
}

void TForm1::StartDocument(TDocRun& run)
{
    const TAIConnection* chosen = CurrentConnection();
    if (!chosen) {
        Log("错误：未选择AI连接");
        EndDocument(run, false);
        return;
    }
    run.connId = chosen->Id;
    run.apiUrl = TrimText(chosen->ApiUrl);
    run.apiKey = TrimText(chosen->ApiKey);
    run.model = TrimText(chosen->ModelName);
    run.rpm = chosen->Rpm;
    run.fileName = FileNameOf(run.path);

    const TResumeStep step = IdentifyDocument(run);
    ClearLeftoversOf(run.path, run.docId > 0 ? GetResultFilePath(run.docId) : std::string());
    switch (step) {
    case TResumeStep::Skip:
        ReportSkipped(run);
        EndDocument(run, false);
        return;
    case TResumeStep::WriteWorkbook:
        WriteStoredWorkbook(run);
        EndDocument(run, false);
        return;
    case TResumeStep::Check:
        break;
    }
    CountDocumentSize(run);

    // The word processor and any temporary copy are released on every way
    // out; the state stays with the run until the workers stop.
    run.state = std::make_unique<TDocCheckState>(this);
    TDocCheckState& state = *run.state;
    state.BeginDocument(run.docId, run.path, !run.isNew, run.counts.checked,
                        run.isNew ? 0 : GetDocIssueTotal(run.docId));
    ScopeExit cleanup([&] { ReleaseDocument(run); });

    if (!OpenAndRecordChapters(run)) {
        EndDocument(run, false);
        return;
    }
    StartWorkers(run);
    ExtractChapters(run);
    CloseDocument(run);

    // Everything is queued: chapters whose tasks all finished are judged now.
    state.MarkAllQueued();
    RethrowDocumentError(run);
    Log("内容提取完成，共 " + std::to_string(state.TaskCount()) + " 个AI检查任务，正在等待检查结果...");
    StatusChapter.clear();
    SetPanelText(3, QStringLiteral("章节: -"));
    SetPanelText(4, QStringLiteral("段落: -"));
    LayoutStatusPanels();

    if (state.TaskCount() == 0) {
        Log("无需要检查的内容。");
        const TChapterCounts now = ReadChapterCounts(run.docId);
        TFinishFacts facts;
        facts.chapterCount = run.count;
        facts.aborted = FAbortRequested;
        facts.nothingToSend = true;
        facts.pendingLeft = now.ok && now.pending != 0;
        FinishDocRow(run, DecideFinish(facts), state.CheckedChapters(), state.IssueCount());
        EndDocument(run, false);
        return;
    }
    run.waiting = true;
}

TResumeStep TForm1::IdentifyDocument(TDocRun& run)
{
    run.stamp = FileDosTimestamp(run.path);
    run.docId = FindDocRecord(run.path, run.stamp);
    run.isNew = run.docId < 1;
    if (run.isNew) {
        // The file was changed since its latest record: that record goes.
        const std::int64_t latest = FindLatestDocRecord(run.path);
        if (latest > 0)
            DeleteDocRecord(latest);
        return TResumeStep::Check;
    }
    run.counts = ReadChapterCounts(run.docId);
    TResumeStep step = DecideResume(run.counts, true);
    if (step == TResumeStep::Skip) {
        // Only a record whose workbook was saved counts as fully done.
        std::string fileName, storedPath, status, startedAt;
        int total = 0, checked = 0, issues = 0;
        GetDocRecordInfo(run.docId, fileName, storedPath, status, total, checked, issues, startedAt);
        step = DecideResume(run.counts, status == "completed" && !GetResultFilePath(run.docId).empty());
    }
    if (step == TResumeStep::Check && !run.counts.ok)
        run.counts = TChapterCounts{};
    return step;
}

void TForm1::ReportSkipped(const TDocRun& run)
{
    const TChapterCounts& c = run.counts;
    Log("");
    Log(kRuleLine);
    Log("跳过检查（已检查完成）: " + run.fileName);
    Log(Printf("共 %d 个章节：已检查 %d 个，空章节 %d 个，文档自上次检查以来无变化。", c.total, c.checked, c.empty));
    Log("如需查看上次检查结果，请在文档所在目录查找\"校对结果*.xlsx\"文件。");
    Log("如需重新检查，可以选择通过文档改名、修改文件内容保存或清除检查记录三种方式中的一种后再执行检查。");
    Log(kRuleLine);
    UpdateDocRow(run.path, run.docId, c.total, c.empty, c.checked, GetDocIssueTotal(run.docId), "", "", "已检查跳过");
    SkippedNames.push_back(run.fileName);
}

void TForm1::WriteStoredWorkbook(TDocRun& run)
{
    // Every chapter was judged, but the run that judged them never saved the
    // workbook: it is written from the stored findings, nothing is sent.
    const TChapterCounts& c = run.counts;
    Log("");
    Log(kRuleLine);
    Log("补写检查结果文件（所有章节已检查完成，无需再次检查）: " + run.fileName);
    Log(kRuleLine);
    TDocCheckState stored(this);
    stored.BeginDocument(run.docId, run.path, true);
    const int issues = GetDocIssueTotal(run.docId);
    TFinishFacts facts;
    facts.chapterCount = c.total;
    facts.hasResults = true;
    facts.workbookSaved = WriteResultWorkbook(stored, run.path, run.resultFiles, CompletesOnceSaved(facts)).has_value();
    UpdateDocCounts(run.docId, c.checked, c.empty, c.pending, issues);
    run.count = c.total;
    run.emptyCounter = c.empty;
    FinishDocRow(run, DecideFinish(facts), c.checked, issues);
}

void TForm1::CountDocumentSize(const TDocRun& run)
{
    try {
        const std::int64_t size = FileSizeBytes(run.path);
        if (size > 0) {
            TotalBytes += size;
            ++ProcessedFiles;
            ProcessedNames.push_back(run.fileName);
        }
    } catch (...) {
    }
}

void TForm1::ReleaseDocument(TDocRun& run)
{
    if (run.document) {
        try {
            run.document->Close();
        } catch (...) {
        }
        run.document.reset();
    }
    run.wordApp.reset();
    RemoveTemporaryCopy(run, false);
}

void TForm1::RemoveTemporaryCopy(TDocRun& run, bool reportMissing)
{
    // A copy made for a document without headings never outlives the document.
    if (run.tempCopy.empty())
        return;
    const std::string copy = std::exchange(run.tempCopy, std::string());
    if (!TFileTool::FileExists(copy)) {
        if (reportMissing)
            Log("已删除临时副本文件：" + FileNameOf(copy));
    } else if (RemoveFile(copy)) {
        Log("已删除临时副本文件：" + FileNameOf(copy));
    } else {
        Log("删除临时副本文件失败（可忽略）：" + std::string(std::strerror(errno)));
    }
}

bool TForm1::OpenAndRecordChapters(TDocRun& run)
{
    TDocCheckState& state = *run.state;
    run.wordApp = std::make_unique<TWordApp>();
    Log(kRuleLine);
    Log("处理文档: " + run.path);
    if (!run.isNew)
        Log("发现已有检查记录，进入断点续查模式");
    Log(kRuleLine);

    {
        // Opening a long document is the longest single step, and it may
        // wait for a conversion by LibreOffice: it runs off the GUI thread
        // while the window processes messages, and an abort ends the
        // conversion and, with it, this document.
        std::atomic<bool> abortSeen{FAbortRequested};
        mainthread::RunServingEvents(
            [&] {
                wordproc::ScopedWaitHook whileOpening([&] { return abortSeen.load(); });
                try {
                    run.document = run.wordApp->OpenDocumentReadOnly(run.path);
                    run.chapters = &run.document->GetChapters();
                } catch (const std::exception& e) {
                    if (!abortSeen.load())
                        throw;
                    Log(e.what());
                }
            },
            [&] { abortSeen = FAbortRequested; });
    }
    if (!run.document) {
        Log("文档AI检查已中止，无新检查结果，不生成新的检查结果文件: " + run.path);
        UpdateDocRow(run.path, run.docId, run.counts.total, run.counts.empty, run.counts.checked, state.IssueCount(),
                     "", "", "未完成");
        return false;
    }
    if (run.chapters->empty()) {
        // No headings: a temporary copy with one virtual chapter, closed
        // later without saving, so no file on disk gets the heading.
        Log("文档没有任何章节结构，将另存一份临时副本并插入虚拟章节「整篇文档」以便检查全文（不影响原文档）。");
        run.tempCopy = TemporaryCopyPath(run.path, NowStampMs());
        run.document->SaveAs(run.tempCopy);
        run.document->Close();
        run.document.reset();
        run.document = run.wordApp->OpenDocument(run.tempCopy);
        try {
            run.document->SelectAt(0);
            run.document->InsertHeading(1, "整篇文档");
            run.document->ClearCache();
        } catch (const std::exception& e) {
            Log("!! 插入虚拟章节失败，将按无内容处理：" + DescribeException(e));
        }
        run.chapters = &run.document->GetChapters();
        Log("虚拟章节插入后，文档总共有 " + std::to_string(run.chapters->size()) + " 个章节。");
    } else {
        Log("文档总共有 " + std::to_string(run.chapters->size()) + " 个章节。");
    }
    run.count = static_cast<int>(run.chapters->size());
    // Each of the steps up to the extraction is long on a long document;
    // the window answers between them.
    ProcessMessages();

    if (run.isNew) {
        // A new document's record and all its chapter rows, together or not at all.
        TDbTransaction tx(GetGlobalDB());
        run.docId = InsertDocRecord(run.path, run.fileName, run.stamp, run.count, run.connId);
        std::vector<TChapterStatusRow> rows;
        rows.reserve(run.chapters->size());
        for (const auto& ch : *run.chapters)
            rows.push_back({static_cast<int>(rows.size()) + 1, ch->GetFullCodeNamePath(), ch->GetNumber(),
                            ch->GetTitle(), ch->GetLevel()});
        InsertChapterStatuses(run.docId, rows);
        tx.Commit();
        ProcessMessages();
    }

    // One read of all chapter rows: a long document has thousands.
    const std::map<int, TStoredChapter> stored = GetStoredChapters(run.docId);
    FillChapterGrid(*run.chapters, run.docId, stored);
    ProcessMessages();
    run.emptyCounter = 0;
    UpdateDocRow(run.path, run.docId, run.count, 0, 0, 0, NowText(), "", "检查中");
    if (Grids && Grids->LocateDoc(run.path))
        FilterChaptersToDoc();

    int cid = 0;
    for (const auto& ch : *run.chapters) {
        auto info = std::make_unique<TChapterInfo>();
        info->Cid = ++cid;
        info->No = ch->GetNumber();
        info->Name = ch->GetTitle();
        info->NamePath = ch->GetFullPath();
        info->CodeNamePath = ch->GetFullCodeNamePath();
        if (const auto row = stored.find(info->Cid); row != stored.end()) {
            info->ChapterId = row->second.ChapterId;
            info->CheckedBefore = row->second.Status == "checked";
        }
        state.AddChapter(std::move(info));
    }
    return true;
}

void TForm1::StartWorkers(TDocRun& run)
{
    TDocCheckState& state = *run.state;
    int threads = ThreadCountSetting(GetAppSetting("thread_count_" + run.connId, "0"));
    if (threads == 0) {
        threads = AutoThreadCount(run.rpm);
        Log("自动确定最大并发数：" + std::to_string(threads));
    } else {
        Log("按用户设置确定最大并发数：" + std::to_string(threads));
    }
    if (run.rpm < 1)
        Log("未设置速率限制，将以最大速度处理（如遇服务端限流会自动重试）");
    else
        Log("已设置速率限制：每分钟最多 " + std::to_string(run.rpm) + " 次请求");
    StartRunWorkers(run, threads);
    run.startTick = TickCount64();
    Log("开始按顺序提取文档内容并分批提交AI检查...");

    run.sink = std::make_unique<TRunTaskSink>(FRun->workers, run);
    run.configuredChunk = SettingIntOr(GetAppSetting("batch_size_" + run.connId, "48"), 48) * 1024;
    state.SetDocId(run.docId);
    state.AttachPool(run.sink.get(), run.configuredChunk);
    Log(Printf("每批内容发送上限: %dKB", state.ChunkLimit() / 1024));

    run.chapterIndex = 0;
    ShowFrontProgress();
}

void TForm1::StartRunWorkers(const TDocRun& run, int threads)
{
    // The run's first document to check starts the workers every later
    // document shares: one connection and one choice of workers per run.
    TRunWorkers& workers = FRun->workers;
    if (workers.pool)
        return;
    if (run.rpm >= 1)
        workers.limiter = std::make_shared<TRateLimiter>(run.rpm);
    workers.pool = std::make_unique<TSimpleThreadPool>();
    workers.pool->Start(
        threads, run.apiUrl, run.apiKey, run.model,
        [this](TLumetraTask* task) {
            if (task)
                HandTaskBack(*task);
        },
        workers.limiter, Stats);
    TimerPool = workers.pool.get();
    tmrStatus->start();
}

void TForm1::ExtractChapters(TDocRun& run)
{
    TDocCheckState& state = *run.state;
    int cid = 0;
    for (const auto& ch : *run.chapters) {
        ++cid;
        if (FAbortRequested)
            break;
        ++run.chapterIndex;
        ShowFrontProgress();
        const int level = ch->GetLevel();
        const std::string head = std::string(level > 1 ? static_cast<std::size_t>(2 * (level - 1)) : 0, ' ') +
                                 ch->GetNumber() + ch->GetTitle();
        TChapterInfo& info = *state.ChapterInfos()[static_cast<std::size_t>(cid - 1)];
        // Emptiness is judged before the records: an empty chapter is
        // "empty" even if its row said otherwise.
        if (ch->IsEmpty() || ch->IsHeadingOnly()) {
            Log(head + (ch->IsEmpty() ? " 是空章节，无需检查。" : " 仅作为上级标题，无内容，无需检查。"));
            UpdateChapterStatus(run.docId, cid, "empty", 0);
            UpdateChapterRow(run.docId, cid, "空章节", 0);
            ++run.emptyCounter;
            UpdateDocRowEmptyCount(run.path, run.emptyCounter);
        } else if (info.CheckedBefore) {
            // No chapter of this document is judged while its chunks are
            // being packed, so the rows read at the start still hold.
            Log(head + " 已检查过，跳过。");
        } else {
            if (!run.isNew) {
                // A pending chapter of a resumed document loses its old findings.
                const std::int64_t chapterId = state.ChapterIdOf(info);
                if (chapterId > 0)
                    DeleteChapterResults(run.docId, chapterId);
            }
            Log(head + " 正在提取内容...");
            state.BeginChapter(cid);
            ExtractChapterContent(state, *ch, *run.document);
            ProcessMessages();
            RethrowDocumentError(run);
            FRun->workers.pool->CollectDone(mainthread::kRefreshIntervalMs);
            state.RetryTooLongTasks();
        }
    }
    // The last, partial chunk, also after an abort.
    state.FlushBatch();
}

void TForm1::CloseDocument(TDocRun& run)
{
    // The word processor is not kept open while the service works.
    TDocCheckState& state = *run.state;
    state.ReleaseChunkBuffer();
    run.document->Close();
    run.document.reset();
    run.wordApp.reset();
    RemoveTemporaryCopy(run, true);
}

void TForm1::FinishDocument(TDocRun& run, bool aborted)
{
    TDocCheckState& state = *run.state;
    // A task replaced by its halves is neither a failure nor a task of its own.
    const int succeeded = state.SucceededTaskCount();
    const int submitted = state.TaskCount();
    const int failed = state.FailedTaskCount();
    const int cancelled = state.CancelledTaskCount();
    RunFailedTasks += failed;
    RunCancelledTasks += cancelled;

    if (aborted && failed + cancelled == 0)
        Log("已中止。完成 " + std::to_string(succeeded) + " / " + std::to_string(submitted) + " 个任务。");
    else if (aborted)
        Log(Printf("已中止。完成 %d / %d 个任务，失败 %d 个，中止时取消 %d 个。", succeeded, submitted, failed,
                   cancelled));
    else
        Log(Printf("所有AI请求完成。成功 %d，失败 %d，耗时 %s。", succeeded, failed,
                   FormatDuration(TickCount64() - run.startTick).c_str()));
    for (const std::string& line : run.failures.Finish(state.Tasks()))
        Log(line);
    if (!aborted && state.ChunkShrunk())
        Log(Printf("检测到所选分块(%dKB)超出模型实际容量，本次已自动拆分并缩小至 %dKB，建议在「分块」设置中调小。",
                   run.configuredChunk / 1024, state.ChunkLimit() / 1024));

    // Nothing more is queued or split for this document; tasks stay for the workbook.
    state.DetachPool();
    run.sink.reset();

    TFinishFacts facts;
    facts.chapterCount = run.count;
    facts.aborted = aborted;
    facts.failedTasks = failed + cancelled;
    facts.hasResults = succeeded > 0;
    if (!facts.hasResults) {
        const TChapterCounts now = ReadChapterCounts(run.docId);
        UpdateDocCounts(run.docId, now.checked, now.empty, now.pending, GetDocIssueTotal(run.docId));
        FinishDocRow(run, DecideFinish(facts), run.counts.checked, GetDocIssueTotal(run.docId));
        return;
    }
    // The workbook, with the findings of earlier runs first.
    facts.workbookSaved = WriteResultWorkbook(state, run.path, run.resultFiles, CompletesOnceSaved(facts)).has_value();
    // The count shown is that of the rows written: after an abort, a chapter
    // whose tasks did not all come back is not counted by its judgement, but
    // the findings its finished tasks returned are in the workbook.
    const int issues = state.ResultRowCount();
    Log("问题统计: 共 " + std::to_string(issues) + " 条");
    const TChapterCounts now = ReadChapterCounts(run.docId);
    UpdateDocCounts(run.docId, state.CheckedChapters(), now.empty, now.pending, issues);
    FinishDocRow(run, DecideFinish(facts), state.CheckedChapters(), issues);
}

void TForm1::FinishDocRow(const TDocRun& run, const TFinishOutcome& outcome, int checked, int issues)
{
    if (outcome.writeStatus)
        UpdateDocStatus(run.docId, outcome.completed ? "completed" : "pending");
    if (!outcome.logText.empty())
        Log(outcome.logText + run.path);
    const bool done = outcome.rowText == "完成";
    UpdateDocRow(run.path, run.docId, run.count, run.emptyCounter, checked, issues, "", done ? NowText() : "",
                 outcome.rowText);
}

void TForm1::RethrowDocumentError(const TDocRun& run)
{
    if (run.error)
        std::rethrow_exception(run.error);
}

void TForm1::CreateRunState()
{
    Stats = std::make_shared<TAIClientStats>();
    ProcessedNames.clear();
    SkippedNames.clear();
    UnreadableFiles.clear();
    ResultFiles.clear();
}

void TForm1::DestroyRunState()
{
    ProcessedNames.clear();
    SkippedNames.clear();
    UnreadableFiles.clear();
    ResultFiles.clear();
    Stats.reset();
}

} // namespace zantoro
