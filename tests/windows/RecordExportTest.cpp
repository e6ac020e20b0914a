// The findings export at the limits of a workbook: it writes every stored
// finding, whatever its length or content.
#include "platform/automation/ClassRegistry.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/spreadsheet/reader/XlsxReader.h"
#include "store/CheckRecords.h"
#include "store/StoreFixture.h"
#include "support/support_Repeat.h"
#include "windows/frmRecordMgr.h"

#include <gtest/gtest.h>

namespace zantoro {
namespace {

using test::Repeat;

class RecordExportTest : public test::StoreFixture {
protected:
    // Keeps the built-in spreadsheet registered under the program id while the fixture lives, so
    // the export has an application to start.
    automation::ScopedRegistration wps{spreadsheet::kSpreadsheetProgId, spreadsheet::CreateSpreadsheetApplication};
};

TEST_F(RecordExportTest, ALongFindingIsCutInItsCellAndANulLosesNothingAfterIt)
{
    const std::int64_t doc = InsertDocRecord(dir.file("报告.docx"), "报告.docx", 1, 1, "{C}");
    InsertChapterStatus(doc, 1, "1 总则", "1", "总则", 1);
    const std::string longText = Repeat("长", 40000);
    // A literal with the NUL inside would end there when made into a std::string, so the byte is
    // added by itself.
    const std::string withNul = std::string("前半") + '\0' + "后半";
    InsertCheckResult(doc, GetChapterId(doc, 1), longText, withNul, "错别字");
    // This second finding must still reach row 3 after the cut one in row 2.
    InsertCheckResult(doc, GetChapterId(doc, 1), "短", "改短", "标点");
    // The store keeps both texts whole.
    EXPECT_EQ(Scalar("SELECT LENGTH(origin_text) FROM check_results ORDER BY result_id LIMIT 1"), "40000");

    TfrmRecordMgr window;
    int count = 0;
    const std::string target = dir.file("导出.xlsx");
    ASSERT_TRUE(window.ExportResults(doc, target, count));
    EXPECT_EQ(count, 2);
    const test::XlsxFile file(target);
    const test::XlsxSheet& sheet = file.Sheets().at(0);
    // A cell holds at most 32767 characters; the mark takes 6 of them, so 32761 of the 40000 stay
    // in front of it.
    EXPECT_EQ(sheet.Cell("C2")->text, Repeat("长", 32767 - 6) + "…（已截断）");
    EXPECT_EQ(sheet.Cell("D2")->text, "前半后半");
    EXPECT_EQ(sheet.Cell("C3")->text, "短");
}

} // namespace
} // namespace zantoro
