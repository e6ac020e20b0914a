/*
 * Drives an in-memory spreadsheet application through late-bound calls, where members are named by
 * strings and values travel as Variants. Calls go from the application to its workbooks, then to a
 * sheet, and from there to cells, columns and ranges. Objects held in Variants stay tied to their
 * workbook and application, so they fail once either is closed. Bad arguments and dead objects are
 * reported by throwing AutomationError. Nothing is written to disk here.
 */
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/spreadsheet/Spreadsheet.h"

#include <gtest/gtest.h>

#include <string>

using namespace zantoro::automation;
using namespace zantoro::spreadsheet;

namespace {

// The members are initialised in the order they are declared, each from the one before, so that
// order must stay. Every test gets a new application with one workbook.
class SpreadsheetEngine : public ::testing::Test {
protected:
    Variant app{CreateSpreadsheetApplication()};
    Variant book = app.Get("Workbooks").Call("Add");
    Variant sheet = book.Get("Worksheets").Get("Item", {1});

    // Row comes first, then column, both counted from 1.
    Variant Cell(int r, int c) { return sheet.Get("Cells", {r, c}); }
    void Write(int r, int c, const Variant& v) { sheet.Put("Cells", {r, c}, v); }
};

} // namespace

TEST(SpreadsheetRegistration, RegistersUnderTheWpsProgId)
{
    // Leaves the ProgId unregistered at this point, so that an earlier registration cannot make
    // the next check fail.
    ScopedRegistration clean(kSpreadsheetProgId, nullptr);
    EXPECT_FALSE(ClassRegistry::IsRegistered("KET.Application"));
    RegisterSpreadsheet();
    Variant a(ClassRegistry::Create("KET.Application"));
    Variant b(ClassRegistry::Create("KET.Application"));
    // Every creation is an application of its own.
    a.Get("Workbooks").Call("Add");
    EXPECT_EQ(a.Get("Workbooks").Get("Count").ToInt32(), 1);
    EXPECT_EQ(b.Get("Workbooks").Get("Count").ToInt32(), 0);
}

TEST_F(SpreadsheetEngine, ApplicationSwitchesAndCaseInsensitiveNames)
{
    app.Put("visible", false);
    app.Put("SCREENUPDATING", false);
    app.Put("DisplayAlerts", false);
    EXPECT_FALSE(app.Get("Visible").ToBool());
    EXPECT_FALSE(app.Get("screenupdating").ToBool());
    EXPECT_FALSE(app.Get("displayalerts").ToBool());
    app.Put("DisplayAlerts", true);
    EXPECT_TRUE(app.Get("DisplayAlerts").ToBool());
    // The workbook collection can be read but not assigned; an unknown name throws a type of its
    // own.
    EXPECT_THROW(app.Put("Workbooks", 1), AutomationError);
    EXPECT_THROW(app.Get("NoSuchMember"), UnknownMemberError);
    EXPECT_EQ(sheet.Get("name").ToString(), "Sheet1");
    EXPECT_EQ(book.Get("WORKSHEETS").Get("Count").ToInt32(), 1);
}

TEST_F(SpreadsheetEngine, SheetLookupByIndexAndName)
{
    // Indexes run from 1 and a new workbook has one sheet, so 2 and 0 both lie just outside.
    EXPECT_THROW(book.Get("Worksheets").Get("Item", {2}), AutomationError);
    EXPECT_THROW(book.Get("Worksheets").Get("Item", {0}), AutomationError);
    EXPECT_THROW(book.Get("Worksheets").Get("Item"), AutomationError);
    sheet.Put("Name", "校对结果");
    // ToObject is compared to show that the lookup returns the same sheet, not an equal one.
    EXPECT_EQ(book.Get("Worksheets").Get("Item", {"校对结果"}).ToObject(), sheet.ToObject());
    // Arguments given to the collection property itself select an item, as a call to Item would.
    EXPECT_EQ(book.Get("Worksheets", {1}).ToObject(), sheet.ToObject());
    EXPECT_THROW(book.Get("Worksheets").Get("Item", {"其他"}), AutomationError);
}

