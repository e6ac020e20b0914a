#include "platform/automation/AutomationError.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/spreadsheet/reader/XlsxReader.h"
#include "support/support_ReadOnlyFolder.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sys/mount.h>

using namespace zantoro::automation;
using namespace zantoro::spreadsheet;
using zantoro::test::XlsxFile;

namespace fs = std::filesystem;

namespace {

class XlsxOutput : public ::testing::Test {
protected:
    // Declared first, so it is destroyed last, after the application and its workbooks.
    zantoro::test::TempDir dir;
    Variant app{CreateSpreadsheetApplication()};
    Variant book = app.Get("Workbooks").Call("Add");
    Variant sheet = book.Get("Worksheets").Get("Item", {1});

    Variant Cell(int r, int c) { return sheet.Get("Cells", {r, c}); }
    void Write(int r, int c, const Variant& v) { sheet.Put("Cells", {r, c}, v); }

    // Lists one folder without descending. The order is unspecified, so callers compare only empty
    // or single-entry lists.
    std::vector<std::string> FolderEntries(const fs::path& folder)
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        return names;
    }
};

} // namespace

TEST_F(XlsxOutput, SaveIntoAMissingFolderFailsAndWritesNothing)
{
    const std::string path = dir.file("缺少的文件夹/结果.xlsx");
    try {
        book.Call("SaveAs", {path});
        // Reached only when SaveAs did not throw; it ends the test as failed.
        FAIL() << "no error";
    } catch (const AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("文件夹不存在"), std::string::npos) << e.what();
        // The message has to name the missing folder, not only say that one is missing.
        EXPECT_NE(std::string(e.what()).find(dir.file("缺少的文件夹")), std::string::npos) << e.what();
    }
    // Neither the folder nor a half-written file may appear.
    EXPECT_TRUE(FolderEntries(dir.path()).empty());
}

// A folder the user cannot write: the error says, in Chinese, which file
// could not be saved, that the folder cannot be written and what to do, with
// the system's reason.
TEST_F(XlsxOutput, SaveIntoAFolderThatCannotBeWrittenSaysWhatToDo)
{
    const std::string folder = dir.file("只读");
    fs::create_directory(folder);
    const std::string path = folder + "/结果.xlsx";
    zantoro::test::ScopedReadOnlyFolder readOnly(folder);
    try {
        book.Call("SaveAs", {path});
        FAIL() << "saved into a read-only folder";
    } catch (const AutomationError& e) {
        const std::string text = e.what();
        // Worded as every other save failure a user can act on: what and
        // where, what to do, then the technical text.
        EXPECT_EQ(text.rfind("文件“" + path + "”无法写入", 0), 0u) << text;
        EXPECT_NE(text.find("请为它加上写入权限"), std::string::npos) << text;
        EXPECT_NE(text.find("\r\n技术详情：无法保存文件：" + path), std::string::npos) << text;
        EXPECT_NE(text.find("Permission denied"), std::string::npos) << text;
        // The advice is given once, not again inside the technical text.
        EXPECT_EQ(text.find("无法写入"), text.rfind("无法写入")) << text;
    }
}

// A small file system of its own for the test, when the test may mount one
// (as root); the writer then meets a full disk in the middle of the file.
class SmallDisk {
public:
    explicit SmallDisk(const std::string& folder) : folder_(folder)
    {
        fs::create_directories(folder_);
        mounted_ = ::mount("tmpfs", folder_.c_str(), "tmpfs", 0, "size=12k") == 0;
    }
    ~SmallDisk()
    {
        if (mounted_)
            ::umount2(folder_.c_str(), MNT_DETACH);
    }
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;
    bool Mounted() const { return mounted_; }

private:
    std::string folder_;
    bool mounted_ = false;
};

// The disk fills while the workbook is written (the zip library's
// "ZIP_ERRNO"): the error says the disk is full and what to do, with the
// writer's text after it, and leaves nothing behind.
TEST_F(XlsxOutput, AFullDiskSaysSoAndWhatToDo)
{
    const std::string folder = dir.file("小磁盘");
    SmallDisk disk(folder);
    if (!disk.Mounted())
        GTEST_SKIP() << "mounting a small file system is not permitted here";
    for (int r = 1; r <= 3000; ++r)
        Write(r, 1, Variant(std::string(200, static_cast<char>('a' + r % 26)) + std::to_string(r)));
    const std::string path = folder + "/满.xlsx";
    try {
        book.Call("SaveAs", {path});
        FAIL() << "a workbook larger than the disk was saved";
    } catch (const AutomationError& e) {
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("磁盘空间已满，无法写入文件“" + path + "”。请清理磁盘空间后重新运行。", 0), 0u) << text;
        EXPECT_NE(text.find("\r\n技术详情：无法保存文件：" + path), std::string::npos) << text;
    }
    EXPECT_TRUE(FolderEntries(folder).empty());
}

