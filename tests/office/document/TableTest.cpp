/*
 * Feeds TTable fake tables described cell by cell and checks the grid it reads from them, together
 * with the calls it makes on the way. The first read through GetCellValue does the loading, so
 * queries about structure, such as ColSpanAt and IsMasterAt, come after one. A table whose cell
 * count equals rows times columns is split from its whole text. Otherwise covered positions are
 * found from the empty places in that text, or from cell widths when the text does not split into
 * the grid. Several tests assert exact call counts, so a change that returns the right texts with
 * more calls still breaks them.
 */
#include "office/Table.h"
#include "FakeTable.h"
#include "office/StripControlChars.h"
#include "support/support_LogCapture.h"

#include <gtest/gtest.h>

using namespace zantoro;
using namespace zantoro::test;

namespace {

// The default width equals the 100-point columns used throughout, so a test names a width only
// where a cell spans columns or is measured.
FakeCell C(std::string text, double width = 100)
{
    FakeCell c;
    c.text = std::move(text);
    c.width = width;
    return c;
}

// Members are initialised in the order they are declared. The log and the spec must stay above the
// table, because building the fake uses both.
struct TableFixture {
    explicit TableFixture(FakeTableSpec s) : spec(std::move(s)), table(Variant(MakeFakeTable(spec, log))) {}
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    FakeTableSpec spec;
    TTable table;
};

// Three columns of 100 points from a full first row; the second row's first
// cell is 200 points wide and spans two grid columns.
FakeTableSpec HorizontalMerge(double firstWidth = 200)
{
    FakeTableSpec s;
    s.rows = 2;
    s.cols = 3;
    // Row 2 lists two cells for three columns: 200 points fill columns 1 and 2, so the row's
    // second cell lies in grid column 3.
    s.cells = {{C("H1"), C("H2"), C("H3")}, {C("合并", firstWidth), C("尾")}};
    return s;
}

// Two columns; column 1 merged over rows 1 and 2.
FakeTableSpec VerticalMerge(std::string lastText = "d")
{
    FakeTableSpec s;
    s.rows = 2;
    s.cols = 2;
    // The hole is a position with no cell to ask for, the lower half of the merge. An empty
    // lastText makes the real cell beside it look just like the hole in the split text.
    s.cells = {{C("首列"), C("b")}, {Hole(), C(std::move(lastText))}};
    return s;
}

} // namespace

