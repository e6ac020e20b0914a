#include "platform/automation/AutomationError.h"
#include "platform/wordproc/WordObjects.h"

namespace zantoro::wordproc {

using automation::Arg;
using automation::AutomationError;

namespace {

class CountObject : public Object {
public:
    CountObject(const char* name, int count) : name_(name), count_(count) {}
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        if (Is(member, "Count"))
            return count_;
        ThrowUnknown(name_, member);
    }

private:
    const char* name_;
    int count_;
};

class ColumnObject : public Object {
public:
    explicit ColumnObject(double width) : width_(width) {}
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        if (Is(member, "Width"))
            return width_;
        ThrowUnknown("Column", member);
    }

private:
    double width_;
};

class CellObject : public Object {
public:
    CellObject(AppPtr app, DocPtr doc, std::int64_t start, std::int64_t end, double width)
        : app_(std::move(app)), doc_(std::move(doc)), start_(start), end_(end), width_(width)
    {
    }
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        doc_->CheckOpen();
        if (Is(member, "Range"))
            return MakeRange(app_, doc_, start_, end_);
        if (Is(member, "Width"))
            return width_;
        ThrowUnknown("Cell", member);
    }

private:
    AppPtr app_;
    DocPtr doc_;
    std::int64_t start_, end_;
    double width_;
};

// The tables of a Tables collection, by index into the story's tables.
Variant MakeTableList(const AppPtr& app, const DocPtr& doc, std::vector<int> tables);

// One table. Rows.Count is the number of rows, Columns.Count the number of
// grid columns (w:tblGrid as the word processor repairs it: as many as the
// widest row needs) and Columns(c).Width a grid column's width in points.
// Cell(r, c) is the c-th cell of row r as the row lists them (w:tc), after
// an empty cell for each grid column that w:gridBefore skips and before one
// for each that w:gridAfter or a short row leaves out: a cell spanning
// several grid columns (w:gridSpan) is one cell; a continuation of a
// vertical merge (w:vMerge without "restart") still takes its index in the
// row but has no cell of its own, so asking for it fails, as does an index
// beyond the row's cells. The text of the whole table is one
// pass over its story: each cell's text ends with 13 and 7, each row adds one
// more 13 and 7; a continuation cell stands in it as the empty cell it holds,
// and a nested table's text sits inside its cell with its own marks.
// Tables lists the tables one level inside the table's cells.
class TableObject : public Object {
public:
    TableObject(AppPtr app, DocPtr doc, int table) : app_(std::move(app)), doc_(std::move(doc)), table_(table) {}
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        doc_->CheckOpen();
        const auto& story = doc_->story();
        if (table_ >= static_cast<int>(story.tables.size()))
            throw AutomationError("表格已不存在");
        const auto& t = story.tables[static_cast<std::size_t>(table_)];
        if (Is(member, "Rows"))
            return Variant(std::make_shared<CountObject>("Rows", static_cast<int>(t.rows.size())));
        if (Is(member, "Columns")) {
            const int count = static_cast<int>(t.gridPoints.size());
            if (args.empty() || Arg(args, 0).IsOmitted())
                return Variant(std::make_shared<CountObject>("Columns", count));
            const int c = ToIndex(Arg(args, 0));
            if (c < 1 || c > count)
                ThrowNoSuchMember();
            return Variant(std::make_shared<ColumnObject>(t.gridPoints[static_cast<std::size_t>(c - 1)]));
        }
        if (Is(member, "Cell")) {
            const int r = ToIndex(Arg(args, 0));
            const int c = ToIndex(Arg(args, 1));
            if (r < 1 || r > static_cast<int>(t.rows.size()))
                ThrowNoSuchMember();
            const auto& row = t.rows[static_cast<std::size_t>(r - 1)];
            if (c < 1 || c > static_cast<int>(row.cells.size()))
                ThrowNoSuchMember();
            const auto& cell = row.cells[static_cast<std::size_t>(c - 1)];
            if (cell.continued)
                ThrowNoSuchMember();
            return Variant(std::make_shared<CellObject>(app_, doc_, doc_->Paragraph(cell.firstParagraph).start,
                                                        doc_->Paragraph(cell.lastParagraph).end(), cell.widthPoints));
        }
        if (Is(member, "Range"))
            return MakeRange(app_, doc_, story.TableStart(table_), story.TableEnd(table_));
        if (Is(member, "Tables"))
            return MakeTableList(app_, doc_, NestedTables(story));
        ThrowUnknown("Table", member);
    }

