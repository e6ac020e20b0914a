#include "WordTestUtil.h"
#include "support/support_NestedTables.h"

namespace zantoro::wordproc::testing {
namespace {

using automation::AutomationError;
using test::DocxCell;
using test::DocxRow;
using test::DocxTable;
using test::DocxVMerge;

Variant FirstTable(const Variant& doc)
{
    return doc.Get("Content").Get("Tables").Get("Item", {1});
}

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
    EXPECT_DOUBLE_EQ(t.Get("Columns", {2}).Get("Width").ToDouble(), 150.0);
    EXPECT_EQ(t.Get("Range").Get("Cells").Get("Count").ToInt32(), 4);
    EXPECT_EQ(t.Get("Range").Get("Text").ToString(), "a\r\ab\r\a\r\ac\r\ad\r\a\r\a");
    EXPECT_EQ(t.Call("Cell", {2, 1}).Get("Range").Get("Text").ToString(), "c\r\a");
    EXPECT_DOUBLE_EQ(t.Call("Cell", {1, 1}).Get("Width").ToDouble(), 100.0);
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
    c.paragraphs.resize(2);
    c.paragraphs[0].text = "x";
    c.paragraphs[1].text = "y";
    t.rows.push_back(DocxRow{{c}});
    b.AddTable(t);
    auto table = FirstTable(Build(b));
    EXPECT_EQ(table.Call("Cell", {1, 1}).Get("Range").Get("Text").ToString(), "x\ry\r\a");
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
    t.rows[0].cells[0].widthTwips = 4000;
    b.AddTable(t);
    auto table = FirstTable(Build(b));

    EXPECT_EQ(table.Get("Rows").Get("Count").ToInt32(), 3);
    EXPECT_EQ(table.Get("Columns").Get("Count").ToInt32(), 3);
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

TEST_F(WordTest, RaggedRowsHaveFewerCells)
{
    DocxBuilder b;
    DocxTable t;
    t.gridTwips = {1000, 1000, 1000};
    t.rows.push_back(DocxRow{{Cell("a"), Cell("b"), Cell("c")}});
    DocxRow before{{Cell("x"), Cell("y")}};
    before.gridBefore = 1;
    t.rows.push_back(before);
    DocxRow after{{Cell("z")}};
    after.gridAfter = 2;
    t.rows.push_back(after);
    b.AddTable(t);
    auto table = FirstTable(Build(b));
    EXPECT_EQ(table.Get("Columns").Get("Count").ToInt32(), 3);
    EXPECT_EQ(table.Get("Range").Get("Cells").Get("Count").ToInt32(), 6);
    EXPECT_EQ(table.Call("Cell", {2, 1}).Get("Range").Get("Text").ToString(), "x\r\a");
    EXPECT_DOUBLE_EQ(table.Call("Cell", {2, 1}).Get("Width").ToDouble(), 50.0) << "grid column 2's width";
    EXPECT_THROW(table.Call("Cell", {2, 3}), AutomationError);
    EXPECT_THROW(table.Call("Cell", {3, 2}), AutomationError);
    EXPECT_EQ(table.Get("Range").Get("Text").ToString(), "a\r\ab\r\ac\r\a\r\ax\r\ay\r\a\r\az\r\a\r\a");
}

TEST_F(WordTest, NestedTableBelongsToItsOuterTable)
{
    DocxBuilder b;
    b.AddParagraph("前");
    DocxTable outer;
    outer.gridTwips = {3000, 3000};
    DocxCell host;
    host.tables.push_back(DocxTable::Grid({1000}, {{"内"}}));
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
    auto table = inner.Get("Tables").Get("Item", {1});
    EXPECT_EQ(table.Get("Range").Get("Start").ToInt64(), 2);
    const int count = table.Get("Range").Get("Paragraphs").Get("Count").ToInt32();
    EXPECT_EQ(count, 5);
    EXPECT_EQ(ParagraphText(ps.Get("Item", {2 + count})), "后\r");
    EXPECT_EQ(table.Get("Range").Get("Cells").Get("Count").ToInt32(), 2);
    EXPECT_EQ(table.Call("Cell", {1, 1}).Get("Range").Get("Text").ToString(), "内\r\a\r\a外\r\a");
}

// Two levels of nesting: the outer table answers as Word's does, its text
// with every inner mark and its cell count with its own cells only; each
// table lists the tables one level inside it.
TEST_F(WordTest, TwoLevelsOfNestingAnswerLikeWord)
{
    DocxBuilder b;
    b.AddTable(test::NestedTableCases()[1].table);
    auto outer = FirstTable(Build(b));
    EXPECT_EQ(outer.Get("Range").Get("Cells").Get("Count").ToInt32(), 6);
    EXPECT_EQ(outer.Get("Range").Get("Text").ToString(),
              "项目\r\a说明\r\a\r\a数据采集\r\a阶段\r\a状态\r\a\r\a一期\r\a子项\r\a子状态\r\a\r\a已完成\r\a\r\a"
              "详见附录A。\r\a\r\a数据共享\r\a按需共享，分级授权\r\a\r\a");
    auto nested = outer.Get("Tables");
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