// Control bytes vanish without leaving a space, so "a\tb\vc" becomes "abc". The exception is 0x1e,
// which turns into the non-breaking hyphen U+2011. Only ASCII blanks are trimmed at the ends; the
// ideographic space stays.
TEST(StripControlChars, DropsControlBytesAndTrims)
{
    // The literal with \x1e is broken in two before 2025 because a hex escape takes in every hex
    // digit that follows it.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\r\a", "a"},
        {"x\ry\r\a", "xy"},
        {" \t\r\a\x7f ", ""},
        {"  中文 \r\a", "中文"},
        {"\xe3\x80\x80全角\xe3\x80\x80", "\xe3\x80\x80全角\xe3\x80\x80"},
        {"a\tb\vc", "abc"},
        {"", ""},
        {"2024\x1e"
         "2025年\r\a",
         "2024\u20112025年"},
        {" \x1e\r\a", "\u2011"},
        {"自动\x1f"
         "断行",
         "自动断行"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(StripControlChars(c.in), c.out) << c.in;
}

// A space counts as visible here although StripControlChars trims it away, so the two tests for
// emptiness cannot stand in for each other.
TEST(TableText, VisibleTextAndMarks)
{
    EXPECT_TRUE(TTable::HasVisibleText(" "));
    EXPECT_TRUE(TTable::HasVisibleText("中"));
    EXPECT_FALSE(TTable::HasVisibleText("\r\x7f\t"));
    EXPECT_FALSE(TTable::HasVisibleText(""));
    // Each "\r\a" counts once, and the one that ends the row counts too: after a, after b and
    // after the row make 3.
    EXPECT_EQ(TTable::CountCellMarks("a\r\ab\r\a\r\a"), 3);
}

TEST(Table, PlainTableIsReadWithFourCallsAndSplitAtCellMarks)
{
    FakeTableSpec s;
    s.rows = 2;
    s.cols = 2;
    s.cells = {{C("a"), C("b")}, {C("c"), C("d")}};
    // Each cell ends in "\r\a" and each row adds one more, so a full grid has rows x (columns + 1)
    // marks, here 2 x 3 = 6.
    ASSERT_EQ(BuildTableText(s), "a\r\ab\r\a\r\ac\r\ad\r\a\r\a");
    TableFixture f(s);

    EXPECT_EQ(f.table.GetCellValue(2, 1), "c");
    EXPECT_EQ(f.table.GetCellValue(1, 1), "a");
    EXPECT_EQ(f.table.GetCellValue(1, 2), "b");
    EXPECT_EQ(f.table.GetCellValue(2, 2), "d");
    EXPECT_EQ(f.table.GetRowCount(), 2);
    EXPECT_EQ(f.table.GetColCount(), 2);
    // Nine steps lead to four values: row count, column count, cell count and whole text. The
    // trace is taken after six queries, so it also shows that the later ones are answered from
    // what the first one loaded.
    EXPECT_EQ(f.log->Trace(),
              (std::vector<std::string>{"Table.Rows", "Rows.Count", "Table.Columns", "Columns.Count", "Table.Range",
                                        "TableRange.Cells", "Cells.Count", "Table.Range", "TableRange.Text"}));
    EXPECT_EQ(f.log->Count("Cell"), 0);
    // Four cells fill the 2 x 2 grid, so no merge structure is built.
    EXPECT_FALSE(f.table.IsMergeReady());
}

TEST(Table, CellWithTwoParagraphsAndBlankCells)
{
    FakeTableSpec s;
    s.rows = 1;
    s.cols = 3;
    // A lone "\r" ends a paragraph, not a cell. "x\ry" therefore stays in one position and reads
    // as "xy", with nothing put between the paragraphs.
    s.cells = {{C("x\ry"), C(" \t "), C("\xe3\x80\x80")}};
    TableFixture f(s);
    EXPECT_EQ(f.table.GetCellValue(1, 1), "xy");
    EXPECT_EQ(f.table.GetCellValue(1, 2), "");
    EXPECT_EQ(f.table.GetCellValue(1, 3), "\xe3\x80\x80");
}

TEST(Table, WidthModeFindsTwoColumnSpanFromWidths)
{
    TableFixture f(HorizontalMerge());
    EXPECT_EQ(f.table.GetCellValue(2, 2), "合并");
    EXPECT_EQ(f.table.GetCellValue(2, 1), "合并");
    EXPECT_EQ(f.table.GetCellValue(2, 3), "尾");
    EXPECT_EQ(f.table.GetCellValue(1, 3), "H3");
    ASSERT_TRUE(f.table.IsMergeReady());
    // Index 0 is a filler: widths are looked up by grid column, which counts from 1.
    EXPECT_EQ(f.table.GetColWidths(), (std::vector<double>{0, 100, 100, 100}));
    EXPECT_TRUE(f.table.IsMasterAt(2, 1));
    // The spanning cell takes 100 + 100 points, so the next cell starts at grid column 3 while it
    // is still the second cell of its row. WordColAt keeps that second number, the one a Cell call
    // needs.
    EXPECT_EQ(f.table.ColSpanAt(2, 1), 2);
    EXPECT_EQ(f.table.WordColAt(2, 1), 1);
    EXPECT_FALSE(f.table.IsMasterAt(2, 2));
    EXPECT_TRUE(f.table.IsMasterAt(2, 3));
    EXPECT_EQ(f.table.WordColAt(2, 3), 2);
    EXPECT_EQ(f.table.RowSpanAt(1, 1), 1);
    // Base-row probe (3), base widths (3), row 1 (3), row 2 stops after two
    // cells because the grid is full.
    EXPECT_EQ(f.log->Count("Table", "Cell"), 3 + 3 + 3 + 2);
}

// The spans follow the running column sums 100, 200 and 300, and the nearest sum wins: 199.6 is
// 0.4 from 200, and 251.5 is 48.5 from 300 but 51.5 from 200. On a tie the smaller span wins, so
// 150 gives 1 and 250 gives 2. A cell narrower than one column still takes one.
TEST(Table, SpanSearchArithmetic)
{
    struct Case {
        double width;
        int span;
    } cases[] = {{199.6, 2}, {150, 1}, {250, 2}, {251.5, 3}, {300, 3}, {40, 1}};
    for (const auto& c : cases) {
        FakeTableSpec s;
        s.rows = 2;
        s.cols = 3;
        s.cells = {{C("H1"), C("H2"), C("H3")}, {C("w", c.width)}};
        TableFixture f(s);
        // The value is not needed; the read builds the structure that ColSpanAt looks up.
        f.table.GetCellValue(1, 1);
        EXPECT_EQ(f.table.ColSpanAt(2, 1), c.span) << c.width;
    }
}

TEST(Table, FastModeWithoutCellCallsWhenEmptyPositionsMatchMissingCells)
{
    // The grid has 4 positions but 3 cells, so one is covered. The split text has exactly one
    // empty position, (2,1), which must be that one, and no cell has to be asked.
    TableFixture f(VerticalMerge());
    EXPECT_EQ(f.table.GetCellValue(2, 1), "首列");
    EXPECT_EQ(f.table.GetCellValue(2, 2), "d");
    EXPECT_EQ(f.log->Count("Cell"), 0);
    EXPECT_EQ(f.log->Count("Width"), 0);
    EXPECT_EQ(f.table.RowSpanAt(1, 1), 2);
    EXPECT_EQ(f.table.RowSpanAt(1, 2), 1);
    EXPECT_FALSE(f.table.IsMasterAt(2, 1));
}

TEST(Table, FastModeAsksEmptyPositionsWhenCountsDiffer)
{
    // One cell is lacking but two positions are empty, (2,1) and (2,2), so the text alone cannot
    // tell the hole from the empty cell.
    TableFixture f(VerticalMerge(""));
    EXPECT_EQ(f.table.GetCellValue(2, 1), "首列");
    EXPECT_EQ(f.table.GetCellValue(2, 2), "");
    EXPECT_EQ(f.log->Trace().size(), f.log->Calls().size());
    std::vector<std::string> cellCalls;
    for (const auto& c : f.log->Calls())
        if (c.member == "Cell")
            cellCalls.push_back(c.Describe());
    // Only the two empty positions are asked. The one that does not answer is covered, the one
    // that does is a real cell without text; positions with text need no call.
    EXPECT_EQ(cellCalls, (std::vector<std::string>{"Table.Cell(2,1)", "Table.Cell(2,2)"}));
    EXPECT_TRUE(f.table.IsMasterAt(2, 2));
    EXPECT_FALSE(f.table.IsMasterAt(2, 1));
    EXPECT_EQ(f.table.RowSpanAt(1, 1), 2);
}

TEST(Table, CoveredPositionWithoutMasterKeepsItsOwnText)
{
    FakeTableSpec s;
    s.rows = 2;
    s.cols = 2;
    s.cells = {{Hole(), C("b")}, {C("c"), C("d")}};
    TableFixture f(s);
    EXPECT_EQ(f.table.GetCellValue(1, 1), "");
    EXPECT_EQ(f.table.GetCellValue(2, 1), "c");
    // Grid positions start at 1, so zeros left untouched by the call would show up below. A hole
    // with nothing above or to its left is its own parent.
    int pr = 0, pc = 0;
    f.table.FindParentCell(1, 1, pr, pc);
    EXPECT_EQ(pr, 1);
    EXPECT_EQ(pc, 1);
}

TEST(Table, OutOfGridReadsRaiseRangeErrors)
{
    FakeTableSpec s;
    s.rows = 3;
    s.cols = 2;
    s.cells = {{C("a"), C("b")}, {C("c"), C("d")}, {C("e"), C("f")}};
    TableFixture f(s);
    // Rows and columns count from 1, so 0 is outside the grid just as one past the end is. The
    // message gives the position asked for and the grid's size.
    struct Case {
        int row, col;
        std::string message;
    } cases[] = {
        {0, 1, "GetCellValueCommon: (0,1)越界（行数=3,列数=2）"},
        {1, 3, "GetCellValueCommon: (1,3)越界（行数=3,列数=2）"},
        {4, 1, "GetCellValueCommon: (4,1)越界（行数=3,列数=2）"},
    };
    for (const auto& c : cases) {
        try {
            f.table.GetCellValue(c.row, c.col);
            // ADD_FAILURE records the failure and goes on, so the remaining cases are still tried.
            ADD_FAILURE() << "no error for " << c.row << "," << c.col;
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), c.message);
        }
    }
    try {
        f.table.GetMergedCellValue(4, 1);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(std::string(e.what()), "GetMergedCellValue: (4,1)越界（行数=3,列数=2）");
    }
}

