#pragma once

#include "ai/LumetraTask.h"
#include "app/workflow/ChapterInfo.h"
#include "app/workflow/ChapterText.h"
#include "app/workflow/WorkflowView.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_set>
#include <vector>

namespace zantoro {

class ITaskSink;

// A finding kept from an earlier run, as the result sheet shows it:
// chapter_no, chapter_name, origin_text, fix_suggestion, problem_type,
// chapter_code_name_path.
using THistoryRow = std::array<std::string, 6>;

// The check state of one document: the chunk being packed, the document's
// tasks and chapter records, and the operations that pack chapters into
// tasks, judge chapters as their tasks come back and split tasks the service
// rejected as too long. The main window owns one per document and forwards
// the pool's task-done handler to HandleTaskDone. Main thread only.
//
// Invariant: a chapter is stored "checked" only together with the findings
// of its tasks, in one transaction, so a run that ends early never leaves a
// checked chapter without its findings.
class TDocCheckState {
public:
    // view may be nullptr (nothing is shown); it must outlive the state.
    explicit TDocCheckState(IWorkflowView* view = nullptr);
    ~TDocCheckState();
    TDocCheckState(const TDocCheckState&) = delete;
    TDocCheckState& operator=(const TDocCheckState&) = delete;

    // Set-up, before any chunk is packed
    // The document checked: its record and path, whether it resumes an
    // earlier run, and the chapters checked and findings kept by that run.
    void BeginDocument(std::int64_t docId, const std::string& path, bool resumed, int checkedBefore = 0,
                       int issuesBefore = 0);
    // The document's record, once a new document has one.
    void SetDocId(std::int64_t docId) { docId_ = docId; }
    // The record of chapter info->Cid, which must be the next one: chapter
    // n's record sits at index n - 1.
    void AddChapter(std::unique_ptr<TChapterInfo> info);
    // From now on full chunks become tasks on pool (nullptr: tasks are kept
    // but not queued, and nothing is split), starting from an empty chunk
    // of at most chunkLimit bytes.
    void AttachPool(ITaskSink* pool, int chunkLimit);
    // No task is queued or split any more; the tasks stay for the workbook.
    void DetachPool() { pool_ = nullptr; }
    void SetChunkLimit(int bytes) { chunkLimit_ = bytes; }

    // Chunk packing
    // The chapter whose text is packed next; its text starts with its tag.
    void BeginChapter(int cid);
    void AppendCidTag();
    // Turns a non-empty chunk into a task, queues it on the pool and links
    // it to its chapters.
    void FlushBatch();
    // Packs one chapter's own text (the chapter of BeginChapter tags it);
    // label is the chapter's number + " " + title. Errors of the reads pass
    // through.
    void ExtractChapterContent(const std::string& label, IChapterText& chapter);
    // Frees the chunk buffer once the document is read.
    void ReleaseChunkBuffer();
    // Adds a task of this document (its Id set): linked to its chapters and
    // queued when a pool is attached.
    void QueueTask(std::unique_ptr<TLumetraTask> task);

    // Chapters and task completion
    TChapterInfo* FindChapterInfo(int cid) const;
    void LinkTaskToChapters(TLumetraTask& task);
    // The pool's task-done handler.
    void HandleTaskDone(TLumetraTask& task);
    // Gives every finding row whose CID is empty or names no chapter of the
    // task (a drift models often make) the chapter it belongs to: the task's
    // only chapter; with several, the one whose text in the chunk holds the
    // row's fragment, else the task's first. Such a row is then counted,
    // stored and shown with that chapter like any other.
    void AssignRowsToChapters(TLumetraTask& task) const;
    void UpdateChapterState(TChapterInfo& info);
    int CountChapterIssues(const TChapterInfo& info) const;
    // Marks every chunk queued and judges every chapter with tasks that is
    // not finished yet, processing the view's messages every 40 ms meanwhile.
    void MarkAllQueued();
    // Tasks handed back failed, not counting a task that was replaced by its
    // two halves (the halves count for it).
    int FailedTaskCount() const;
    // Tasks handed back cancelled: an abort ended them in flight.
    int CancelledTaskCount() const;
    // The rows the result workbook holds: the findings of earlier runs and
    // every finding of this run's succeeded tasks.
    int ResultRowCount();
    // Tasks replaced by their two halves; the pool counts each as a failed
    // task of its own.
    int SplitTaskCount() const;
    // Tasks queued (split halves included) and tasks handed back, in all
    // and succeeded.
    int TaskCount() const { return static_cast<int>(tasks_.size()); }
    int HandedBackCount() const { return static_cast<int>(handedBack_.size()); }
    int SucceededTaskCount() const;
    // Every task queued is handed back: nothing of the document is out.
    bool AllTasksHandedBack() const { return handedBack_.size() == tasks_.size(); }
    // Whether the pool has handed the task back (HandleTaskDone ran).
    bool IsHandedBack(const TLumetraTask& task) const { return handedBack_.count(&task) > 0; }
    // Splits and re-queues every task that failed for an exceeded context.
    void RetryTooLongTasks();