TEST_F(SpreadsheetEngine, SheetNamesFollowTheWorkbookRules)
{
    // Covers an empty name, the forbidden characters, surrounding apostrophes, and a name of 32
    // characters, one over the limit.
    for (const char* bad :
         {"", "a[1]", "a:b", "a/b", "a\\b", "a?b", "a*b", "'quoted'", "12345678901234567890123456789012"}) {
        EXPECT_THROW(sheet.Put("Name", bad), AutomationError) << bad;
        // A rejected name must leave the old one in place.
        EXPECT_EQ(sheet.Get("Name").ToString(), "Sheet1");
    }
    EXPECT_THROW(sheet.Put("Name", Variant::Omitted()), AutomationError);
    // 31 characters is the limit, counted in characters, not bytes.
    const std::string longest = "一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十一";
    // Three runs of ten characters and one more make 31; in UTF-8 they take 93 bytes, so a byte
    // count would refuse this name.
    sheet.Put("Name", longest);
    EXPECT_EQ(sheet.Get("Name").ToString(), longest);
}

TEST_F(SpreadsheetEngine, CellValuesAndTextFormat)
{
    // Text that looks like a number stays text; as a number, "1.10" would lose its last zero.
    Write(1, 1, "1.10");
    Write(1, 2, 42);
    Write(1, 3, 2.5);
    Write(1, 4, true);
    EXPECT_EQ(Cell(1, 1).Get("Value").type(), Variant::Type::String);
    EXPECT_EQ(Cell(1, 1).Get("Value").ToString(), "1.10");
    // Numbers are held as doubles, so an int that was written comes back as one.
    EXPECT_EQ(Cell(1, 2).Get("Value").type(), Variant::Type::Double);
    EXPECT_EQ(Cell(1, 2).Get("Value").ToDouble(), 42.0);
    EXPECT_EQ(Cell(1, 3).Get("Value2").ToDouble(), 2.5);
    EXPECT_TRUE(Cell(1, 4).Get("Value").ToBool());
    EXPECT_TRUE(Cell(9, 9).Get("Value").IsEmpty());

    // A column in the text format keeps numbers as text too.
    sheet.Get("Columns", {5}).Put("NumberFormatLocal", "@");
    // The format is applied at the time of writing: the int 110 is turned into the text "110".
    Write(2, 5, 110);
    EXPECT_EQ(Cell(2, 5).Get("Value").type(), Variant::Type::String);
    EXPECT_EQ(Cell(2, 5).Get("Value").ToString(), "110");
    EXPECT_EQ(Cell(2, 5).Get("NumberFormatLocal").ToString(), "@");
    // The same default format has a localised name here and a fixed English one in NumberFormat.
    EXPECT_EQ(Cell(2, 6).Get("NumberFormatLocal").ToString(), "G/通用格式");
    EXPECT_EQ(Cell(2, 6).Get("NumberFormat").ToString(), "General");

    // Writing an empty Variant clears the cell, and so does writing an empty string below.
    Cell(1, 1).Put("Value", Variant());
    EXPECT_TRUE(Cell(1, 1).Get("Value").IsEmpty());
    Write(1, 1, "");
    EXPECT_TRUE(Cell(1, 1).Get("Value").IsEmpty());
}

TEST_F(SpreadsheetEngine, BadCellArgumentsAreAutomationErrors)
{
    EXPECT_THROW(Cell(0, 1), AutomationError);
    EXPECT_THROW(Cell(1, 0), AutomationError);
    // The sheet has 1048576 rows and 16384 columns; this and the next check go one past each
    // limit.
    EXPECT_THROW(Cell(1048577, 1), AutomationError);
    EXPECT_THROW(Cell(1, 16385), AutomationError);
    EXPECT_THROW(sheet.Get("Cells", {1}), AutomationError);
    EXPECT_THROW(sheet.Get("Cells", {"x", 1}), AutomationError);
    // A cell holds plain values, so an object is refused.
    EXPECT_THROW(Write(1, 1, Variant(app.ToObject())), AutomationError);
    EXPECT_THROW(Write(1, 1, std::string(32768, 'x')), AutomationError);
    // 32767 characters is the longest text a cell takes; one more was refused above.
    Write(1, 1, std::string(32767, 'x'));
    // Range expects two cell objects as corners, not address strings.
    EXPECT_THROW(sheet.Get("Range", {"A1", "B2"}), AutomationError);
}