TEST(Table, AllWidthsInvalidLeavesSplitTexts)
{
    FakeTableSpec s;
    s.rows = 2;
    s.cols = 2;
    // Every row has a cell that does not answer, and the text has fewer
    // marks than the grid needs, so width mode runs without a base row.
    s.cells = {{C("a"), Hole()}, {Hole(), C("d")}};
    // Five marks, where a full 2 x 2 grid has six.
    s.wholeText = std::string("a\r\a\r\a\r\ad\r\a\r\a");
    // The capture is set up before the first read, since that read writes the messages compared
    // below.
    LogCapture capture;
    TableFixture f(s);
    EXPECT_EQ(f.table.GetCellValue(1, 1), "a");
    // The text has no mark for the hole in row 2, so "d" is the first piece of that row. Without
    // widths nothing moves it to column 2, where its cell is.
    EXPECT_EQ(f.table.GetCellValue(2, 1), "d");
    EXPECT_FALSE(f.table.IsMergeReady());
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{
                  "InitMergeCache: 无法获取第1列宽度: 无法访问此集合中单独的列，因为表格中有混合单元格宽度。",
                  "InitMergeCache: 无法获取第2列宽度: 无法访问此集合中单独的列，因为表格中有混合单元格宽度。",
                  "InitMergeCache: 所有列宽度无效，缓存初始化失败"}));
}

