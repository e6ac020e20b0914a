#pragma once

#include "FakeAutomation.h"

#include <optional>
#include <string>
#include <vector>

namespace zantoro::test {

// One cell index of a row: a real cell, or a hole that a merge covers (Cell
// fails for it, but it still uses up its index and stands in the whole text
// as an empty cell).
struct FakeCell {
    std::string text;
    double width = 100;
    bool hole = false;
    bool failWidth = false;
};

inline FakeCell Hole()
{
    FakeCell c;
    c.hole = true;
    return c;
}

struct FakeTableSpec {
    int rows = 0;
    int cols = 0;
    std::vector<std::vector<FakeCell>> cells; // per row, by cell index
    // Columns(c).Width; a column without an entry fails.
    std::vector<double> columnWidths;
    // Defaults: the text built from the cells, the number of real cells.
    std::optional<std::string> wholeText;
    std::optional<int> cellsCount;
    bool failWholeText = false;
    bool failCellsCount = false;
    bool failRowsCount = false;
};

// A word-processor table object answering Rows, Columns, Cell, Range the way
// the table reader relies on: each cell's text ends with 13, 7 and each row
// adds one more pair; Cell(r, c) of a hole or outside the grid fails.
FakePtr MakeFakeTable(const FakeTableSpec& spec, const std::shared_ptr<CallLog>& log);

// The whole text of a table built from its cells.
std::string BuildTableText(const FakeTableSpec& spec);

} // namespace zantoro::test
