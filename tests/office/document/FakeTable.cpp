/*
 * Builds a fake word-processor table from a plain description of its cells. Each query makes a new
 * object from a copy of that description, so values written to a returned row, cell or range are
 * gone at the next query. Failure flags act when the affected property is read, which lets a test
 * break a single step of the reader.
 */
#include "FakeTable.h"

namespace zantoro::test {

std::string BuildTableText(const FakeTableSpec& spec)
{
    std::string text;
    for (const auto& row : spec.cells) {
        // A hole adds an empty cell, so a row of "a" and a hole gives "a" and three end marks: two
        // for the cells and one for the row.
        for (const auto& cell : row)
            text += (cell.hole ? std::string() : cell.text) + "\r\a";
        text += "\r\a";
    }
    return text;
}

FakePtr MakeFakeTable(const FakeTableSpec& spec, const std::shared_ptr<CallLog>& log)
{
    auto table = MakeFake("Table", log);
    // The handlers hold their own copies of the description and the log pointer, so the caller's
    // description may change or go away afterwards.
    table->On("Rows", [spec, log](InvokeKind, const Args&) {
        auto rows = MakeFake("Rows", log);
        if (spec.failRowsCount)
            rows->Fail("Count", "表格行数不可读");
        else
            rows->Prop("Count", spec.rows);
        return Variant(rows);
    });
    table->On("Columns", [spec, log](InvokeKind, const Args& a) -> Variant {
        if (a.empty()) {
            auto cols = MakeFake("Columns", log);
            cols->Prop("Count", spec.cols);
            return Variant(cols);
        }
        const int c = a[0].ToInt32();
        // Indexes start at 1 and the limit is the list of widths, not spec.cols: with two widths
        // Columns(3) fails even if the table claims three columns.
        if (c < 1 || c > static_cast<int>(spec.columnWidths.size()))
            throw automation::AutomationError("无法访问此集合中单独的列，因为表格中有混合单元格宽度。");
        auto col = MakeFake("Column", log);
        col->Prop("Width", spec.columnWidths[c - 1]);
        return Variant(col);
    });
    table->On("Cell", [spec, log](InvokeKind, const Args& a) -> Variant {
        const int r = automation::Arg(a, 0).ToInt32();
        const int c = automation::Arg(a, 1).ToInt32();
        // The row is checked first because the later conditions index into it. Rows may have
        // different lengths, so the column limit is taken from the row itself.
        if (r < 1 || r > static_cast<int>(spec.cells.size()) || c < 1 ||
            c > static_cast<int>(spec.cells[r - 1].size()) || spec.cells[r - 1][c - 1].hole)
            throw automation::AutomationError("集合所要求的成员不存在。");
        const FakeCell& cell = spec.cells[r - 1][c - 1];
        auto obj = MakeFake("Cell", log);
        // The cell itself can still be fetched and its text read; just its width fails.
        if (cell.failWidth)
            obj->Fail("Width", "宽度不可读");
        else
            obj->Prop("Width", cell.width);
        auto range = MakeFake("CellRange", log);
        range->Prop("Text", cell.text + "\r\a");
        obj->Prop("Range", Variant(range));
        return Variant(obj);
    });
    table->On("Range", [spec, log](InvokeKind, const Args&) {
        auto range = MakeFake("TableRange", log);
        // The failure flag goes first, then a text given by the test, then the text built from the
        // cells.
        if (spec.failWholeText)
            range->Fail("Text", "文本不可读");
        else
            range->Prop("Text", spec.wholeText ? *spec.wholeText : BuildTableText(spec));
        range->On("Cells", [spec, log](InvokeKind, const Args&) {
            auto cells = MakeFake("Cells", log);
            int n = 0;
            // Holes are not counted: a full row of two and a row with one hole give 3. A count set
            // in the description replaces this number, so it can contradict the cells.
            for (const auto& row : spec.cells)
                for (const auto& cell : row)
                    n += !cell.hole;
            if (spec.failCellsCount)
                cells->Fail("Count", "单元格数不可读");
            else
                cells->Prop("Count", spec.cellsCount ? *spec.cellsCount : n);
            return Variant(cells);
        });
        return Variant(range);
    });
    return table;
}

} // namespace zantoro::test