TEST_F(XlsxOutput, SaveOntoAFolderFailsAndKeepsIt)
{
    fs::create_directory(dir.file("book.xlsx"));
    EXPECT_THROW(book.Call("SaveAs", {dir.file("book.xlsx")}), AutomationError);
    EXPECT_TRUE(fs::is_directory(dir.file("book.xlsx")));
    // SaveAs without a path is an error as well; no default name is made up.
    EXPECT_THROW(book.Call("SaveAs"), AutomationError);
}

TEST_F(XlsxOutput, SaveReplacesAnOldFileAndLeavesNoTemporaryFile)
{
    // Brackets and spaces must be taken literally, not as a pattern or a part of a workbook
    // reference.
    const std::string path = dir.file("[2024] 报告/结果[终稿].xlsx");
    fs::create_directory(dir.file("[2024] 报告"));
    {
        // The old file is no zip archive, so reading a cell back below proves that it was
        // replaced.
        std::ofstream(path) << "old content";
    }
    Write(1, 1, "新内容");
    book.Call("SaveAs", {path});
    XlsxFile file(path);
    EXPECT_EQ(file.Sheets().at(0).Cell("A1")->text, "新内容");
    // The saved file must be the sole entry, which rules out a leftover temporary or backup file.
    EXPECT_EQ(FolderEntries(dir.file("[2024] 报告")), std::vector<std::string>{"结果[终稿].xlsx"});

    // Saving again after a change writes the change; close with saving too.
    Write(2, 1, "第二次");
    // No path is given here: the one from SaveAs is used.
    book.Call("Close", {true});
    EXPECT_EQ(XlsxFile(path).Sheets().at(0).Cell("A2")->text, "第二次");
}

TEST_F(XlsxOutput, CellsKeepTheirKindsAndFormats)
{
    sheet.Put("Name", "校对结果");
    sheet.Get("Columns", {1}).Put("NumberFormatLocal", "@");
    Write(1, 1, "1.10");
    // Column A has the text format, so the number 7 must reach the file as text.
    Write(2, 1, 7);
    Write(1, 2, "2.10");
    Write(2, 2, 3.25);
    Write(3, 2, false);
    // Bold goes to a cell in a column without a format, so its style comes from the cell alone.
    Cell(1, 2).Get("Font").Put("Bold", true);
    Cell(4, 3).Put("WrapText", true); // formatted, never written
    sheet.Get("Columns", {4}).Put("NumberFormatLocal", "0.00");
    Write(1, 4, 1.5);
    // A cell set back to the general format in a formatted column.
    Cell(2, 4).Put("NumberFormatLocal", "G/通用格式");
    // Must be written with the general format although column D has "0.00".
    Write(2, 4, 2);
    const std::string path = dir.file("kinds.xlsx");
    book.Call("SaveAs", {path});

    XlsxFile file(path);
    ASSERT_EQ(file.Sheets().size(), 1u);
    const auto& s = file.Sheets()[0];
    EXPECT_EQ(s.name, "校对结果");

    const auto* a1 = s.Cell("A1");
    ASSERT_NE(a1, nullptr);
    EXPECT_EQ(a1->text, "1.10");
    EXPECT_TRUE(a1->IsText());
    // 49 is the file format's built-in number for "@", so it needs no format code of its own.
    EXPECT_EQ(file.Format(a1->style).numFmtId, 49);
    EXPECT_EQ(s.Cell("A2")->text, "7");
    EXPECT_TRUE(s.Cell("A2")->IsText());
    // The column carries the format too, so that cells filled in later get it.
    ASSERT_TRUE(s.ColumnStyle(1).has_value());
    EXPECT_EQ(file.Format(*s.ColumnStyle(1)).numFmtId, 49);

    // Text in a general column stays text; numbers and booleans stay theirs.
    EXPECT_TRUE(s.Cell("B1")->IsText());
    EXPECT_EQ(s.Cell("B1")->text, "2.10");
    EXPECT_TRUE(file.Format(s.Cell("B1")->style).bold);
    // A cell without a type attribute holds a number, while "b" marks a boolean stored as 0 or 1.
    EXPECT_EQ(s.Cell("B2")->type, "");
    EXPECT_EQ(s.Cell("B2")->text, "3.25");
    EXPECT_EQ(s.Cell("B3")->type, "b");
    EXPECT_EQ(s.Cell("B3")->text, "0");

    // A formatted cell without a value must still be stored, or its format would be lost.
    ASSERT_NE(s.Cell("C4"), nullptr);
    EXPECT_TRUE(file.Format(s.Cell("C4")->style).wrap);
    EXPECT_TRUE(s.Cell("C4")->text.empty());

    EXPECT_EQ(file.Format(s.Cell("D1")->style).formatCode, "0.00");
    // Style 0 is the default one; without it here the column's "0.00" would seem to apply.
    EXPECT_EQ(s.Cell("D2")->style, 0);
    EXPECT_EQ(s.Cell("D2")->text, "2");
}

