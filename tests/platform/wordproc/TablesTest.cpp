/*
 * Checks the table object model against documents whose grids are plain, merged, incomplete or
 * nested. Each test builds a DocxTable, opens it through the fixture and reads rows, columns,
 * cells, widths and text by automation calls. The fixtures give widths in twips while the object
 * model answers in points, 20 twips to the point. In the text, each cell ends with \r\a and each
 * row adds one more \r\a, so the expected strings show the cell structure as well as the content.
 */
#include "WordTestUtil.h"
#include "support/support_NestedTables.h"

namespace zantoro::wordproc::testing {
namespace {

using automation::AutomationError;
using test::DocxCell;
using test::DocxRow;
using test::DocxTable;
using test::DocxVMerge;

// Item counts from 1 and lists only top-level tables here, so a nested table is reached through
// its outer table's own Tables collection.
Variant FirstTable(const Variant& doc)
{
    return doc.Get("Content").Get("Tables").Get("Item", {1});
}

// span is the number of grid columns the cell covers. For a vertical merge, the top cell carries
// Restart and the cells below it carry Continue.
DocxCell Cell(std::string text, int span = 1, DocxVMerge vm = DocxVMerge::None)
{
    auto c = DocxCell::Text(std::move(text));
    c.gridSpan = span;
    c.vMerge = vm;
    return c;
}

TEST_F(WordTest, PlainTableCountsTextAndWidths)
{
    DocxBuilder b;
    b.AddTable(DocxTable::Grid({2000, 3000}, {{"a", "b"}, {"c", "d"}}));
    auto t = FirstTable(Build(b));
    EXPECT_EQ(t.Get("Rows").Get("Count").ToInt32(), 2);
    EXPECT_EQ(t.Get("Columns").Get("Count").ToInt32(), 2);
    // 3000 twips / 20 = 150 points.
    EXPECT_DOUBLE_EQ(t.Get("Columns", {2}).Get("Width").ToDouble(), 150.0);
    EXPECT_EQ(t.Get("Range").Get("Cells").Get("Count").ToInt32(), 4);
    // Four cell marks and two row-end marks: the doubled \r\a after b and after d closes a row.
    EXPECT_EQ(t.Get("Range").Get("Text").ToString(), "a\r\ab\r\a\r\ac\r\ad\r\a\r\a");
    EXPECT_EQ(t.Call("Cell", {2, 1}).Get("Range").Get("Text").ToString(), "c\r\a");
    EXPECT_DOUBLE_EQ(t.Call("Cell", {1, 1}).Get("Width").ToDouble(), 100.0);
    // Row and column both count from 1, so 0 is out of range just as column 3 and row 3 are in a
    // table of two by two.
    EXPECT_THROW(t.Call("Cell", {0, 1}), AutomationError);
    EXPECT_THROW(t.Call("Cell", {1, 3}), AutomationError);
    EXPECT_THROW(t.Call("Cell", {3, 1}), AutomationError);
}

TEST_F(WordTest, CellWithTwoParagraphsEndsWithOneCellMark)
{
    DocxBuilder b;
    DocxTable t;
    t.gridTwips = {2000};
    DocxCell c;
    // The paragraphs are set up directly because the Cell helper takes one text only. The first
    // paragraph ends in a plain \r, and only the last one carries the cell mark.
    c.paragraphs.resize(2);
    c.paragraphs[0].text = "x";
    c.paragraphs[1].text = "y";
    t.rows.push_back(DocxRow{{c}});
    b.AddTable(t);
    auto table = FirstTable(Build(b));
    EXPECT_EQ(table.Call("Cell", {1, 1}).Get("Range").Get("Text").ToString(), "x\ry\r\a");
    // The paragraphs are x, y and the row end, which counts as a paragraph of its own.
    EXPECT_EQ(table.Get("Range").Get("Paragraphs").Get("Count").ToInt32(), 3);
}

// A header cell over two columns, then a cell merged down over two rows.
TEST_F(WordTest, MergedCellsRaiseAndStillUseTheirIndex)
{
    DocxBuilder b;
    DocxTable t;
    t.gridTwips = {2000, 2000, 2000};
    t.rows.push_back(DocxRow{{Cell("头", 2), Cell("右")}});
    t.rows.push_back(DocxRow{{Cell("左", 1, DocxVMerge::Restart), Cell("m"), Cell("n")}});
    t.rows.push_back(DocxRow{{Cell("", 1, DocxVMerge::Continue), Cell("p"), Cell("q")}});
    // The wide cell covers two columns of 2000 twips, so its own width is 4000 twips, read back as
    // 200 points.
    t.rows[0].cells[0].widthTwips = 4000;
    b.AddTable(t);
    auto table = FirstTable(Build(b));

    EXPECT_EQ(table.Get("Rows").Get("Count").ToInt32(), 3);
    EXPECT_EQ(table.Get("Columns").Get("Count").ToInt32(), 3);
    // 2 + 3 + 2 = 7. The continuation cell in row 3 is left out of the count although it keeps its
    // mark in the text and its index in the row.
    EXPECT_EQ(table.Get("Range").Get("Cells").Get("Count").ToInt32(), 7);
    // Row 1 has two cells: the wide one is cell 1, "右" is cell 2.
    EXPECT_DOUBLE_EQ(table.Call("Cell", {1, 1}).Get("Width").ToDouble(), 200.0);
    EXPECT_EQ(table.Call("Cell", {1, 2}).Get("Range").Get("Text").ToString(), "右\r\a");
    EXPECT_THROW(table.Call("Cell", {1, 3}), AutomationError);
    // Row 3's continuation takes index 1 and has no cell; "p" is cell 2.
    EXPECT_THROW(table.Call("Cell", {3, 1}), AutomationError);
    EXPECT_EQ(table.Call("Cell", {3, 2}).Get("Range").Get("Text").ToString(), "p\r\a");
    EXPECT_DOUBLE_EQ(table.Call("Cell", {3, 2}).Get("Width").ToDouble(), 100.0);
    // The continuation stands in the text as an empty cell.
    EXPECT_EQ(table.Get("Range").Get("Text").ToString(), "头\r\a右\r\a\r\a左\r\am\r\an\r\a\r\a\r\ap\r\aq\r\a\r\a");
}

// Grids as the word processor repairs them on open: as many columns as the
// widest row needs, and an empty cell of its own at every grid position a
// row does not cover, so each cell's text stands at its own grid column.
TEST_F(WordTest, RepairedGridsPutEveryCellAtItsOwnColumn)
{
    // Builds a row of plain cells. before and after are the numbers of grid columns the row skips
    // at its start and end, which the opened table must fill with empty cells.
    auto row = [](std::vector<std::string> texts, int before = 0, int after = 0) {
        DocxRow r;
        for (auto& t : texts)
            r.cells.push_back(Cell(std::move(t)));
        r.gridBefore = before;
        r.gridAfter = after;
        return r;
    };
    struct Case {
        const char* name;
        std::vector<int> grid;
        std::vector<DocxRow> rows;
        int columns;
        const char* text; // '|' for each end-of-cell mark, '#' for each row end
        // Expected widths in points, one for each column: 1000 twips give 50. Without any grid the
        // columns come out at 72, and where the grid names only one column of 2000 twips the two
        // missing ones take 100 as well.
        std::vector<double> widths;
    } cases[] = {
        {"gridBefore and gridAfter",
         {1000, 1000, 1000},
         {row({"a", "b", "c"}), row({"x", "y"}, 1), row({"z"}, 0, 2)},
         3,
         "a|b|c|#|x|y|#z|||#",
         {50, 50, 50}},
        {"no w:tblGrid", {}, {row({"a", "b"}), row({"c", "d"})}, 2, "a|b|#c|d|#", {72, 72}},
        {"short w:tblGrid", {2000}, {row({"a", "b", "c"}), row({"d"})}, 3, "a|b|c|#d|||#", {100, 100, 100}},
        {"ragged row without gridAfter", {1000, 1000}, {row({"a", "b"}), row({"c"})}, 2, "a|b|#c||#", {50, 50}},
    };
    for (const auto& c : cases) {
        DocxBuilder b;
        DocxTable t;
        t.gridTwips = c.grid;
        t.rows = c.rows;
        b.AddTable(t);
        auto table = FirstTable(Build(b));
        EXPECT_EQ(table.Get("Columns").Get("Count").ToInt32(), c.columns) << c.name;
        const int rows = static_cast<int>(c.rows.size());
        // The filled-in cells count as real ones. In the first case the fixture writes 3 + 2 + 1 =
        // 6 cells, and the opened table must report 3 * 3 = 9.
        EXPECT_EQ(table.Get("Range").Get("Cells").Get("Count").ToInt32(), rows * c.columns) << c.name;
        std::string expected;
        // Both signs expand to the same two characters. They differ in the table above only so
        // that a reader can tell cell ends from row ends: "c||#" becomes c followed by three
        // marks.
        for (const char* k = c.text; *k; ++k)
            expected += *k == '|' ? std::string("\r\a") : (*k == '#' ? std::string("\r\a") : std::string(1, *k));
        EXPECT_EQ(table.Get("Range").Get("Text").ToString(), expected) << c.name;
        for (int col = 1; col <= c.columns; ++col)
            EXPECT_DOUBLE_EQ(table.Get("Columns", {col}).Get("Width").ToDouble(),
                             c.widths[static_cast<std::size_t>(col - 1)])
                << c.name << " column " << col;
        // Unlike the continuation of a vertical merge, a filled-in position must be reachable by
        // its index, so no pair of row and column may raise.
        for (int r = 1; r <= rows; ++r)
            for (int col = 1; col <= c.columns; ++col)
                EXPECT_NO_THROW(table.Call("Cell", {r, col})) << c.name << " (" << r << "," << col << ")";
    }
}

TEST_F(WordTest, CellsBeyondAShortGridTakeTheirOwnWidth)
{
    DocxBuilder b;
    DocxTable t;
    t.gridTwips = {2000};
    t.rows.push_back(DocxRow{{Cell("a"), Cell("b")}});
    // Only the second cell has a width, and it lies outside the one-column grid, so column 2 must
    // take 3000 / 20 = 150 points from the cell instead of repeating the first column's 100.
    t.rows[0].cells[1].widthTwips = 3000;
    b.AddTable(t);
    auto table = FirstTable(Build(b));
    ASSERT_EQ(table.Get("Columns").Get("Count").ToInt32(), 2);
    EXPECT_DOUBLE_EQ(table.Get("Columns", {2}).Get("Width").ToDouble(), 150.0);
    EXPECT_EQ(table.Call("Cell", {1, 2}).Get("Range").Get("Text").ToString(), "b\r\a");
}

TEST_F(WordTest, NestedTableBelongsToItsOuterTable)
{
    DocxBuilder b;
    b.AddParagraph("前");
    DocxTable outer;
    outer.gridTwips = {3000, 3000};
    DocxCell host;
    host.tables.push_back(DocxTable::Grid({1000}, {{"内"}}));
    // The host cell holds a table and one paragraph. In the text, the nested table comes before
    // that paragraph.
    host.paragraphs.resize(1);
    host.paragraphs[0].text = "外";
    outer.rows.push_back(DocxRow{{host, Cell("旁")}});
    b.AddTable(outer);
    b.AddParagraph("后");
    auto doc = Build(b);

    auto content = doc.Get("Content");
    EXPECT_EQ(content.Get("Text").ToString(), "前\r内\r\a\r\a外\r\a旁\r\a\r\a后\r");
    EXPECT_EQ(content.Get("Tables").Get("Count").ToInt32(), 1);
    auto ps = content.Get("Paragraphs");
    // The first paragraph of the outer table is the nested table's cell.
    auto inner = ps.Get("Item", {2}).Get("Range");
    // The range lies inside the nested cell, yet the first table it gives is the outer one, as the
    // start, paragraph count and cell text below confirm.
    auto table = inner.Get("Tables").Get("Item", {1});
    // The paragraph before the table takes positions 0 and 1, its character and its \r.
    EXPECT_EQ(table.Get("Range").Get("Start").ToInt64(), 2);
    const int count = table.Get("Range").Get("Paragraphs").Get("Count").ToInt32();
    // Five paragraphs: the nested cell, the nested row end, the host cell's own text, the
    // neighbour cell and the outer row end. Together with the one paragraph before the table, that
    // puts the text after it at item 2 + 5 = 7.
    EXPECT_EQ(count, 5);
    EXPECT_EQ(ParagraphText(ps.Get("Item", {2 + count})), "后\r");
    // Only the outer table's two cells count, although the text of its range includes the nested
    // cell.
    EXPECT_EQ(table.Get("Range").Get("Cells").Get("Count").ToInt32(), 2);
    EXPECT_EQ(table.Call("Cell", {1, 1}).Get("Range").Get("Text").ToString(), "内\r\a\r\a外\r\a");
}

// Two levels of nesting: the outer table answers as Word's does, its text
// with every inner mark and its cell count with its own cells only; each
// table lists the tables one level inside it.
TEST_F(WordTest, TwoLevelsOfNestingAnswerLikeWord)
{
    DocxBuilder b;
    // The expected values below depend on the shape of this shared case, so changing the case or
    // its position in the list means changing them too.
    b.AddTable(test::NestedTableCases()[1].table);
    auto outer = FirstTable(Build(b));
    // Three outer rows of two cells. The four cells of the middle table and the two of the
    // innermost add marks to the text but nothing to this count.
    EXPECT_EQ(outer.Get("Range").Get("Cells").Get("Count").ToInt32(), 6);
    EXPECT_EQ(outer.Get("Range").Get("Text").ToString(),
              "项目\r\a说明\r\a\r\a数据采集\r\a阶段\r\a状态\r\a\r\a一期\r\a子项\r\a子状态\r\a\r\a已完成\r\a\r\a"
              "详见附录A。\r\a\r\a数据共享\r\a按需共享，分级授权\r\a\r\a");
    auto nested = outer.Get("Tables");
    // These counts are asserted because the next step fetches item 1, which needs a table to be
    // there.
    ASSERT_EQ(nested.Get("Count").ToInt32(), 1);
    auto inner = nested.Get("Item", {1});
    EXPECT_EQ(inner.Get("Rows").Get("Count").ToInt32(), 2);
    EXPECT_EQ(inner.Get("Range").Get("Cells").Get("Count").ToInt32(), 4) << "a nested table's own cells";
    ASSERT_EQ(inner.Get("Tables").Get("Count").ToInt32(), 1);
    auto innermost = inner.Get("Tables").Get("Item", {1});
    EXPECT_EQ(innermost.Call("Cell", {1, 2}).Get("Range").Get("Text").ToString(), "子状态\r\a");
    EXPECT_EQ(innermost.Get("Tables").Get("Count").ToInt32(), 0);
    EXPECT_EQ(innermost.Get("Range").Get("Cells").Get("Count").ToInt32(), 2);
}

} // namespace
} // namespace zantoro::wordproc::testing