TEST_F(SpreadsheetEngine, UsedRangeOfEmptyAndOffsetSheets)
{
    // An empty sheet still reports one cell, A1, so callers need no special case for it.
    Variant used = sheet.Get("UsedRange");
    EXPECT_EQ(used.Get("Row").ToInt32(), 1);
    EXPECT_EQ(used.Get("Column").ToInt32(), 1);
    EXPECT_EQ(used.Get("Columns").Get("Count").ToInt32(), 1);

    // The two cells span rows 2 to 9 and columns 2 to 4: 8 rows times 3 columns gives the count of
    // 24 below.
    Write(2, 2, "x");
    Write(9, 4, "y");
    used = sheet.Get("UsedRange");
    EXPECT_EQ(used.Get("Row").ToInt32(), 2);
    EXPECT_EQ(used.Get("Column").ToInt32(), 2);
    EXPECT_EQ(used.Get("Columns").Get("Count").ToInt32(), 3);
    EXPECT_EQ(used.Get("Count").ToInt64(), 24);
    // A formatted cell counts as used, like a written one.
    Cell(12, 1).Get("Font").Put("Bold", true);
    used = sheet.Get("UsedRange");
    EXPECT_EQ(used.Get("Column").ToInt32(), 1);
    // The bold cell in column 1 widens the span to columns 1 to 4.
    EXPECT_EQ(used.Get("Columns").Get("Count").ToInt32(), 4);
}

TEST_F(SpreadsheetEngine, WrapOnColumnsOfTheUsedRangeStaysInsideIt)
{
    Write(2, 2, "x");
    Write(9, 4, "y");
    Variant columns = sheet.Get("UsedRange").Get("Columns");
    // Items count from the range's own first column, so 1 means sheet column 2 here.
    for (int k = 1; k <= columns.Get("Count").ToInt32(); ++k)
        columns.Get("Item", {k}).Put("WrapText", true);
    // The loops go one row and one column past the range on each side, to catch formatting that
    // spills over.
    for (int r = 1; r <= 10; ++r)
        for (int c = 1; c <= 5; ++c) {
            const bool inside = r >= 2 && r <= 9 && c >= 2 && c <= 4;
            EXPECT_EQ(Cell(r, c).Get("WrapText").ToBool(), inside) << r << "," << c;
        }
    // The whole column mixes wrapped and unwrapped cells.
    EXPECT_TRUE(sheet.Get("Columns", {2}).Get("WrapText").IsNull());
    // A range whose cells agree gives a plain value; Null is kept for mixed ones.
    EXPECT_TRUE(sheet.Get("Range", {Cell(2, 2), Cell(9, 4)}).Get("WrapText").ToBool());
    // The used range itself has no single-index items; its Columns must be asked for first.
    EXPECT_THROW(sheet.Get("UsedRange").Get("Item", {1}), AutomationError);
}

TEST_F(SpreadsheetEngine, ColumnFormatReachesOldAndNewCells)
{
    Write(1, 1, "header");
    // Set before the column format below, to show that the format is merged into the cell and does
    // not wipe its bold.
    Cell(1, 1).Get("Font").Put("Bold", true);
    sheet.Get("Columns", {1}).Put("WrapText", true);
    Write(5, 1, "later");
    EXPECT_TRUE(Cell(1, 1).Get("WrapText").ToBool());
    EXPECT_TRUE(Cell(1, 1).Get("Font").Get("Bold").ToBool());
    EXPECT_TRUE(Cell(5, 1).Get("WrapText").ToBool());
    EXPECT_FALSE(Cell(5, 1).Get("Font").Get("Bold").ToBool());
    // A cell that was never written reports the format of its column.
    EXPECT_TRUE(Cell(300, 1).Get("WrapText").ToBool());
    EXPECT_FALSE(Cell(1, 2).Get("WrapText").ToBool());
    // Row 1 is bold and the others are not, so the column has no single answer.
    EXPECT_TRUE(sheet.Get("Columns", {1}).Get("Font").Get("Bold").IsNull());
}

