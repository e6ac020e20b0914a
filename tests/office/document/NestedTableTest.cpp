// Tables inside table cells, read through the built-in word processor the
// way the check reads them: every grid position of the outer table gets its
// own cell's text, nested cells included in reading order.
#include "office/Document.h"
#include "office/Table.h"
#include "office/WordApp.h"
#include "support/support_NestedTables.h"
#include "support/support_TempDir.h"

#include "platform/wordproc/WordProcessor.h"

#include <gtest/gtest.h>

using namespace zantoro;
using namespace zantoro::test;

namespace {

// Runs once per nested table case. The word processor is registered once for the suite, before the
// first fixture and its TWordApp are constructed.
class NestedTableRead : public ::testing::TestWithParam<NestedTableCase> {
protected:
    static void SetUpTestSuite() { wordproc::RegisterWordProcessor(); }

    TempDir dir;
    // Declared after dir, so it is destroyed first, while the directory object still exists.
    TWordApp app;
};

TEST_P(NestedTableRead, EveryGridPositionReadsItsOwnCell)
{
    const NestedTableCase& c = GetParam();
    DocxBuilder b;
    b.AddParagraph("表前");
    b.AddTable(c.table);
    b.AddParagraph("表后");
    const std::string path = dir.file("nested.docx");
    b.Save(path);
    auto doc = app.OpenDocumentReadOnly(path);

    automation::Variant content;
    // The tables are reached through a range over the whole document, so the count below covers
    // everything between the two surrounding paragraphs.
    doc->GetRange(0, doc->GetContentEnd())->GetComRange(content);
    const automation::Variant tables = content.Get("Tables");
    ASSERT_EQ(tables.Get("Count").ToInt32(), 1) << "a nested table belongs to its outer table";
    TTable table(tables.Call("Item", {1}));
    const int rows = static_cast<int>(c.grid.size());
    // The first row gives the width, so each case needs at least one row and rows of equal length.
    const int cols = static_cast<int>(c.grid[0].size());
    ASSERT_EQ(table.GetRowCount(), rows);
    ASSERT_EQ(table.GetColCount(), cols);
    // Cells are numbered from 1 and the collected grid from 0. Comparing complete grids makes a
    // failure show which text landed in which position.
    std::vector<std::vector<std::string>> read(static_cast<std::size_t>(rows));
    for (int r = 1; r <= rows; ++r)
        for (int col = 1; col <= cols; ++col)
            read[static_cast<std::size_t>(r - 1)].push_back(table.GetCellValue(r, col));
    EXPECT_EQ(read, c.grid);
    doc->Close();
}

INSTANTIATE_TEST_SUITE_P(Cases, NestedTableRead, ::testing::ValuesIn(NestedTableCases()),
                         [](const auto& p) { return p.param.name; });

} // namespace
