/*
 * Fakes that let workflow code run without a word processor, a task pool or a window. FakeChapter
 * lays paragraphs and tables out as one run of paragraph indexes, and ReadParagraph answers an
 * index with text or with a FakeTableText and the index to go on from. FakeSink and RecordingView
 * keep what they are called with, for a test to compare afterwards. The sink stores bare pointers,
 * so the tasks must be owned elsewhere and outlive it.
 */
#pragma once

#include "ai/LumetraTask.h"
#include "app/workflow/ChapterText.h"
#include "app/workflow/TaskSink.h"
#include "app/workflow/WorkflowView.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zantoro::test {

// A table as rows of cell texts; row 0 is the header row.
struct FakeTable {
    std::vector<std::vector<std::string>> rows;
};

// Refers to the table without copying it, so the FakeTable must live longer than this object.
class FakeTableText : public ITableText {
public:
    explicit FakeTableText(const FakeTable& t) : t_(t) {}
    int RowCount() override { return static_cast<int>(t_.rows.size()); }
    // The header row sets the width. Other rows must be at least as long, because CellValue reads
    // them unchecked.
    int ColCount() override { return t_.rows.empty() ? 0 : static_cast<int>(t_.rows[0].size()); }
    std::string CellValue(int row, int col) override
    {
        // Rows and columns count from 1, as in a word processor.
        return t_.rows[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(col - 1)];
    }
    // One paragraph per cell plus one row-end paragraph per row, as a word
    // processor's table range holds them.
    int ParagraphCount() { return RowCount() * (ColCount() + 1); }

private:
    const FakeTable& t_;
};

// A chapter's range: plain paragraphs and tables. A table occupies as many
// paragraph indexes as its range holds paragraphs.
class FakeChapter : public IChapterText {
public:
    FakeChapter& Para(std::string text)
    {
        // Table index -1 marks a plain paragraph.
        items_.push_back({std::move(text), -1, 0});
        return *this;
    }
    FakeChapter& Table(FakeTable table)
    {
        // Held by pointer so that the table's address stays the same when tables_ grows; readers
        // handed out earlier still refer to it.
        tables_.push_back(std::make_unique<FakeTable>(std::move(table)));
        const int index = static_cast<int>(tables_.size()) - 1;
        FakeTableText probe(*tables_.back());
        // The first index behind the table. After one paragraph, a 2 x 2 table takes 2 * (2 + 1) =
        // 6 indexes, 2 to 7, and next is 1 + 6 + 1 = 8.
        const int next = static_cast<int>(items_.size()) + probe.ParagraphCount() + 1;
        for (int k = 0; k < probe.ParagraphCount(); ++k)
            items_.push_back({"cell\r\x07", index, next});
        return *this;
    }

    int ParagraphCount() override { return static_cast<int>(items_.size()); }
    TParagraphRead ReadParagraph(int index) override
    {
        // Counts the calls, so a test can tell whether a table was skipped through NextIndex or
        // read index by index.
        ++reads;
        // Indexes count from 1; at() throws for 0 or one past the end.
        const Item& item = items_.at(static_cast<std::size_t>(index - 1));
        TParagraphRead read;
        if (item.table >= 0) {
            read.InTable = true;
            read.Table = std::make_unique<FakeTableText>(*tables_[static_cast<std::size_t>(item.table)]);
            read.NextIndex = item.next;
        } else {
            read.Text = item.text;
        }
        return read;
    }

    int reads = 0;

private:
    struct Item {
        std::string text;
        int table;
        int next = 0; // the first index behind the item's table
    };
    std::vector<Item> items_;
    std::vector<std::unique_ptr<FakeTable>> tables_;
};

// The pool stand-in: records what is queued; CollectDone runs a hook.
class FakeSink : public ITaskSink {
public:
    void AddTask(TLumetraTask* task) override { queued.push_back(task); }
    void CollectDone() override
    {
        ++collects;
        // The hook is optional. It runs after the count went up, so it sees the number of the
        // current call.
        if (onCollect)
            onCollect();
    }
    std::vector<TLumetraTask*> queued;
    int collects = 0;
    std::function<void()> onCollect;
};

class RecordingView : public IWorkflowView {
public:
    struct ChapterRow {
        std::int64_t docId;
        int cid;
        std::string status;
        int issues;
        bool operator==(const ChapterRow&) const = default;
    };
    void ShowChapterStatus(const std::string& label, int index, int count) override
    {
        lastLabel = label;
        ++statusCalls;
    }
    void ProcessMessages() override { ++messagePasses; }
    void UpdateChapterRow(std::int64_t docId, int cid, const std::string& status, int issues) override
    {
        chapterRows.push_back({docId, cid, status, issues});
    }
    void UpdateDocRowCounts(const std::string& path, int checked, int issues) override
    {
        // The path is dropped, so a test with several documents can tell their counts apart only
        // by order.
        docCounts.emplace_back(checked, issues);
    }

    std::string lastLabel;
    int statusCalls = 0;
    int messagePasses = 0;
    std::vector<ChapterRow> chapterRows;
    std::vector<std::pair<int, int>> docCounts;
};

} // namespace zantoro::test
