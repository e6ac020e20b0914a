/*
 * Drives a worksheet wrapper against the recording proxy and checks both the exact order of the
 * engine calls and the state they leave. SetUp empties the record once the sheet exists, so a test
 * starts with no calls. Cell, Text and Wrapped put the record back after reading, so checks of
 * state can stand between checks of calls. Reads made straight through GetSheet are recorded, so
 * they come after the last check of calls in their test.
 */
#include "office/WorkSheet.h"
#include "SpreadsheetFixture.h"
#include "office/ExcelApp.h"
#include "office/WorkBook.h"
#include "platform/automation/AutomationError.h"
#include "platform/core/Exception.h"
#include "support/support_LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zantoro;
using automation::Variant;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

class WorkSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = std::make_unique<TExcelApp>();
        book = app->AddWorkbook();
        sheet = book->GetSheet(1);
        // A fatal failure in SetUp skips the test body, so the tests can use sheet without a null
        // check.
        ASSERT_NE(sheet, nullptr);
        calls().clear();
    }

    // Returns a reference to the log the proxy shares, so clearing or assigning it changes the
    // record itself.
    std::vector<std::string>& calls() { return *spreadsheet.calls; }
    // Reads through the engine without recording.
    Variant Cell(int r, int c)
    {
        // A copy, because the Get below may add to the record; assigning it back removes that
        // entry.
        const auto saved = calls();
        Variant v = sheet->GetSheet().Get("Cells", {r, c});
        calls() = saved;
        return v;
    }
    std::string Text(int r, int c)
    {
        // Cell restores the record before it returns, but the read of Value comes after that, so
        // it needs its own saved copy.
        const auto saved = calls();
        std::string s = Cell(r, c).Get("Value").ToString();
        calls() = saved;
        return s;
    }
    bool Wrapped(int r, int c)
    {
        const auto saved = calls();
        bool w = Cell(r, c).Get("WrapText").ToBool();
        calls() = saved;
        return w;
    }

    // Must stay the first member: the registration has to be there before SetUp runs and outlive
    // the sheet, book and app.
    test::RecordedSpreadsheet spreadsheet;
    std::unique_ptr<TExcelApp> app;
    std::unique_ptr<TWorkBook> book;
    std::unique_ptr<TWorkSheet> sheet;
};

} // namespace

TEST_F(WorkSheetTest, AppendRowWritesOnlyNonEmptyValuesAndAlwaysAdvances)
{
    EXPECT_EQ(sheet->GetNextRow(), 1);
    sheet->AppendRow({"a", "", "c"});
    // The column follows the position in the list, not the number of values written: "c" is the
    // third item and goes to column 3, with column 2 skipped.
    EXPECT_THAT(calls(), ElementsAre("Put Cells(1,1)=a", "Put Cells(1,3)=c"));
    EXPECT_EQ(sheet->GetNextRow(), 2);
    EXPECT_EQ(Text(1, 1), "a");
    EXPECT_EQ(Text(1, 2), "");
    EXPECT_EQ(Text(1, 3), "c");

    calls().clear();
    sheet->AppendRow({"d", "e"});
    EXPECT_THAT(calls(), ElementsAre("Put Cells(2,1)=d", "Put Cells(2,2)=e"));

    calls().clear();
    // A row of blanks and a row without items write nothing but still take rows 3 and 4, so the
    // next row is 5.
    sheet->AppendRow({"", "", ""});
    sheet->AppendRow({});
    EXPECT_THAT(calls(), IsEmpty());
    EXPECT_EQ(sheet->GetNextRow(), 5);

    // An explicit row does not move NextRow.
    sheet->WriteRow(9, 3, {"x", "y"});
    EXPECT_THAT(calls(), ElementsAre("Put Cells(9,3)=x", "Put Cells(9,4)=y"));
    EXPECT_EQ(sheet->GetNextRow(), 5);
    // Goes to row 5, not below row 9, because the row counter ignores what WriteRow filled.
    sheet->AppendRow({"f"});
    EXPECT_EQ(Text(5, 1), "f");
}

TEST_F(WorkSheetTest, UsedRangeB2ToD9)
{
    // Two opposite corners are enough: the used range spans rows 2 to 9 and columns 2 to 4, though
    // the cells between them are empty.
    sheet->WriteRow(2, 2, {"x"});
    sheet->WriteRow(9, 4, {"y"});
    EXPECT_EQ(sheet->FirstUsedColumn(), 2);
    EXPECT_EQ(sheet->LastUsedColumn(), 4);

    calls().clear();
    sheet->WrapUsedColumns();
    // Items count from 1 inside the used range, so Item(1) is sheet column 2 and three columns
    // give three writes.
    EXPECT_THAT(calls(),
                ElementsAre("Get UsedRange()", "Get Columns()", "Get Count()", "Get Item(1)", "Put WrapText()=True",
                            "Get Item(2)", "Put WrapText()=True", "Get Item(3)", "Put WrapText()=True"));
    // Goes one row and one column past the range on each side. Rows 1 and 10 must stay unwrapped,
    // so the wrap covers the used part of a column and not the whole column.
    for (int r = 1; r <= 10; ++r)
        for (int c = 1; c <= 5; ++c)
            EXPECT_EQ(Wrapped(r, c), r >= 2 && r <= 9 && c >= 2 && c <= 4) << r << "," << c;
}

