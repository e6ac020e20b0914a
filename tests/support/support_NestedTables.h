#pragma once

// Tables with tables inside their cells, as documents written by hand hold
// them, with what a reader of the outer table must give for each of its grid
// positions: the outer cell's whole text, nested cells in reading order,
// paragraphs run together.

#include "support/support_DocxBuilder.h"

#include <ostream>
#include <string>
#include <vector>

namespace zantoro::test {

struct NestedTableCase {
    std::string name;
    DocxTable table;
    // The cleaned text of every grid position of the outer table, row by row.
    std::vector<std::vector<std::string>> grid;
    // Every paragraph text in the table, nested ones included, each written once.
    std::vector<std::string> texts;
};

// A 3 × 2 table with a 2 × 2 table in cell (2,2); the same with a third
// table inside the nested one; a merged header row over a nested table,
// whose cell marks add up to those of a table without nesting; a nested
// table beside a cell merged down.
std::vector<NestedTableCase> NestedTableCases();

inline void PrintTo(const NestedTableCase& c, std::ostream* os)
{
    *os << c.name;
}

} // namespace zantoro::test