private:
    std::vector<int> NestedTables(const Story& story) const
    {
        const auto& t = story.tables[static_cast<std::size_t>(table_)];
        std::vector<int> nested;
        for (int k = table_ + 1; k < static_cast<int>(story.tables.size()); ++k) {
            const auto& inner = story.tables[static_cast<std::size_t>(k)];
            if (inner.firstParagraph > t.lastParagraph)
                break;
            if (inner.depth == t.depth + 1)
                nested.push_back(k);
        }
        return nested;
    }

    AppPtr app_;
    DocPtr doc_;
    int table_;
};

class TablesObject : public Object {
public:
    TablesObject(AppPtr app, DocPtr doc, std::vector<int> tables)
        : app_(std::move(app)), doc_(std::move(doc)), tables_(std::move(tables))
    {
    }
    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override
    {
        doc_->CheckOpen();
        if (Is(member, "Count"))
            return static_cast<int>(tables_.size());
        if (Is(member, "Item")) {
            const int i = ToIndex(Arg(args, 0));
            if (i < 1 || i > static_cast<int>(tables_.size()))
                ThrowNoSuchMember();
            return Variant(std::make_shared<TableObject>(app_, doc_, tables_[static_cast<std::size_t>(i - 1)]));
        }
        ThrowUnknown("Tables", member);
    }

private:
    AppPtr app_;
    DocPtr doc_;
    std::vector<int> tables_;
};

Variant MakeTableList(const AppPtr& app, const DocPtr& doc, std::vector<int> tables)
{
    return Variant(std::make_shared<TablesObject>(app, doc, std::move(tables)));
}

} // namespace

Variant MakeTables(const AppPtr& app, const DocPtr& doc, std::int64_t start, std::int64_t end)
{
    const auto [first, last] = doc->TopTablesIn(start, end);
    const auto& tops = doc->story().topTables;
    return Variant(
        std::make_shared<TablesObject>(app, doc, std::vector<int>(tops.begin() + first, tops.begin() + last)));
}

// The real cells (not vertical-merge continuations) that overlap the range:
// those of the body's tables, or, for a range inside a nested table (its own
// range, say), those of the innermost table that holds the whole range.
Variant MakeCells(const DocPtr& doc, std::int64_t start, std::int64_t end)
{
    const auto [first, last] = doc->TopTablesIn(start, end);
    const auto& story = doc->story();
    std::vector<int> tables(story.topTables.begin() + first, story.topTables.begin() + last);
    if (end > start && tables.size() == 1) {
        // Nested tables follow their outer table in the story's list, up to
        // its last paragraph.
        const int top = tables.front();
        int inner = top;
        for (int k = top + 1;
             k < static_cast<int>(story.tables.size()) && story.tables[static_cast<std::size_t>(k)].firstParagraph <=
                                                              story.tables[static_cast<std::size_t>(top)].lastParagraph;
             ++k)
            if (story.TableStart(k) <= start && end <= story.TableEnd(k))
                inner = k;
        tables.front() = inner;
    }
    int count = 0;
    for (const int k : tables) {
        const auto& t = story.tables[static_cast<std::size_t>(k)];
        for (const auto& row : t.rows)
            for (const auto& cell : row.cells) {
                const auto cs = doc->Paragraph(cell.firstParagraph).start;
                const auto ce = doc->Paragraph(cell.lastParagraph).end();
                const bool overlaps = end <= start ? (cs <= start && start < ce) : (cs < end && ce > start);
                if (!cell.continued && overlaps)
                    ++count;
            }
    }
    return Variant(std::make_shared<CountObject>("Cells", count));
}

} // namespace zantoro::wordproc
