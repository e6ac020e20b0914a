/*
 * Turns finished tasks into a stored verdict for each chapter of one document. BeginDocument and
 * AddChapter set up the records, LinkTaskToChapters ties tasks to them, and HandleTaskDone parses
 * each answer as it comes back. No chapter is judged before MarkAllQueued; from then on
 * UpdateChapterState judges a chapter once, as soon as all its tasks are settled. Findings of
 * chapters that were not judged "checked" are stored at the end by StoreUnjudgedFindings. Earlier
 * runs' findings are read before this run stores any, so the two stay apart.
 */
#include "app/workflow/AnswerParser.h"
#include "app/workflow/CidTags.h"
#include "app/workflow/DocCheckState.h"
#include "platform/core/MainThread.h"
#include "store/DbTransaction.h"
#include "store/SQLiteManager.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string>

namespace zantoro {

// The counts start from the earlier runs' totals, so the row shows the whole document's progress
// and not just this run's. HistoryRows reads stored findings only when resumed is true.
void TDocCheckState::BeginDocument(std::int64_t docId, const std::string& path, bool resumed, int checkedBefore,
                                   int issuesBefore)
{
    docId_ = docId;
    docPath_ = path;
    resumed_ = resumed;
    checkedChapters_ = checkedBefore;
    issueCount_ = issuesBefore;
}

void TDocCheckState::AddChapter(std::unique_ptr<TChapterInfo> info)
{
    // FindChapterInfo finds chapter n at index n - 1.
    if (!info || info->Cid != static_cast<int>(chapterInfos_.size()) + 1)
        throw std::logic_error("chapter records must be added in order");
    chapterInfos_.push_back(std::move(info));
}

TChapterInfo* TDocCheckState::FindChapterInfo(int cid) const
{
    // Chapter ids start at 1; zero, negative and too large ids give null, which the callers use to
    // skip ids that match no chapter.
    if (cid < 1 || cid > static_cast<int>(chapterInfos_.size()))
        return nullptr;
    return chapterInfos_[static_cast<std::size_t>(cid - 1)].get();
}

void TDocCheckState::LinkTaskToChapters(TLumetraTask& task)
{
    for (const std::string& cid : task.ChapterIds) {
        TChapterInfo* info = FindChapterInfo(CidToInt(cid));
        if (!info)
            continue;
        // A task is listed once per chapter even if its ids repeat; a second entry would count and
        // store its findings twice. The list holds plain pointers, so the task must stay alive as
        // long as the chapter records are used.
        if (std::find(info->Tasks.begin(), info->Tasks.end(), &task) == info->Tasks.end())
            info->Tasks.push_back(&task);
    }
}

namespace {

bool TaskCarries(const TLumetraTask& task, int cid)
{
    return std::any_of(task.ChapterIds.begin(), task.ChapterIds.end(),
                       [&](const std::string& id) { return CidToInt(id) == cid; });
}

} // namespace

void TDocCheckState::AssignRowsToChapters(TLumetraTask& task) const
{
    if (task.ChapterIds.empty())
        return;
    for (TFindingRow& row : task.Results) {
        // The chapter id in an answer is kept only if the chapter exists and the task carried it.
        // Otherwise the finding would sit under a chapter that never looks at this task, and would
        // be missing from its count.
        const int cid = CidToInt(row[0]);
        if (FindChapterInfo(cid) && TaskCarries(task, cid))
            continue;
        std::string owner;
        // With one chapter there is nothing to search for. With chapters 3 and 4 and a row naming
        // 9, the quoted fragment decides; if it leads to neither, the row goes to 3, the first
        // one.
        if (task.ChapterIds.size() > 1)
            owner = CidOfFragment(task.Text, row[1]);
        if (owner.empty() || !TaskCarries(task, CidToInt(owner)))
            owner = task.ChapterIds.front();
        row[0] = owner;
    }
}

void TDocCheckState::HandleTaskDone(TLumetraTask& task)
{
    // With several documents sharing the workers, a task handed to the wrong
    // document would judge chapters by another document's answers.
    if (std::none_of(tasks_.begin(), tasks_.end(), [&](const auto& own) { return own.get() == &task; }))
        throw std::logic_error("task #" + task.Id + " handed back to a document that did not queue it");
    // Must come before the judging below, which refuses to settle a chapter on a succeeded or
    // failed task that is not in this set.
    handedBack_.insert(&task);
    if (task.Status == tsSucceeded) {
        // Parsing comes first, as the assignment corrects the chapter ids in the parsed rows and
        // the judging then counts by them.
        ParseAnswer(task.Response, task.Results);
        AssignRowsToChapters(task);
    }
    // Before every chunk is queued, later chunks may still carry text of the
    // same chapters: nothing is judged yet.
    if (!allQueued_)
        return;
    for (const std::string& cid : task.ChapterIds) {
        if (TChapterInfo* info = FindChapterInfo(CidToInt(cid)))
            UpdateChapterState(*info);
    }
}

void TDocCheckState::MarkAllQueued()
{
    // Set before the loop, so that any task handed back while messages are processed can already
    // judge its chapters.
    allQueued_ = true;
    // Judging writes each chapter's outcome; on a long document that is many
    // writes, so the window keeps processing messages in between, at about
    // a screen's rate.
    constexpr auto kSlice = std::chrono::milliseconds(mainthread::kRefreshIntervalMs);
    auto sliceStart = std::chrono::steady_clock::now();
    for (std::size_t i = 0; i < chapterInfos_.size(); ++i) {
        TChapterInfo& info = *chapterInfos_[i];
        // A chapter without tasks is left alone; judging it would find no failure and store it as
        // checked. Finished skips chapters judged in the meantime.
        if (!info.Tasks.empty() && !info.Finished)
            UpdateChapterState(info);
        if (std::chrono::steady_clock::now() - sliceStart >= kSlice) {
            view_->ProcessMessages();
            sliceStart = std::chrono::steady_clock::now();
        }
    }
}

// Looks at all the chapter's tasks and returns without a verdict while one is unsettled; a later
// call tries again. One failed or cancelled task is enough to fail the chapter, but the loop still
// runs on, because another task may yet be open.
void TDocCheckState::UpdateChapterState(TChapterInfo& info)
{
    if (info.Finished)
        return;
    const TLumetraTask* failed = nullptr;
    for (const TLumetraTask* task : info.Tasks) {
        // Succeeded and failed tasks carry results or a split flag that only
        // the hand-back makes valid.
        if ((task->Status == tsSucceeded || task->Status == tsFailed) && !handedBack_.count(task))
            return;
        // A split task has no verdict of its own; its halves count instead and must be linked to
        // the chapter before it is judged.
        if (task->Split)
            continue;
        switch (task->Status) {
        case tsQueued:
        case tsRunning:
            return; // not settled yet
        case tsFailed:
            // Waits for RetryTooLongTasks, which either splits the task or
            // clears the flag and leaves a plain failure.
            if (task->ContextTooLong)
                return;
            if (!failed)
                failed = task;
            break;
        // Cancelled text was never checked, so it weighs the same as a failure.
        case tsCancelled:
            if (!failed)
                failed = task;
            break;
        default:
            break;
        }
    }

    // The chapter stays "pending" with no issues counted, even if other tasks of it succeeded.
    // Their findings are not lost: StoreUnjudgedFindings saves them later.
    if (failed) {
        UpdateChapterStatus(docId_, info.Cid, "pending", 0);
        view_->UpdateChapterRow(docId_, info.Cid, "检查失败", 0);
    } else {
        const int issues = CountChapterIssues(info);
        StoreCheckedChapter(info, issues);
        view_->UpdateChapterRow(docId_, info.Cid, "已检查", issues);
        ++checkedChapters_;
        issueCount_ += issues;
        view_->UpdateDocRowCounts(docPath_, checkedChapters_, issueCount_);
    }
    // Set last, because StoreCheckedChapter throws for a finished chapter. If storing throws, the
    // chapter also remains unjudged.
    info.Finished = true;
}

int TDocCheckState::FailedTaskCount() const
{
    return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(), [&](const auto& task) {
        // A task counts only once handed back, so a status a worker has already set is not
        // reported early. Split tasks are left out, as their halves are counted themselves.
        return !task->Split && task->Status == tsFailed && handedBack_.count(task.get()) > 0;
    }));
}

