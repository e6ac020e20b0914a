/*
 * Packs chapters into text chunks and turns each full chunk into a check task.
 * ExtractChapterContent feeds paragraphs through AppendPiece and tables through PackTable into the
 * shared batchText_; FlushBatch hands that text to QueueTask. BeginChapter must run before a
 * chapter is packed, because AppendCidTag tags text with the current chapter. A chunk can span
 * several chapters and a chapter several chunks, so a chapter's end does not flush: the remainder
 * waits in the buffer for a later flush.
 */
#include "app/workflow/CidTags.h"
#include "app/workflow/DocCheckState.h"
#include "app/workflow/ProofreadPrompt.h"
#include "app/workflow/TaskSink.h"
#include "app/workflow/Utf8Cut.h"
#include "platform/core/Ascii.h"
#include "store/logger.h"

#include <algorithm>

namespace zantoro {

namespace {

// Table rows are collected in passes of this many rows, after each of which
// finished tasks are taken in so long tables do not hold answers back.
constexpr int kRowsPerCollect = 50;
// Window messages are processed every this many paragraphs.
constexpr int kParagraphsPerMessagePass = 10;

// Cells "a" and "b" give "| a | b | " plus a line feed, trailing blank included.
std::string RowLine(ITableText& table, int row, int cols)
{
    std::string line = "| ";
    for (int c = 1; c <= cols; ++c) {
        line += TrimText(table.CellValue(row, c));
        line += " | ";
    }
    line.push_back('\n');
    return line;
}

std::string RuleLine(int cols)
{
    std::string line = "| ";
    for (int c = 1; c <= cols; ++c)
        line += "--- | ";
    line.push_back('\n');
    return line;
}

} // namespace

// noView_ is declared after view_ and so not yet constructed here; only its address may be taken
// at this point.
TDocCheckState::TDocCheckState(IWorkflowView* view) : view_(view ? view : &noView_) {}

TDocCheckState::~TDocCheckState() = default;

void TDocCheckState::AttachPool(ITaskSink* pool, int chunkLimit)
{
    pool_ = pool;
    chunkLimit_ = chunkLimit;
    chunkShrunk_ = false;
    batchText_.clear();
    batchCids_.clear();
    currentCid_ = 0;
    needCidTag_ = false;
}

void TDocCheckState::BeginChapter(int cid)
{
    currentCid_ = cid;
    needCidTag_ = true;
}

// Text not yet flushed is dropped, so the last FlushBatch has to come before this.
void TDocCheckState::ReleaseChunkBuffer()
{
    batchText_.clear();
    batchText_.shrink_to_fit();
    batchCids_.clear();
}

// Written only when text is about to follow, so a chapter with nothing to pack leaves neither a
// tag nor an entry in batchCids_.
void TDocCheckState::AppendCidTag()
{
    if (!needCidTag_)
        return;
    const std::string cid = std::to_string(currentCid_);
    batchText_ += CidTagLine(cid);
    if (std::find(batchCids_.begin(), batchCids_.end(), cid) == batchCids_.end())
        batchCids_.push_back(cid);
    needCidTag_ = false;
}

std::string TDocCheckState::ChapterListText() const
{
    std::string list;
    for (const std::string& cid : batchCids_) {
        if (!list.empty())
            list += ", ";
        if (const TChapterInfo* info = FindChapterInfo(CidToInt(cid)))
            list += info->No + " " + info->Name;
        else
            list += "#" + cid;
    }
    return list;
}

void TDocCheckState::QueueTask(std::unique_ptr<TLumetraTask> task)
{
    // The pointer stays valid while tasks_ grows: the vector moves its unique_ptrs, not the tasks
    // they own.
    TLumetraTask* raw = task.get();
    tasks_.push_back(std::move(task));
    if (pool_)
        pool_->AddTask(raw);
    LinkTaskToChapters(*raw);
}

void TDocCheckState::FlushBatch()
{
    if (batchText_.empty())
        return;
    auto task = std::make_unique<TLumetraTask>();
    task->DocId = docId_;
    task->Text = BuildTaskText(batchText_);
    task->ChapterIds = batchCids_;
    task->Id = std::to_string(tasks_.size() + 1);
    QueueTask(std::move(task));

    Log("攒够一批内容了，大小: " + std::to_string(batchText_.size()) + " 字节，创建检查任务 #" +
        std::to_string(tasks_.size()) + " 加入AI检查队列 (内容涉及章节: " + ChapterListText() + ")");

    // Cleared only now, because the log line above still reads the chunk's size and chapter list.
    batchText_.clear();
    batchCids_.clear();
    // The next chunk may continue the same chapter and needs its tag again, or its text would
    // belong to no chapter.
    needCidTag_ = true;
}

void TDocCheckState::AppendPiece(const std::string& piece)
{
    // With a limit of 10240, a chunk of 10000 bytes and a piece of 300, the chunk goes out first
    // and the piece opens the next one. The tag line is not counted. A negative limit acts as 0;
    // cast directly, it would become a huge size_t and this test would not flush.
    if (batchText_.size() + piece.size() > static_cast<std::size_t>(std::max(chunkLimit_, 0)))
        FlushBatch();
    AppendCidTag();
    batchText_ += piece;
}

void TDocCheckState::PackTable(ITableText& table)
{
    const int rows = table.RowCount();
    const int cols = table.ColCount();
    const std::string header = "\n" + RowLine(table, 1, cols);
    const std::string rule = RuleLine(cols);
    const auto limit = static_cast<std::size_t>(std::max(chunkLimit_, 0));

    // Header and rule rows may carry a chunk past the limit: a table is never
    // sent without them.
    if (batchText_.size() > limit)
        FlushBatch();
    AppendCidTag();
    batchText_ += header;
    batchText_ += rule;

    for (int k = 2; k <= rows; ++k) {
        const std::string line = RowLine(table, k, cols);
        // Rows are never split: one longer than the limit gets a chunk of its own.
        if (batchText_.size() + line.size() > limit) {
            FlushBatch();
            AppendCidTag();
            batchText_ += header;
            batchText_ += rule;
        }
        batchText_ += line;
        // Runs at rows 50, 100 and so on; the header is row 1 and counts.
        if (k % kRowsPerCollect == 0) {
            view_->ProcessMessages();
            if (pool_)
                pool_->CollectDone();
            RetryTooLongTasks();
        }
    }
    batchText_.push_back('\n');
}

void TDocCheckState::ExtractChapterContent(const std::string& label, IChapterText& chapter)
{
    view_->ShowChapterStatus(label, 0, 0);
    const int count = chapter.ParagraphCount();
    int i = 1;
    while (i <= count) {
        view_->ShowChapterStatus(label, i, count);
        if (i % kParagraphsPerMessagePass == 0)
            view_->ProcessMessages();

        TParagraphRead para = chapter.ReadParagraph(i);
        if (!para.InTable || !para.Table) {
            std::string text = StripParagraphControls(para.Text);
            text.push_back('\n');
            if (text.size() <= static_cast<std::size_t>(std::max(chunkLimit_, 0))) {
                AppendPiece(text);
            } else {
                for (const std::string& piece : SplitTextByBytes(text, chunkLimit_))
                    AppendPiece(piece);
            }
            ++i;
            continue;
        }

        // A table already sent is still stepped over as a whole. From paragraph 5, a NextIndex of
        // 9 continues at 9, 0 continues at 6, and ParagraphCount() + 1 ends the loop.
        if (!para.TableSentBefore)
            PackTable(*para.Table);
        // A table always consumes at least the paragraph that led to it,
        // and never more than its own paragraphs.
        i = std::max(para.NextIndex, i + 1);
    }
}

} // namespace zantoro