TEST_F(XlsxOutput, PanesFilterAndWidthsReachTheFile)
{
    for (int r = 1; r <= 4; ++r)
        for (int c = 1; c <= 3; ++c)
            Write(r, c, "r" + std::to_string(r) + "c" + std::to_string(c));
    sheet.Get("Columns", {2}).Put("ColumnWidth", 50);
    // ActiveWindow follows the active sheet, so this has to come before the window is fetched.
    sheet.Call("Activate");
    Variant window = app.Get("ActiveWindow");
    window.Put("SplitRow", 1);
    window.Put("SplitColumn", 0);
    window.Put("FreezePanes", true);
    // Only the header row is given; the stored filter must grow to the last filled row, A1:C4.
    sheet.Get("Range", {Cell(1, 1), Cell(1, 3)}).Call("AutoFilter");
    const std::string path = dir.file("panes.xlsx");
    book.Call("SaveAs", {path});

    const XlsxFile file(path);
    const auto& s = file.Sheets().at(0);
    ASSERT_TRUE(s.pane.has_value());
    EXPECT_EQ(s.pane->ySplit, 1);
    EXPECT_EQ(s.pane->xSplit, 0);
    // With one row frozen, the scrolling part starts at row 2, hence A2.
    EXPECT_EQ(s.pane->topLeftCell, "A2");
    EXPECT_EQ(s.pane->state, "frozen");
    EXPECT_EQ(s.autoFilterRef, "A1:C4");
    // The file holds the width with padding added: 50 characters become 50.7109375.
    EXPECT_DOUBLE_EQ(s.ColumnWidth(2).value_or(0), zantoro::test::StoredColumnWidth(50));
    // A column left at its default width gets no entry.
    EXPECT_FALSE(s.ColumnWidth(1).has_value());
    EXPECT_EQ(s.dimension, "A1:C4");
}

TEST_F(XlsxOutput, TextThatXmlCannotCarryIsRepairedBeforeSaving)
{
    Write(1, 1, "坏\xFF字节");
    Write(1, 2, "控制\x01\x0B字符");
    Write(1, 3, std::string("空字符") + '\0' + "之后的文字" + '\0');
    book.Call("SaveAs", {dir.file("bytes.xlsx")});
    const XlsxFile file(dir.file("bytes.xlsx"));
    EXPECT_EQ(file.Sheets().at(0).Cell("A1")->text, "坏\xEF\xBF\xBD字节");
    // Control characters are stored in the file format's escaped form.
    EXPECT_EQ(file.Sheets().at(0).Cell("B1")->text, "控制_x0001__x000B_字符");
    // A NUL, which no XML can carry, is left out; the text after it stays.
    EXPECT_EQ(file.Sheets().at(0).Cell("C1")->text, "空字符之后的文字");
}

TEST_F(XlsxOutput, TwoWorkbooksAreIndependentFiles)
{
    Variant other = app.Get("Workbooks").Call("Add");
    Write(1, 1, "first");
    // Writes and saves alternate between the books, so data shared by both, or a save that follows
    // the active workbook, would show up.
    other.Get("Worksheets").Get("Item", {1}).Put("Cells", {1, 1}, "second");
    book.Call("SaveAs", {dir.file("a.xlsx")});
    other.Call("SaveAs", {dir.file("b.xlsx")});
    EXPECT_EQ(XlsxFile(dir.file("a.xlsx")).Sheets().at(0).Cell("A1")->text, "first");
    EXPECT_EQ(XlsxFile(dir.file("b.xlsx")).Sheets().at(0).Cell("A1")->text, "second");
}