    // The findings of earlier runs of a resumed document, read once before
    // the first finding of this run is stored (empty for a new document).
    const std::vector<THistoryRow>& HistoryRows();
    // Stores this run's findings that no chapter judgement stored (those of
    // chapters not judged "checked"), in task order; a finding whose CID
    // names no chapter with a row is not stored.
    void StoreUnjudgedFindings();
    // Whether row `row` of task `task` was stored when its chapter was judged.
    bool IsRowStored(const TLumetraTask& task, const TFindingRow& row) const;
    // chapter_id of the chapter's row, looked up once per chapter; -1 when
    // the chapter has no row.
    std::int64_t ChapterIdOf(TChapterInfo& info);

    // What the state holds, read-only
    const std::vector<std::unique_ptr<TLumetraTask>>& Tasks() const { return tasks_; }
    const std::vector<std::unique_ptr<TChapterInfo>>& ChapterInfos() const { return chapterInfos_; }
    std::int64_t DocId() const { return docId_; }
    const std::string& DocPath() const { return docPath_; }
    bool Resumed() const { return resumed_; }
    bool AllQueued() const { return allQueued_; }
    int CheckedChapters() const { return checkedChapters_; }
    int IssueCount() const { return issueCount_; }
    int ChunkLimit() const { return chunkLimit_; }
    bool ChunkShrunk() const { return chunkShrunk_; }
    const std::string& BatchText() const { return batchText_; }
    const std::vector<std::string>& BatchCids() const { return batchCids_; }
    int CurrentCid() const { return currentCid_; }
    bool NeedCidTag() const { return needCidTag_; }

private:
    void AppendPiece(const std::string& piece);
    void PackTable(ITableText& table);
    void StoreCheckedChapter(TChapterInfo& info, int issues);
    std::string ChapterListText() const;

    IWorkflowView* view_;
    IWorkflowView noView_;

    // Chunk state
    std::string batchText_;
    std::vector<std::string> batchCids_;
    int currentCid_ = 0;
    bool needCidTag_ = false;
    int chunkLimit_ = 48 * 1024;
    bool chunkShrunk_ = false;

    // Document state
    std::vector<std::unique_ptr<TLumetraTask>> tasks_;
    std::vector<std::unique_ptr<TChapterInfo>> chapterInfos_;
    // The document's pool; nullptr when none runs.
    ITaskSink* pool_ = nullptr;
    std::int64_t docId_ = 0;
    std::string docPath_;
    bool resumed_ = false;
    // Before every chunk is queued, later chunks may still carry text of a
    // chapter: no chapter is judged until this is set.
    bool allQueued_ = false;
    // Tasks the pool has handed back (HandleTaskDone ran). A worker sets a
    // task's status before the main thread has parsed its answer, so a
    // finished task counts for its chapters only once it is in here.
    std::unordered_set<const TLumetraTask*> handedBack_;
    int checkedChapters_ = 0;
    int issueCount_ = 0;
    bool historyRead_ = false;
    std::vector<THistoryRow> history_;
};

// Smallest chunk limit that splitting lowers to, in bytes.
inline constexpr int kMinChunkLimit = 10240;

} // namespace zantoro