TEST_F(SpreadsheetEngine, ColumnWidthsAndAutoFit)
{
    EXPECT_DOUBLE_EQ(sheet.Get("Columns", {1}).Get("ColumnWidth").ToDouble(), 8.43);
    Write(1, 1, "1.10");
    Write(2, 1, "x");
    Write(1, 2, "章节编号");
    // The middle line decides: six wide characters count 12, plus 1 of padding gives 13.
    Write(1, 3, "ab\n中文中文中文\nabc");
    Write(1, 4, std::string(300, 'w'));
    Write(1, 5, "short");
    Write(40, 5, std::string(60, 'z')); // outside the fitted rows below
    // Column 6 lies in the fitted range but has no text, so it shows whether fitting touches empty
    // columns.
    sheet.Get("Columns", {6}).Put("ColumnWidth", 20);
    sheet.Get("Range", {Cell(1, 1), Cell(2, 6)}).Get("Columns").Call("AutoFit");

    // Reads the width through the whole column, whatever range set it.
    auto width = [&](int c) { return sheet.Get("Columns", {c}).Get("ColumnWidth").ToDouble(); };
    EXPECT_DOUBLE_EQ(width(1), 5);  // longest text 4 + padding
    EXPECT_DOUBLE_EQ(width(2), 9);  // four wide characters
    EXPECT_DOUBLE_EQ(width(3), 13); // the widest line, not the whole text
    EXPECT_DOUBLE_EQ(width(4), 80); // capped
    EXPECT_DOUBLE_EQ(width(5), 6);  // only the rows of the range count
    EXPECT_DOUBLE_EQ(width(6), 20); // no text: width kept

    // A whole column fits to all of its cells.
    sheet.Get("Columns", {5}).Call("AutoFit");
    // The 60 characters in row 40 now count, plus 1 of padding.
    EXPECT_DOUBLE_EQ(width(5), 61);

    // Fitting works on columns, not on a bare cell range.
    EXPECT_THROW(Cell(1, 1).Call("AutoFit"), AutomationError);
    EXPECT_THROW(sheet.Get("Columns", {1}).Put("ColumnWidth", 256), AutomationError);
    EXPECT_THROW(sheet.Get("Columns", {1}).Put("ColumnWidth", -1), AutomationError);
    EXPECT_THROW(sheet.Get("Columns", {1}).Put("ColumnWidth", "wide"), AutomationError);
    // Columns 1 and 2 are 5 and 9 wide, so the range has no common width.
    EXPECT_TRUE(sheet.Get("Range", {Cell(1, 1), Cell(1, 2)}).Get("ColumnWidth").IsNull());
}

TEST_F(SpreadsheetEngine, AutoFilterSwitchesAndReachesTheLastRow)
{
    for (int r = 1; r <= 5; ++r)
        Write(r, 1, "v" + std::to_string(r));
    EXPECT_FALSE(sheet.Get("AutoFilterMode").ToBool());
    sheet.Get("Range", {Cell(1, 1), Cell(1, 3)}).Call("AutoFilter");
    EXPECT_TRUE(sheet.Get("AutoFilterMode").ToBool());
    // Without arguments a second call switches the filter off again.
    sheet.Get("Range", {Cell(1, 1), Cell(1, 3)}).Call("AutoFilter");
    EXPECT_FALSE(sheet.Get("AutoFilterMode").ToBool());
    sheet.Get("Range", {Cell(1, 1), Cell(1, 3)}).Call("AutoFilter");
    // The property can only switch the filter off; setting it to true throws, since it names no
    // range to filter.
    sheet.Put("AutoFilterMode", false);
    EXPECT_FALSE(sheet.Get("AutoFilterMode").ToBool());
    EXPECT_THROW(sheet.Put("AutoFilterMode", true), AutomationError);
    // Filter criteria are refused with an error, not silently ignored.
    EXPECT_THROW(sheet.Get("Range", {Cell(1, 1), Cell(1, 3)}).Call("AutoFilter", {1, "x"}), AutomationError);

    Variant otherBook = app.Get("Workbooks").Call("Add");
    // Same position as a valid corner but in another workbook, so the two cells cannot bound one
    // range.
    Variant otherCell = otherBook.Get("Worksheets").Get("Item", {1}).Get("Cells", {1, 1});
    EXPECT_THROW(sheet.Get("Range", {Cell(1, 1), otherCell}), AutomationError);
}