TEST(Table, WidthModeUsesColumnWidthsWithoutBaseRowAndLogsBaseRowFailures)
{
    {
        FakeTableSpec s = HorizontalMerge();
        s.cells[0][1] = Hole();
        s.columnWidths = {100, 100, 100};
        // Six marks, where a full 2 x 3 grid has 2 x 4 = 8, so the text cannot be laid out by
        // position and widths have to decide.
        s.wholeText = std::string("H1\r\a\r\a\r\a合并\r\a尾\r\a\r\a");
        s.cells[1].push_back(Hole());
        // Row 2 holds a hole at index 3 too: no row answers for every column.
        TableFixture f(s);
        EXPECT_EQ(f.table.GetCellValue(2, 2), "合并");
        // One width per column is read from the columns themselves, in place of the cells of a
        // base row. Against 100 + 100 the 200-point cell again covers columns 1 and 2.
        EXPECT_EQ(f.log->Count("Column", "Width"), 3);
    }
    {
        FakeTableSpec s = HorizontalMerge();
        // The cell exists and only its width cannot be read, so row 1 is still taken as the base
        // row and the failure appears when that row is measured.
        s.cells[0][1].failWidth = true;
        LogCapture capture;
        TableFixture f(s);
        f.table.GetCellValue(1, 1);
        ASSERT_FALSE(capture.Messages().empty());
        EXPECT_EQ(capture.Messages()[0], "InitMergeCache: 基准行Cell(1,2).Width失败: 宽度不可读");
    }
}

