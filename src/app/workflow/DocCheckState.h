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

    // Chunk packing
    void AppendCidTag();
    // Turns a non-empty chunk into a task, queues it on Pool and links it to
    // its chapters.
    void FlushBatch();
    // Packs one chapter's own text (CurrentCid tags it); label is the
    // chapter's number + " " + title. Errors of the reads pass through.
    void ExtractChapterContent(const std::string& label, IChapterText& chapter);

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
    // Sets AllQueued and judges every chapter with tasks that is not
    // finished yet, processing the view's messages every 40 ms meanwhile.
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
    int TaskCount() const { return static_cast<int>(Tasks.size()); }
    int HandedBackCount() const { return static_cast<int>(HandedBack.size()); }
    int SucceededTaskCount() const;
    // Every task queued is handed back: nothing of the document is out.
    bool AllTasksHandedBack() const { return HandedBack.size() == Tasks.size(); }
    // Splits and re-queues every task that failed for an exceeded context.
    void RetryTooLongTasks();

    // The findings of earlier runs of a resumed document, read once before
    // the first finding of this run is stored (empty for a new document).
    const std::vector<THistoryRow>& HistoryRows();
    // Whether row `row` of task `task` was stored when its chapter was judged.
    bool IsRowStored(const TLumetraTask& task, const TFindingRow& row) const;
    // chapter_id of the chapter's row, looked up once per chapter; -1 when
    // the chapter has no row.
    std::int64_t ChapterIdOf(TChapterInfo& info);

    // Chunk state
    std::string BatchText;
    std::vector<std::string> BatchCids;
    int CurrentCid = 0;
    bool NeedCidTag = false;
    int ChunkLimit = 48 * 1024;
    bool ChunkShrunk = false;

    // Document state
    std::vector<std::unique_ptr<TLumetraTask>> Tasks;
    std::vector<std::unique_ptr<TChapterInfo>> ChapterInfos;
    // The document's pool; nullptr when none runs (tasks are then kept but
    // not queued, and nothing is split).
    ITaskSink* Pool = nullptr;
    std::int64_t CurrentDocId = 0;
    std::string CurrentDocPath;
    bool Resumed = false;
    bool AllQueued = false;
    // Tasks the pool has handed back (HandleTaskDone ran). A worker sets a
    // task's status before the main thread has parsed its answer, so a
    // finished task counts for its chapters only once it is in here.
    std::unordered_set<const TLumetraTask*> HandedBack;
    int CheckedChapters = 0;
    int IssueCount = 0;

private:
    void AppendPiece(const std::string& piece);
    void PackTable(ITableText& table);
    void StoreCheckedChapter(TChapterInfo& info, int issues);
    std::string ChapterListText() const;
    void QueueTask(std::unique_ptr<TLumetraTask> task);

    IWorkflowView* view_;
    IWorkflowView noView_;
    bool historyRead_ = false;
    std::vector<THistoryRow> history_;
};

// Smallest chunk limit that splitting lowers to, in bytes.
inline constexpr int kMinChunkLimit = 10240;

} // namespace zantoro