TEST_F(SpreadsheetEngine, WindowFreezesTheActiveSheetOfTheActiveWorkbook)
{
    Variant first = book;
    Variant firstSheet = sheet;
    Variant second = app.Get("Workbooks").Call("Add");
    // The newest workbook is active; activating a sheet brings its own back.
    firstSheet.Call("Activate");
    // The window is fetched while the first workbook is active and stays bound to it, even after
    // the second is activated below.
    Variant window = firstSheet.Get("Application").Get("ActiveWindow");
    window.Put("FreezePanes", false);
    // The split position is set while the panes are loose, then frozen.
    window.Put("SplitRow", 1);
    window.Put("SplitColumn", 0);
    window.Put("FreezePanes", true);
    EXPECT_TRUE(window.Get("FreezePanes").ToBool());
    EXPECT_EQ(window.Get("SplitRow").ToInt32(), 1);
    EXPECT_EQ(window.Get("SplitColumn").ToInt32(), 0);

    Variant secondSheet = second.Get("Worksheets").Get("Item", {1});
    secondSheet.Call("Activate");
    Variant other = app.Get("ActiveWindow");
    // Each workbook keeps its own panes, so the second one shows none of the first one's settings.
    EXPECT_FALSE(other.Get("FreezePanes").ToBool());
    EXPECT_EQ(other.Get("SplitRow").ToInt32(), 0);

    // Unfreezing removes the panes.
    window.Put("FreezePanes", false);
    // The split set to 1 earlier is reset along with the freeze.
    EXPECT_EQ(window.Get("SplitRow").ToInt32(), 0);
    EXPECT_THROW(window.Put("SplitRow", -1), AutomationError);
}

TEST_F(SpreadsheetEngine, ClosedWorkbooksAndQuitApplicationsAnswerNothing)
{
    Write(1, 1, "x");
    // Fetched before closing, to show that a cell already held stops answering too.
    Variant cell = Cell(1, 1);
    EXPECT_TRUE(app.Get("ActiveWindow").IsObject());
    book.Call("Close", {false});
    EXPECT_EQ(app.Get("Workbooks").Get("Count").ToInt32(), 0);
    // Having no open workbook is a normal state, answered with an empty value, not an error.
    EXPECT_TRUE(app.Get("ActiveWindow").IsEmpty());
    EXPECT_THROW(book.Call("Close", {false}), AutomationError);
    EXPECT_THROW(sheet.Get("Name"), AutomationError);
    EXPECT_THROW(cell.Get("Value"), AutomationError);

    Variant kept = app.Get("Workbooks").Call("Add");
    // The collection is held across Quit as well, so that objects at every level are tried
    // afterwards.
    Variant workbooks = app.Get("Workbooks");
    app.Call("Quit");
    EXPECT_THROW(kept.Get("Worksheets"), AutomationError);
    EXPECT_THROW(workbooks.Call("Add"), AutomationError);
    EXPECT_THROW(app.Get("Visible"), AutomationError);
    // Quitting twice is allowed, so clean-up code may call it without asking first.
    EXPECT_NO_THROW(app.Call("Quit"));
}

TEST_F(SpreadsheetEngine, CloseWithSaveNeedsAnEarlierSave)
{
    // Saving on close needs a path from an earlier SaveAs. The refusal must leave the workbook
    // open, or its content would be lost.
    EXPECT_THROW(book.Call("Close", {true}), AutomationError);
    EXPECT_EQ(app.Get("Workbooks").Get("Count").ToInt32(), 1);
    // Without an argument the workbook closes unsaved and raises nothing.
    EXPECT_NO_THROW(book.Call("Close"));
    EXPECT_EQ(app.Get("Workbooks").Get("Count").ToInt32(), 0);
}