TEST(Table, WholeTextUnreadable)
{
    {
        FakeTableSpec s;
        s.rows = 1;
        s.cols = 2;
        s.cells = {{C("a"), C("b")}};
        s.failWholeText = true;
        LogCapture capture;
        TableFixture f(s);
        // An unmerged table does not fall back to its single cells: the position reads as empty,
        // and the log message is the only sign of the failure.
        EXPECT_EQ(f.table.GetCellValue(1, 2), "");
        EXPECT_EQ(capture.Messages(),
                  (std::vector<std::string>{"PreloadValues: 分支A Table.Range.Text失败: 文本不可读"}));
        EXPECT_EQ(f.log->Count("Cell"), 0);
    }
    {
        FakeTableSpec s = HorizontalMerge();
        s.failWholeText = true;
        LogCapture capture;
        TableFixture f(s);
        // A merged table does recover, because width mode visits the cells one by one and can take
        // each text from its own cell.
        EXPECT_EQ(f.table.GetCellValue(2, 2), "合并");
        EXPECT_EQ(f.table.GetCellValue(1, 2), "H2");
        ASSERT_FALSE(capture.Messages().empty());
        EXPECT_EQ(capture.Messages()[0], "PreloadValues: Table.Range.Text失败: 文本不可读");
    }
}

TEST(Table, CellCountUnreadableTakesTheMergePath)
{
    FakeTableSpec s;
    s.rows = 2;
    s.cols = 2;
    s.cells = {{C("a"), C("b")}, {C("c"), C("d")}};
    // Without a count the table cannot be taken as unmerged. The split text has no empty position,
    // though, so each one is a cell of its own and none needs a call.
    s.failCellsCount = true;
    TableFixture f(s);
    EXPECT_EQ(f.table.GetCellValue(2, 2), "d");
    EXPECT_TRUE(f.table.IsMergeReady()); // fast mode: all positions visible
    EXPECT_EQ(f.log->Count("Cell"), 0);
}

TEST(Table, RowCountFailurePropagates)
{
    FakeTableSpec s;
    s.rows = 1;
    s.cols = 1;
    s.cells = {{C("a")}};
    s.failRowsCount = true;
    TableFixture f(s);
    // Unlike an unreadable text or width, which is logged and worked around, this error reaches
    // the caller: without a row count there is no grid to answer from.
    EXPECT_THROW(f.table.GetCellValue(1, 1), automation::AutomationError);
}

TEST(Table, MergedValueReadsRawTextOfTheCoveringCell)
{
    TableFixture f(HorizontalMerge());
    // Without a preload: width mode without stored texts, then one read.
    EXPECT_EQ(f.table.GetMergedCellValue(2, 2), "合并\r\a");
    EXPECT_TRUE(f.table.IsMergeReady());
    EXPECT_FALSE(f.table.HasTextCache());
    EXPECT_EQ(f.table.GetMergedCellValue(2, 3), "尾\r\a");
    // The last call is a cell's own text: the structure is kept after the first query, the texts
    // are not.
    EXPECT_EQ(f.log->Calls().back().Describe(), "CellRange.Text");
}