int TDocCheckState::SucceededTaskCount() const
{
    return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(), [&](const auto& task) {
        return task->Status == tsSucceeded && handedBack_.count(task.get()) > 0;
    }));
}

int TDocCheckState::CancelledTaskCount() const
{
    return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(), [&](const auto& task) {
        return task->Status == tsCancelled && handedBack_.count(task.get()) > 0;
    }));
}

int TDocCheckState::ResultRowCount()
{
    // Reading history here is correct even after findings were stored, because both storing
    // methods call HistoryRows first; otherwise this run's rows would be counted twice.
    std::size_t rows = HistoryRows().size();
    for (const auto& task : tasks_) {
        if (task->Status == tsSucceeded)
            rows += task->Results.size();
    }
    return static_cast<int>(rows);
}

int TDocCheckState::SplitTaskCount() const
{
    return static_cast<int>(std::count_if(tasks_.begin(), tasks_.end(), [](const auto& task) { return task->Split; }));
}

int TDocCheckState::CountChapterIssues(const TChapterInfo& info) const
{
    int count = 0;
    for (const TLumetraTask* task : info.Tasks) {
        if (task->Status != tsSucceeded)
            continue;
        // A task may carry several chapters, so its rows are filtered: rows for chapters 3, 3 and
        // 4 give chapter 3 two issues and chapter 4 one.
        count += static_cast<int>(std::count_if(task->Results.begin(), task->Results.end(),
                                                [&](const TFindingRow& row) { return CidToInt(row[0]) == info.Cid; }));
    }
    return count;
}