TEST_F(WorkSheetTest, EnableAutoFilterRejectsBadArgumentsBeforeAnyCall)
{
    struct Case {
        int row, start, end;
        const char* text;
    };
    // The first three cases break one rule each: row 0, an end before the start, start column 0.
    // The last breaks all of them, and its message still names all three values.
    const Case cases[] = {
        {0, 1, 6, "EnableAutoFilter 参数非法：HeaderRow=0, StartCol=1, EndCol=6（需行/列 >= 1 且 EndCol >= StartCol）"},
        {1, 3, 2, "EnableAutoFilter 参数非法：HeaderRow=1, StartCol=3, EndCol=2（需行/列 >= 1 且 EndCol >= StartCol）"},
        {1, 0, 4, "EnableAutoFilter 参数非法：HeaderRow=1, StartCol=0, EndCol=4（需行/列 >= 1 且 EndCol >= StartCol）"},
        {-2, -5, -9,
         "EnableAutoFilter 参数非法：HeaderRow=-2, StartCol=-5, EndCol=-9（需行/列 >= 1 且 EndCol >= StartCol）"},
    };
    for (const Case& c : cases) {
        try {
            sheet->EnableAutoFilter(c.row, c.start, c.end);
            ADD_FAILURE() << "no error for " << c.row << "," << c.start << "," << c.end;
        } catch (const Exception& e) {
            EXPECT_STREQ(e.what(), c.text);
        }
        // The check comes before the engine is touched, so a refused call leaves the sheet as it
        // was.
        EXPECT_THAT(calls(), IsEmpty());
    }
    // One column is a valid filter.
    EXPECT_NO_THROW(sheet->EnableAutoFilter(1, 2, 2));
    EXPECT_TRUE(sheet->GetSheet().Get("AutoFilterMode").ToBool());
}

TEST_F(WorkSheetTest, EnableAutoFilterReplacesAnExistingFilter)
{
    sheet->AppendRow({"1", "2", "3", "4", "5", "6"});
    sheet->AppendRow({"a", "b", "c", "d", "e", "f"});
    // Puts a filter on columns 2 to 3 first, so the next call meets a sheet that already has one.
    sheet->EnableAutoFilter(1, 2, 3);
    calls().clear();
    sheet->EnableAutoFilterOnUsed(1);
    // The used range starts at column 1 and has 6 columns, so the filter ends at 1 + 6 - 1 = 6.
    // The old filter is switched off first because AutoFilter without arguments is a toggle in
    // Excel and would otherwise remove it.
    EXPECT_THAT(calls(),
                ElementsAre("Get UsedRange()", "Get Column()", "Get UsedRange()", "Get Columns()", "Get Count()",
                            "Get Column()", "Get AutoFilterMode()", "Put AutoFilterMode()=False", "Get Cells(1,1)",
                            "Get Cells(1,6)", "Get Range(obj,obj)", "Call AutoFilter()"));
    EXPECT_TRUE(sheet->GetSheet().Get("AutoFilterMode").ToBool());
}

TEST_F(WorkSheetTest, FreezePanesSplitsBelowTheFirstRow)
{
    sheet->FreezePanes(1, 0);
    // The sheet is activated first because the panes belong to the active window. They are
    // unfrozen while the split is set to one row and no columns, and frozen again last.
    EXPECT_THAT(calls(),
                ElementsAre("Call Activate()", "Get Application()", "Get ActiveWindow()", "Put FreezePanes()=False",
                            "Put SplitRow()=1", "Put SplitColumn()=0", "Put FreezePanes()=True"));
}

TEST_F(WorkSheetTest, ColumnWidthFormatAndNameReachTheSheet)
{
    sheet->SetName("校对结果");
    sheet->SetColumnFormat(1, "@");
    sheet->SetColumnWidth(3, 50);
    EXPECT_THAT(calls(), ElementsAre("Put Name()=校对结果", "Get Columns(1)", "Put NumberFormatLocal()=@",
                                     "Get Columns(3)", "Put ColumnWidth()=50"));
    // Column 1 already has the text format "@", so the value stays the string "1.10"; as a number
    // it would lose its last zero.
    sheet->AppendRow({"1.10"});
    EXPECT_EQ(Cell(1, 1).Get("Value").type(), Variant::Type::String);
    EXPECT_EQ(Text(1, 1), "1.10");
    EXPECT_EQ(sheet->GetSheet().Get("Columns", {3}).Get("ColumnWidth").ToInt32(), 50);
    // Errors of the sheet reach the caller.
    EXPECT_THROW(sheet->SetName("a:b"), automation::AutomationError);
    // Columns count from 1, so the sheet refuses 0. The setters let such errors through, while
    // GetSheet and Close log theirs.
    EXPECT_THROW(sheet->SetColumnWidth(0, 10), automation::AutomationError);
}

TEST_F(WorkSheetTest, MissingSheetIsLoggedAndGivesNothing)
{
    test::LogCapture log;
    // The new workbook has one sheet, so 2 is past the end and 0 is below the first; each gives a
    // null pointer and one log line.
    EXPECT_EQ(book->GetSheet(2), nullptr);
    EXPECT_EQ(book->GetSheet(0), nullptr);
    ASSERT_EQ(log.Messages().size(), 2u);
    EXPECT_THAT(log.Messages()[0], StartsWith("获取工作表失败："));
}

TEST_F(WorkSheetTest, CloseFailureIsLoggedNotRaised)
{
    test::LogCapture log;
    book->Close();
    EXPECT_THAT(log.Messages(), IsEmpty());
    // The second Close meets a book that is already closed; the error ends in the log and does not
    // reach the caller.
    EXPECT_NO_THROW(book->Close());
    EXPECT_THAT(log.Messages(), ElementsAre("关闭工作簿失败：工作簿已关闭"));
    // The reference is kept after closing.
    EXPECT_TRUE(book->GetBook().IsObject());
}