TEST(Table, RowSpanStopsAtHorizontallyCoveredPositions)
{
    // Row 1: A over columns 1-2, B; row 2: C, D, E; column 3 of row 3 is a
    // hole merged with E above.
    FakeTableSpec s;
    s.rows = 3;
    s.cols = 3;
    s.cells = {{C("A", 200), C("B")}, {C("C"), C("D"), C("E")}, {C("F"), C("G"), Hole()}};
    TableFixture f(s);
    EXPECT_EQ(f.table.GetCellValue(1, 2), "A");
    EXPECT_EQ(f.table.GetCellValue(3, 3), "E");
    // C is a cell of its own below A, so A ends in row 1. E goes on into the hole below it and
    // spans 2 rows.
    EXPECT_EQ(f.table.RowSpanAt(1, 1), 1);
    EXPECT_EQ(f.table.RowSpanAt(2, 3), 2);
    EXPECT_FALSE(f.table.IsHorizontallyCovered(2, 2));
    EXPECT_TRUE(f.table.IsHorizontallyCovered(1, 2));
}

// A table inside a cell adds its own marks to the whole text while the cell
// count stays that of the outer table: each position is then read from its
// own cell, and a position that turns out to have no cell is placed by the
// widths.
TEST(Table, NestedMarksMakeEachCellBeReadAlone)
{
    struct Case {
        const char* name;
        FakeCell lower;
        std::vector<std::string> grid;
    } cases[] = {
        {"every cell answers", C("c"), {"a", "内外", "c", "d"}},
        {"a hole after all", Hole(), {"a", "内外", "a", "d"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeTableSpec s;
        s.rows = 2;
        s.cols = 2;
        // The two marks inside the second cell raise the total from 6 to 8, so splitting at marks
        // would shift the texts after it.
        s.cells = {{C("a"), C("内\r\a\r\a外")}, {c.lower, C("d")}};
        // The count is set to 4 by hand, so the grid with the hole also looks complete until (2,1)
        // is asked for its cell.
        s.cellsCount = 4;
        TableFixture f(s);
        std::vector<std::string> grid;
        for (int r = 1; r <= 2; ++r)
            for (int col = 1; col <= 2; ++col)
                grid.push_back(f.table.GetCellValue(r, col));
        EXPECT_EQ(grid, c.grid);
    }
}

// The covered positions of a table with merges of every kind (spans, merges
// down from a spanning master, a merge down past a span, one that a span
// breaks off, a hole with no master) read the text of the master that
// FindParentCell names for each.
TEST(Table, EveryCoveredPositionReadsItsParentsText)
{
    FakeTableSpec s;
    s.rows = 5;
    s.cols = 4;
    s.cells = {
        {C("A", 200), C("B"), C("C")}, {Hole(), C("D"), C("E"), C("F")}, {Hole(), C("G", 200), Hole()},
        {C("H"), Hole(), C("I", 200)}, {C("J"), C("K"), C("L"), Hole()},
    };
    // Each row has a hole or fewer cells than columns, so none can serve as the base row and the
    // widths have to come from here.
    s.columnWidths = {100, 100, 100, 100};
    TableFixture f(s);
    ASSERT_EQ(f.table.GetCellValue(1, 1), "A");
    ASSERT_TRUE(f.table.IsMergeReady());
    int covered = 0;
    for (int r = 1; r <= s.rows; ++r) {
        for (int c = 1; c <= s.cols; ++c) {
            int pr = 0, pc = 0;
            f.table.FindParentCell(r, c, pr, pc);
            // A position that is its own parent is a master or a hole without one, and has nothing
            // to be compared with.
            if (pr == r && pc == c)
                continue;
            ++covered;
            EXPECT_EQ(f.table.GetCellValue(r, c), f.table.GetCellValue(pr, pc))
                << "(" << r << "," << c << ") covered by (" << pr << "," << pc << ")";
        }
    }
    // Keeps the loop from passing without having compared anything, should FindParentCell name
    // each position as its own parent.
    EXPECT_GE(covered, 5);
    EXPECT_EQ(f.table.GetCellValue(3, 1), "A") << "down from a master that spans two columns";
    EXPECT_EQ(f.table.GetCellValue(4, 2), "G");
    EXPECT_EQ(f.table.GetCellValue(3, 4), "F") << "down past a span that ends before it";
    EXPECT_EQ(f.table.GetCellValue(5, 4), "") << "the merge above breaks off at a span";
}
