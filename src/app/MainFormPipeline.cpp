#include "ai/LumetraTask.h"
#include "ai/RateLimiter.h"
#include "ai/ThreadPool.h"
#include "app/MainForm.h"
#include "app/ProgressGrids.h"
#include "app/RunFormat.h"
#include "app/ScopeExit.h"
#include "app/workflow/DocCheckState.h"
#include "app/workflow/OfficeChapterText.h"
#include "app/workflow/PoolTaskSink.h"
#include "app/workflow/ResultWorkbook.h"
#include "office/Document.h"
#include "platform/core/Ascii.h"
#include "platform/core/MainThread.h"
#include "platform/core/Printf.h"
#include "office/WordApp.h"
#include "platform/core/Exception.h"
#include "platform/wordproc/WaitHook.h"
#include "store/AIConnection.h"
#include "store/DbTransaction.h"
#include "store/FileTool.h"
#include "store/SQLiteManager.h"
#include "store/logger.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

namespace zantoro {

namespace {

const std::string kRuleLine(75, '=');

// The longest the wait for results sleeps without looking at the pool.
constexpr int kWaitSliceMs = 20;

int SettingInt(const std::string& key, const std::string& def, int fallback)
{
    const std::string t = TrimText(GetAppSetting(key, def));
    try {
        std::size_t used = 0;
        const long long v = std::stoll(t, &used, 10);
        if (used == t.size() && v >= INT32_MIN && v <= INT32_MAX)
            return static_cast<int>(v);
    } catch (...) {
    }
    return fallback;
}

// The copy of a document without headings, beside it:
// <folder>/<name>_AI检查临时_<yyyymmddhhnnsszzz><.ext>.
std::string TemporaryCopyPath(const std::string& path)
{
    const QFileInfo fi(QString::fromStdString(path));
    const QString suffix = fi.suffix();
    QString name = fi.completeBaseName() + QStringLiteral("_AI检查临时_") + QString::fromStdString(NowStampMs());
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return (fi.absolutePath() + QLatin1Char('/') + name).toStdString();
}

bool RemoveFile(const std::string& path)
{
    return std::remove(path.c_str()) == 0;
}

} // namespace

void TForm1::ProcessDocument(const std::string& path)
{
    // 1. Connection: its values are copied so nothing below depends on the store's object.
    const TAIConnection* chosen = CurrentConnection();
    if (!chosen) {
        Log("错误：未选择AI连接");
        return;
    }
    const std::string connId = chosen->Id;
    const std::string apiUrl = TrimText(chosen->ApiUrl);
    const std::string apiKey = TrimText(chosen->ApiKey);
    const std::string model = TrimText(chosen->ModelName);
    const int rpm = chosen->Rpm;
    const std::string fileName = FileNameOf(path);

    // 2. Identity by path and time stamp.
    const std::int64_t stamp = FileDosTimestamp(path);
    std::int64_t docId = FindDocRecord(path, stamp);
    const bool isNew = docId < 1;
    if (isNew) {
        const std::int64_t latest = FindLatestDocRecord(path);
        if (latest > 0)
            DeleteDocRecord(latest);
    }

    // 3. Skip test.
    int total = 0, checked = 0, pending = 0, empty = 0;
    if (!isNew) {
        const bool ok = GetChapterStatusCounts(docId, total, checked, pending, empty);
        if (ok && total > 0 && pending == 0 && checked + empty == total) {
            Log("");
            Log(kRuleLine);
            Log("跳过检查（已检查完成）: " + fileName);
            Log(Printf("共 %d 个章节：已检查 %d 个，空章节 %d 个，文档自上次检查以来无变化。", total, checked, empty));
            Log("如需查看上次检查结果，请在文档所在目录查找\"校对结果*.xlsx\"文件。");
            Log("如需重新检查，可以选择通过文档改名、修改文件内容保存或清除检查记录三种方式中的一种后再执行检查。");
            Log(kRuleLine);
            UpdateDocRow(path, docId, total, empty, checked, GetDocIssueTotal(docId), "", "", "已检查跳过");
            SkippedNames.push_back(fileName);
            return;
        }
        if (!ok)
            total = checked = pending = empty = 0;
    }

    // 4. Size.
    try {
        const std::int64_t size = FileSizeBytes(path);
        if (size > 0) {
            TotalBytes += size;
            ++ProcessedFiles;
            ProcessedNames.push_back(fileName);
        }
    } catch (...) {
    }

    // 5. Per-document state. Everything below is released on every way out.
    FDocState = std::make_unique<TDocCheckState>(this);
    TDocCheckState& state = *FDocState;
    state.AllQueued = false;
    state.CheckedChapters = checked;
    state.IssueCount = isNew ? 0 : GetDocIssueTotal(docId);
    state.CurrentDocPath = path;
    state.Resumed = !isNew;

    std::unique_ptr<TSimpleThreadPool> pool;
    std::shared_ptr<TRateLimiter> limiter;
    std::unique_ptr<TPoolTaskSink> sink;
    std::unique_ptr<TWordApp> wordApp;
    std::unique_ptr<TDocument> document;
    std::string tempCopy;
    ScopeExit cleanup([&] {
        // The timer must never reach a pool that is going away.
        tmrStatus->stop();
        TimerPool = nullptr;
        if (FDocState)
            FDocState->Pool = nullptr;
        if (pool) {
            // Stop the workers before their tasks, the limiter and the pool go.
            try {
                pool->CancelAll();
                pool->Shutdown();
            } catch (...) {
            }
        }
        FDocState.reset();
        limiter.reset();
        sink.reset();
        pool.reset();
        if (document) {
            try {
                document->Close();
            } catch (...) {
            }
            document.reset();
        }
        wordApp.reset();
        // A copy made for a document without headings never outlives the document.
        if (!tempCopy.empty() && TFileTool::FileExists(tempCopy)) {
            if (RemoveFile(tempCopy))
                Log("已删除临时副本文件：" + FileNameOf(tempCopy));
            else
                Log("删除临时副本文件失败（可忽略）：" + std::string(std::strerror(errno)));
        }
    });

    // 6. Pool (not started) and word processor.
    pool = std::make_unique<TSimpleThreadPool>();
    wordApp = std::make_unique<TWordApp>();

    // 7.
    Log(kRuleLine);
    Log("处理文档: " + path);
    if (!isNew)
        Log("发现已有检查记录，进入断点续查模式");
    Log(kRuleLine);

    // 8. Open read-only and read the chapters. Opening may wait for a
    // conversion by LibreOffice; meanwhile the window processes messages, and
    // an abort ends the conversion and, with it, this document.
    {
        wordproc::ScopedWaitHook whileOpening([this] {
            ProcessMessages();
            return FAbortRequested;
        });
        try {
            document = wordApp->OpenDocumentReadOnly(path);
        } catch (const std::exception& e) {
            if (!FAbortRequested)
                throw;
            Log(e.what());
        }
    }
    if (!document) {
        Log("文档AI检查已中止，无新检查结果，不生成新的检查结果文件: " + path);
        UpdateDocRow(path, docId, total, empty, checked, state.IssueCount, "", "", "未完成");
        return;
    }
    const TChapterList* chapters = &document->GetChapters();

    // 9. No headings: a temporary copy with one virtual chapter.
    if (chapters->empty()) {
        Log("文档没有任何章节结构，将另存一份临时副本并插入虚拟章节「整篇文档」以便检查全文（不影响原文档）。");
        tempCopy = TemporaryCopyPath(path);
        document->SaveAs(tempCopy);
        document->Close();
        document.reset();
        document = wordApp->OpenDocument(tempCopy);
        try {
            document->SelectAt(0);
            document->InsertHeading(1, "整篇文档");
            document->ClearCache();
        } catch (const std::exception& e) {
            Log("!! 插入虚拟章节失败，将按无内容处理：" + DescribeException(e));
        }
        chapters = &document->GetChapters();
        Log("虚拟章节插入后，文档总共有 " + std::to_string(chapters->size()) + " 个章节。");
    } else {
        Log("文档总共有 " + std::to_string(chapters->size()) + " 个章节。");
    }
    const int count = static_cast<int>(chapters->size());
    // Each of the steps up to the extraction is long on a long document;
    // the window answers between them.
    ProcessMessages();

    // 10. A new document's record and all its chapter rows, together or not at all.
    if (isNew) {
        TDbTransaction tx(GetGlobalDB());
        docId = InsertDocRecord(path, fileName, stamp, count, connId);
        int cid = 0;
        for (const auto& ch : *chapters) {
            ++cid;
            InsertChapterStatus(docId, cid, ch->GetFullCodeNamePath(), ch->GetNumber(), ch->GetTitle(), ch->GetLevel());
        }
        tx.Commit();
        ProcessMessages();
    }

    // 11. Grids.
    FillChapterGrid(*chapters, docId);
    ProcessMessages();
    int emptyCounter = 0;
    UpdateDocRow(path, docId, count, 0, 0, 0, NowText(), "", "检查中");
    if (Grids && Grids->LocateDoc(path))
        FilterChaptersToDoc();

    // 12. Chapter records.
    {
        int cid = 0;
        for (const auto& ch : *chapters) {
            auto info = std::make_unique<TChapterInfo>();
            info->Cid = ++cid;
            info->No = ch->GetNumber();
            info->Name = ch->GetTitle();
            info->NamePath = ch->GetFullPath();
            info->CodeNamePath = ch->GetFullCodeNamePath();
            state.ChapterInfos.push_back(std::move(info));
        }
    }

    // 13. Concurrency.
    int threads = SettingInt("thread_count_" + connId, "0", 0);
    if (threads == 0) {
        threads = AutoThreadCount(rpm);
        Log("自动确定最大并发数：" + std::to_string(threads));
    } else {
        Log("按用户设置确定最大并发数：" + std::to_string(threads));
    }

    // 14. Rate.
    if (rpm < 1) {
        Log("未设置速率限制，将以最大速度处理（如遇服务端限流会自动重试）");
    } else {
        limiter = std::make_shared<TRateLimiter>(rpm);
        Log("已设置速率限制：每分钟最多 " + std::to_string(rpm) + " 次请求");
    }

    // 15. Start.
    TDocCheckState* statePtr = &state;
    pool->Start(
        threads, apiUrl, apiKey, model,
        [statePtr](TLumetraTask* task) {
            if (task)
                statePtr->HandleTaskDone(*task);
        },
        limiter, Stats);
    const std::uint64_t startTick = TickCount64();
    Log("开始按顺序提取文档内容并分批提交AI检查...");
    CurrentDocName = fileName;
    TimerPool = pool.get();
    tmrStatus->start();

    // 16. Chunk state.
    sink = std::make_unique<TPoolTaskSink>(*pool);
    state.BatchText.clear();
    state.BatchCids.clear();
    state.CurrentCid = 0;
    state.NeedCidTag = false;
    state.ChunkShrunk = false;
    state.Pool = sink.get();
    state.CurrentDocId = docId;
    ConfiguredChunk = SettingInt("batch_size_" + connId, "48", 48) * 1024;
    state.ChunkLimit = ConfiguredChunk;
    Log(Printf("每批内容发送上限: %dKB", state.ChunkLimit / 1024));

    // 17.
    ChapterCount = count;
    ChapterIndex = 0;
    UpdateChapterProgress();

    // 18. Extraction in document order.
    {
        int cid = 0;
        for (const auto& ch : *chapters) {
            ++cid;
            if (FAbortRequested)
                break;
            ++ChapterIndex;
            UpdateChapterProgress();
            const int level = ch->GetLevel();
            const std::string head = std::string(level > 1 ? static_cast<std::size_t>(2 * (level - 1)) : 0, ' ') +
                                     ch->GetNumber() + ch->GetTitle();
            if (ch->IsEmpty() || ch->IsHeadingOnly()) {
                Log(head + (ch->IsEmpty() ? " 是空章节，无需检查。" : " 仅作为上级标题，无内容，无需检查。"));
                UpdateChapterStatus(docId, cid, "empty", 0);
                UpdateChapterRow(docId, cid, "空章节", 0);
                ++emptyCounter;
                UpdateDocRowEmptyCount(path, emptyCounter);
            } else if (IsChapterChecked(docId, cid)) {
                Log(head + " 已检查过，跳过。");
            } else {
                if (!isNew) {
                    const std::int64_t chapterId = GetChapterId(docId, cid);
                    if (chapterId > 0)
                        DeleteChapterResults(docId, chapterId);
                }
                Log(head + " 正在提取内容...");
                state.CurrentCid = cid;
                state.NeedCidTag = true;
                ExtractChapterContent(state, *ch, *document);
                ProcessMessages();
                pool->CollectDone();
                state.RetryTooLongTasks();
            }
        }
    }

    // 19. The last, partial chunk, also after an abort.
    state.FlushBatch();

    // 20. Release the word processor before the wait.
    state.BatchText.clear();
    state.BatchText.shrink_to_fit();
    state.BatchCids.clear();
    document->Close();
    document.reset();
    wordApp.reset();

    // 21. Temporary copy.
    if (!tempCopy.empty()) {
        const std::string copy = tempCopy;
        tempCopy.clear();
        if (TFileTool::FileExists(copy) && !RemoveFile(copy)) {
            Log("删除临时副本文件失败（可忽略）：" + std::string(std::strerror(errno)));
        } else {
            Log("已删除临时副本文件：" + FileNameOf(copy));
        }
    }

    // 22. Everything is queued: chapters whose tasks all finished are judged now.
    pool->MarkAllSubmitted();
    state.AllQueued = true;
    {
        // Judging writes each chapter's outcome; on a long document that is
        // many writes, so the window keeps processing messages in between.
        QElapsedTimer slice;
        slice.start();
        for (std::size_t i = 0; i < state.ChapterInfos.size(); ++i) {
            TChapterInfo& info = *state.ChapterInfos[i];
            if (!info.Tasks.empty() && !info.Finished)
                state.UpdateChapterState(info);
            if (slice.elapsed() >= 40) {
                ProcessMessages();
                slice.restart();
            }
        }
    }

    // 23.
    Log("内容提取完成，共 " + std::to_string(state.Tasks.size()) + " 个AI检查任务，正在等待检查结果...");
    StatusChapter.clear();
    SetPanelText(3, QStringLiteral("章节: -"));
    SetPanelText(4, QStringLiteral("段落: -"));
    LayoutStatusPanels();

    // 24. Nothing to send.
    if (state.Tasks.empty()) {
        Log("无需要检查的内容。");
        int t = 0, c = 0, p = 0, e = 0;
        const bool counted = GetChapterStatusCounts(docId, t, c, p, e);
        const bool nothingLeft = !FAbortRequested && (!counted || p == 0);
        UpdateDocRow(path, docId, count, emptyCounter, state.CheckedChapters, state.IssueCount, "",
                     nothingLeft ? NowText() : "", nothingLeft ? "完成" : "未完成");
        return;
    }

    // 25. Wait. A task collected by the status timer may still need its split,
    // so the wait goes on while a last pass queues halves.
    const bool aborted = [&] {
        int lastReported = 0;
        for (;;) {
            while (!pool->IsFinished()) {
                if (FAbortRequested) {
                    Log("用户请求中止，正在停止线程...");
                    pool->CancelAll();
                    return true;
                }
                pool->CollectDone();
                state.RetryTooLongTasks();
                const int done = pool->SucceededCount() + pool->FailedCount();
                if (done >= lastReported + 10) {
                    lastReported = done;
                    Log(Printf("AI检查进度: %d/%d (%d%%)，已用时 %s", done, pool->SubmittedCount(),
                               PercentHalfEven(done, pool->SubmittedCount()),
                               FormatDuration(TickCount64() - startTick).c_str()));
                }
                // Sleeps until a worker hands over a finished task or a log
                // line, a timer runs or the user acts; never longer than
                // the old polling interval.
                if (pool->HasDone())
                    ProcessMessages();
                else
                    mainthread::WaitForEvents(kWaitSliceMs);
            }
            if (FAbortRequested)
                return true;
            const std::size_t before = state.Tasks.size();
            pool->CollectDone();
            state.RetryTooLongTasks();
            if (state.Tasks.size() == before)
                return false;
        }
    }();

    // 26.
    pool->Shutdown();
    pool->CollectDone();
    UpdateAiProgress(pool->SucceededCount(), pool->FailedCount(), pool->SubmittedCount());

    // 27.
    SetPanelText(1, QStringLiteral("AI连接: 空闲"));
    SetPanelText(2, QStringLiteral("活跃线程数:0"));
    tmrStatus->stop();
    TimerPool = nullptr;

    // 28.
    const int succeeded = pool->SucceededCount();
    const int failed = pool->FailedCount();
    const int submitted = pool->SubmittedCount();
    if (aborted)
        Log("已中止。完成 " + std::to_string(succeeded) + " / " + std::to_string(submitted) + " 个任务。");
    else
        Log(Printf("所有AI请求完成。成功 %d，失败 %d，耗时 %s。", succeeded, failed,
                   FormatDuration(TickCount64() - startTick).c_str()));

    // 29.
    const bool allDone = !aborted && failed == 0;
    const bool hasResults = succeeded > 0;

    // 30.
    if (!aborted && state.ChunkShrunk)
        Log(Printf("检测到所选分块(%dKB)超出模型实际容量，本次已自动拆分并缩小至 %dKB，建议在「分块」设置中调小。",
                   ConfiguredChunk / 1024, state.ChunkLimit / 1024));

    // 31. The workers are gone; tasks stay for the workbook.
    state.Pool = nullptr;
    sink.reset();
    limiter.reset();
    pool.reset();

    // 32. No results.
    if (!hasResults) {
        Log((aborted ? "文档AI检查已中止，无新检查结果，不生成新的检查结果文件: "
                     : "文档AI检查无成功任务，不生成新的检查结果文件: ") +
            path);
        UpdateDocStatus(docId, "pending");
        int t = 0, c = 0, p = 0, e = 0;
        GetChapterStatusCounts(docId, t, c, p, e);
        UpdateDocCounts(docId, c, e, p, GetDocIssueTotal(docId));
        UpdateDocRow(path, docId, count, emptyCounter, checked, GetDocIssueTotal(docId), "", "", "未完成");
        return;
    }

    // 33. The workbook, with the findings of earlier runs first.
    zantoro::WriteResultWorkbook(state, path, ResultFiles);
    Log("问题统计: 共 " + std::to_string(state.IssueCount) + " 条");
    {
        int t = 0, c = 0, p = 0, e = 0;
        GetChapterStatusCounts(docId, t, c, p, e);
        UpdateDocCounts(docId, state.CheckedChapters, e, p, state.IssueCount);
    }

    // 34. Final status.
    if (allDone) {
        UpdateDocStatus(docId, "completed");
        Log("文档AI检查完毕: " + path);
        UpdateDocRow(path, docId, count, emptyCounter, state.CheckedChapters, state.IssueCount, "", NowText(), "完成");
    } else {
        UpdateDocStatus(docId, "pending");
        Log((aborted ? "文档AI检查已中止，未完成: " : "文档AI检查未完成，存在失败的检查任务: ") + path);
        UpdateDocRow(path, docId, count, emptyCounter, state.CheckedChapters, state.IssueCount, "", "", "未完成");
    }
}

void TForm1::CreateRunState()
{
    Stats = std::make_shared<TAIClientStats>();
    ProcessedNames.clear();
    SkippedNames.clear();
    ResultFiles.clear();
}

void TForm1::DestroyRunState()
{
    ProcessedNames.clear();
    SkippedNames.clear();
    ResultFiles.clear();
    Stats.reset();
}

void TForm1::tmrStatusTimer()
{
    if (TimerPool) {
        TimerPool->CollectDone();
        const int totalTasks = TimerPool->SubmittedCount();
        const int ok = TimerPool->SucceededCount();
        const int failed = TimerPool->FailedCount();
        const int queued = TimerPool->QueuedCount();
        const int active = std::max(0, totalTasks - ok - failed - queued);
        UpdateAiProgress(ok, failed, totalTasks);
        SetPanelText(0, QStringLiteral("文档: ") + QString::fromStdString(CurrentDocName));
        SetPanelText(1, TimerPool->Running() && (queued > 0 || active > 0) ? QStringLiteral("AI连接: 忙碌")
                                                                           : QStringLiteral("AI连接: 空闲"));
        SetPanelText(2, QStringLiteral("活跃线程数:%1").arg(active));
        LayoutStatusPanels();
    }
    UpdateFileProgress();
    UpdateChapterProgress();
}

} // namespace zantoro