std::int64_t TDocCheckState::ChapterIdOf(TChapterInfo& info)
{
    // The id is looked up on first need and kept; while none is found, each call asks again.
    if (info.ChapterId <= 0)
        info.ChapterId = GetChapterId(docId_, info.Cid);
    return info.ChapterId;
}

void TDocCheckState::StoreCheckedChapter(TChapterInfo& info, int issues)
{
    // Judged once: a second store would add its findings again.
    if (info.Finished)
        throw std::logic_error("chapter " + std::to_string(info.Cid) + " stored twice");
    // The earlier runs' findings are read before this run adds any, so the
    // result sheet can still tell them from this run's.
    HistoryRows();
    const std::int64_t chapterId = ChapterIdOf(info);
    // Findings and the "checked" status share one transaction, so a chapter is not marked checked
    // with only part of its findings stored.
    TDbTransaction tx(GetGlobalDB());
    if (chapterId > 0) {
        for (const TLumetraTask* task : info.Tasks) {
            if (task->Status != tsSucceeded)
                continue;
            for (const TFindingRow& row : task->Results) {
                if (CidToInt(row[0]) == info.Cid)
                    InsertCheckResult(docId_, chapterId, row[1], row[2], row[3]);
            }
        }
    }
    UpdateChapterStatus(docId_, info.Cid, "checked", issues);
    tx.Commit();
    // Set after the commit, and left false when no chapter id was found, so StoreUnjudgedFindings
    // still considers those rows.
    info.FindingsStored = chapterId > 0;
}

// Inserts the rows of succeeded tasks that no judged chapter has stored yet. It marks nothing as
// stored, so it must run once per document, after the judging is over; a second call would insert
// the same rows again.
void TDocCheckState::StoreUnjudgedFindings()
{
    // As for a judged chapter: the earlier runs' findings are read first.
    HistoryRows();
    TDbTransaction tx(GetGlobalDB());
    for (const auto& task : tasks_) {
        if (task->Status != tsSucceeded)
            continue;
        for (const TFindingRow& row : task->Results) {
            TChapterInfo* info = FindChapterInfo(CidToInt(row[0]));
            if (!info || IsRowStored(*task, row))
                continue;
            const std::int64_t chapterId = ChapterIdOf(*info);
            if (chapterId > 0)
                InsertCheckResult(docId_, chapterId, row[1], row[2], row[3]);
        }
    }
    tx.Commit();
}

bool TDocCheckState::IsRowStored(const TLumetraTask& task, const TFindingRow& row) const
{
    const TChapterInfo* info = FindChapterInfo(CidToInt(row[0]));
    if (!info || !info->FindingsStored || task.Status != tsSucceeded)
        return false;
    // StoreCheckedChapter writes only rows of tasks linked to the chapter, so a row from another
    // task is not stored even though its chapter is.
    return std::find(info->Tasks.begin(), info->Tasks.end(), &task) != info->Tasks.end();
}

const std::vector<THistoryRow>& TDocCheckState::HistoryRows()
{
    if (historyRead_ || !resumed_)
        return history_;
    // Set before the query, so a failed opening is not retried: a later read could pick up
    // findings this run has stored and present them as history.
    historyRead_ = true;
    std::unique_ptr<db::DbQuery> query = OpenResultsQuery(docId_);
    if (!query)
        return history_;
    while (!query->Eof()) {
        // The field order is that of the result sheet's columns, matching what SheetRow builds for
        // new findings; both must change together.
        history_.push_back(
            {query->FieldByName("chapter_no").AsString(), query->FieldByName("chapter_name").AsString(),
             query->FieldByName("origin_text").AsString(), query->FieldByName("fix_suggestion").AsString(),
             query->FieldByName("problem_type").AsString(), query->FieldByName("chapter_code_name_path").AsString()});
        query->Next();
    }
    return history_;
}

} // namespace zantoro
