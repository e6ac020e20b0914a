/*
 * Saves a workbook through the wrappers to real folders on disk and checks the returned path, the
 * recorded engine calls, the log and the files left behind. SetUp opens an application and a
 * workbook with one header row; a test then picks a path, starts a log capture and calls SaveAs.
 * Success gives the path back and leaves the log empty, failure gives an empty optional and one
 * log line.
 */
#include "SpreadsheetFixture.h"
#include "office/ExcelApp.h"
#include "office/WorkBook.h"
#include "office/WorkSheet.h"
#include "platform/spreadsheet/reader/XlsxReader.h"
#include "support/support_LogCapture.h"
#include "support/support_TempDir.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

using namespace zantoro;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using ::testing::StartsWith;

namespace fs = std::filesystem;

namespace {

class WorkBookSave : public ::testing::Test {
protected:
    void SetUp() override
    {
        app = std::make_unique<TExcelApp>();
        book = app->AddWorkbook();
        auto sheet = book->GetSheet(1);
        sheet->AppendRow({"章节编号", "章节名"});
    }

    // Declared first, so the registration exists before SetUp creates the application and is
    // destroyed last, after book and app.
    test::RecordedSpreadsheet spreadsheet;
    test::TempDir dir;
    std::unique_ptr<TExcelApp> app;
    std::unique_ptr<TWorkBook> book;
};

} // namespace

TEST_F(WorkBookSave, BracketsInFoldersAndNamesAreKept)
{
    const fs::path folder = dir.path() / "[2025]稿件" / "[终稿]";
    fs::create_directories(folder);
    const std::string path = (folder / "校对结果[修订]报告20250102030405.xlsx").string();
    test::LogCapture log;
    // Drops the calls made by SetUp, so the list checked below holds the save alone.
    spreadsheet.calls->clear();

    const std::optional<std::string> written = book->SaveAs(path);

    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(*written, path);
    EXPECT_THAT(*spreadsheet.calls, ElementsAre("Call SaveAs(" + path + ")"));
    EXPECT_TRUE(fs::is_regular_file(path));
    EXPECT_THAT(log.Messages(), IsEmpty());
    // Reads the file back from disk, so the header row from SetUp must have been written, not just
    // an empty workbook.
    EXPECT_EQ(test::XlsxFile(path).Sheets().at(0).Cell("A1")->text, "章节编号");
    // Nothing was written under names with blanks in place of the brackets.
    std::vector<std::string> topLevel;
    for (const auto& e : fs::directory_iterator(dir.path()))
        topLevel.push_back(e.path().filename().string());
    EXPECT_THAT(topLevel, ElementsAre("[2025]稿件"));
}

TEST_F(WorkBookSave, SaveIntoAMissingFolderIsReportedAndLogged)
{
    // The folder in this path is never created, and the empty dir checked below shows that SaveAs
    // does not create it either.
    const std::string path = dir.file("不存在的文件夹/校对结果.xlsx");
    test::LogCapture log;

    const std::optional<std::string> written = book->SaveAs(path);

    EXPECT_FALSE(written.has_value());
    ASSERT_THAT(log.Messages(), SizeIs(1));
    EXPECT_THAT(log.Messages()[0], StartsWith("保存工作簿失败："));
    EXPECT_THAT(log.Messages()[0], HasSubstr("文件夹不存在"));
    EXPECT_TRUE(fs::is_empty(dir.path()));
    // The workbook is still usable: a save to a good path works afterwards.
    EXPECT_EQ(book->SaveAs(dir.file("ok.xlsx")), dir.file("ok.xlsx"));
}
