/*
 * Writes result sheets through the office classes into real xlsx files and parses those files to
 * check what was stored. The fixture registers the built-in spreadsheet application, and each test
 * then writes rows, saves the book and reads the saved path. The layout calls have a fixed order:
 * begin the sheet, append the rows, finish it, and only then save and close. One test has
 * LibreOffice convert the file to CSV, as a second reader independent of the project's own. The
 * last part covers texts too long for a cell and rows too many for a sheet.
 */
#include "office/ExcelApp.h"
#include "office/ResultSheet.h"
#include "office/WorkBook.h"
#include "office/WorkSheet.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/spreadsheet/reader/XlsxReader.h"
#include "support/support_Repeat.h"
#include "support/support_TempDir.h"

#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace zantoro;
using test::CellRef;
using test::StoredColumnWidth;
using test::XlsxFile;

namespace fs = std::filesystem;

namespace {

using Rows = std::vector<std::vector<std::string>>;

// The titles are spelled out here, not taken from the writing code, so a changed title or column
// order shows up. Column c of a sheet is entry c - 1.
const std::vector<std::string> kHeader{"章节编号", "章节名",  "有问题的文本原文片段", "AI反馈的问题或修改建议",
                                       "问题类型", "章节路径"};

// "1.10" and "2.10" would come back as 1.1 and 2.1 if they were stored as numbers. The line break,
// the quotes and the comma test CSV quoting, and the blanks test empty cells at the start, middle
// and end of a row.
const Rows kFindings{
    {"1.10", "总则", "本办法自发布之日起施行", "建议改为“本办法自印发之日起施行”", "用词不当", "1 总则"},
    {"2.10", "适用范围", "", "缺少主语", "语法", "2 范围/2.10 适用范围"},
    {"3", "定义", "第一行\n第二行稍长一些的文字", "标点：应使用全角逗号，", "标点", ""},
    {"", "", "引号\"和逗号,混在一起", "无章节的发现", "其他", ""},
};

// Writes a result sheet the way the check run (textColumn) or the findings
// export (no column format) does, and returns the path written.
std::string WriteResultSheet(const std::string& path, bool textColumn, const Rows& rows)
{
    TExcelApp app;
    auto book = app.AddWorkbook();
    {
        // The inner block lets go of the sheet before the book is saved and closed.
        auto sheet = book->GetSheet(1);
        // The format is set before any row is written, so the values of column 1 arrive in cells
        // that already hold text.
        if (textColumn)
            sheet->SetColumnFormat(1, "@");
        BeginResultSheet(*sheet);
        for (const auto& row : rows)
            sheet->AppendRow(row);
        FinishResultSheet(*sheet);
    }
    auto written = book->SaveAs(path);
    book->Close();
    // An empty string means that SaveAs gave no path.
    return written.value_or("");
}

class ResultWorkbook : public ::testing::Test {
protected:
    // Makes the built-in spreadsheet answer to this name while a test runs. gtest builds a new
    // fixture for each test, so the registration and the folder are not shared between tests.
    automation::ScopedRegistration wps{"KET.Application", spreadsheet::CreateSpreadsheetApplication};
    test::TempDir dir;
};

// A minimal CSV reader: fields separated by commas, quoted fields may hold
// commas, doubled quotes and line breaks.
Rows ParseCsv(const std::string& text)
{
    // The last row is always the one being filled, so parsing starts with one empty row.
    Rows rows(1);
    std::string field;
    bool quoted = false;
    bool any = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char ch = text[i];
        if (quoted) {
            // Inside quotes a doubled quote stands for one quote character and the second is
            // skipped. This check must come before the next one, which would take the first of the
            // pair as the end of the field.
            if (ch == '"' && i + 1 < text.size() && text[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (ch == '"') {
                quoted = false;
            } else {
                field += ch;
            }
        } else if (ch == '"') {
            quoted = true;
        } else if (ch == ',') {
            rows.back().push_back(field);
            field.clear();
        } else if (ch == '\n' || ch == '\r') {
            // "\r\n" is one line break; without the skip it would add a row holding one empty
            // field.
            if (ch == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                ++i;
            // The field is stored even when empty, so a line that ends in a comma keeps its blank
            // last column, as the third finding needs.
            rows.back().push_back(field);
            field.clear();
            rows.emplace_back();
        } else {
            field += ch;
        }
        any = true;
    }
    // Stores the last field of a text that does not end in a line break. For "a," the field is
    // empty but the row already holds "a", so the blank second field is kept.
    if (!field.empty() || (any && !rows.back().empty()))
        rows.back().push_back(field);
    // A final line break opens a row that never gets a field; it is dropped here, and so is the
    // starting row of an empty text.
    if (rows.back().empty())
        rows.pop_back();
    return rows;
}

} // namespace

TEST_F(ResultWorkbook, RoundTripKeepsEveryPropertyOfTheCheckRunSheet)
{
    const std::string path = WriteResultSheet(dir.file("校对结果报告20250102030405.xlsx"), true, kFindings);
    ASSERT_EQ(path, dir.file("校对结果报告20250102030405.xlsx"));

    const XlsxFile file(path);
    ASSERT_EQ(file.Sheets().size(), 1u);
    const test::XlsxSheet& s = file.Sheets()[0];
    EXPECT_EQ(s.name, "校对结果");
    // One header row and four findings, so the last row is 5.
    const int lastRow = 1 + static_cast<int>(kFindings.size());

    // Header: six bold titles.
    for (int c = 1; c <= 6; ++c) {
        const auto* cell = s.Cell(CellRef(1, c));
        ASSERT_NE(cell, nullptr) << c;
        EXPECT_EQ(cell->text, kHeader[static_cast<std::size_t>(c - 1)]);
        EXPECT_TRUE(file.Format(cell->style).bold) << c;
    }
    // Findings: text as written, empty values leave no text, body not bold,
    // every cell of the used range wrapped.
    for (int r = 2; r <= lastRow; ++r)
        for (int c = 1; c <= 6; ++c) {
            const std::string& expected = kFindings[static_cast<std::size_t>(r - 2)][static_cast<std::size_t>(c - 1)];
            const auto* cell = s.Cell(CellRef(r, c));
            ASSERT_NE(cell, nullptr) << CellRef(r, c);
            EXPECT_EQ(cell->text, expected) << CellRef(r, c);
            // An empty value has no text whose type could be checked; the cell must still exist,
            // because it carries the wrap format.
            if (!expected.empty()) {
                EXPECT_TRUE(cell->IsText()) << CellRef(r, c);
            }
            EXPECT_TRUE(file.Format(cell->style).wrap) << CellRef(r, c);
            EXPECT_FALSE(file.Format(cell->style).bold) << CellRef(r, c);
        }
    EXPECT_TRUE(file.Format(s.Cell("A1")->style).wrap);

    // Column 1 is text: the cells and the column carry format "@".
    EXPECT_EQ(file.Format(s.Cell("A2")->style).numFmtId, 49);
    EXPECT_EQ(file.Format(s.Cell("A3")->style).numFmtId, 49);
    // The column's own style is checked as well, since it applies to cells that the file does not
    // store.
    ASSERT_TRUE(s.ColumnStyle(1).has_value());
    EXPECT_EQ(file.Format(*s.ColumnStyle(1)).numFmtId, 49);
    // Format 0 in column 2 shows that the text format stops at column 1.
    EXPECT_EQ(file.Format(s.Cell("B2")->style).numFmtId, 0);

    // Widths: columns 3 and 4 set to 50; the others fitted to their widest
    // line (wide characters count double) plus one unit.
    EXPECT_DOUBLE_EQ(s.ColumnWidth(3).value_or(0), StoredColumnWidth(50));
    EXPECT_DOUBLE_EQ(s.ColumnWidth(4).value_or(0), StoredColumnWidth(50));
    // Four wide characters count 8, plus 1 gives 9.
    EXPECT_DOUBLE_EQ(s.ColumnWidth(1).value_or(0), StoredColumnWidth(9));  // "章节编号"
    EXPECT_DOUBLE_EQ(s.ColumnWidth(2).value_or(0), StoredColumnWidth(9));  // "适用范围"
    EXPECT_DOUBLE_EQ(s.ColumnWidth(5).value_or(0), StoredColumnWidth(9));  // "问题类型"
    // The wide characters count 4 + 8 and the digits, dots, spaces and slash 8, so 20 plus 1 gives
    // 21.
    EXPECT_DOUBLE_EQ(s.ColumnWidth(6).value_or(0), StoredColumnWidth(21)); // "2 范围/2.10 适用范围"

    // First row frozen, no column; filter on row 1 over the used columns.
    ASSERT_TRUE(s.pane.has_value());
    EXPECT_EQ(s.pane->state, "frozen");
    EXPECT_EQ(s.pane->ySplit, 1);
    EXPECT_EQ(s.pane->xSplit, 0);
    // The part that scrolls starts right below the frozen header.
    EXPECT_EQ(s.pane->topLeftCell, "A2");
    EXPECT_EQ(s.autoFilterRef, "A1:F" + std::to_string(lastRow));
    EXPECT_EQ(s.dimension, "A1:F" + std::to_string(lastRow));
}

TEST_F(ResultWorkbook, ExportSheetKeepsTheGeneralFormatInColumnOne)
{
    const std::string path = WriteResultSheet(dir.file("导出.xlsx"), false, kFindings);
    const XlsxFile file(path);
    const test::XlsxSheet& s = file.Sheets()[0];
    EXPECT_EQ(file.Format(s.Cell("A2")->style).numFmtId, 0);
    // The file may leave the column style out or store one with the general format; both are
    // accepted.
    EXPECT_FALSE(s.ColumnStyle(1).has_value() && file.Format(*s.ColumnStyle(1)).numFmtId != 0);
    // The callers write text, so "1.10" is still the text "1.10".
    EXPECT_TRUE(s.Cell("A2")->IsText());
    EXPECT_EQ(s.Cell("A2")->text, "1.10");
    EXPECT_EQ(s.autoFilterRef, "A1:F5");
}

TEST_F(ResultWorkbook, HeaderOnlySheetOfAnExportWithoutFindings)
{
    const std::string path = WriteResultSheet(dir.file("空.xlsx"), false, {});
    const XlsxFile file(path);
    const test::XlsxSheet& s = file.Sheets()[0];
    EXPECT_EQ(s.Cell("F1")->text, "章节路径");
    // Row 2 is absent, not just blank, and the filter then covers the header row alone.
    EXPECT_EQ(s.Cell("A2"), nullptr);
    EXPECT_EQ(s.autoFilterRef, "A1:F1");
    ASSERT_TRUE(s.pane.has_value());
    EXPECT_EQ(s.pane->ySplit, 1);
}

TEST_F(ResultWorkbook, LibreOfficeReadsTheCellsBack)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";

    // The brackets must survive in the saved name, because the CSV file looked for below is named
    // after it.
    const std::string path = WriteResultSheet(dir.file("校对结果[报告]20250102030405.xlsx"), true, kFindings);
    ASSERT_FALSE(path.empty());
    const fs::path out = dir.path() / "csv";
    fs::create_directory(out);

    QProcess process;
    // Error output joins the normal output, so the failure messages below show both.
    process.setProcessChannelMode(QProcess::MergedChannels);
    // A profile of its own keeps this run apart from a LibreOffice the user may have open, which
    // could otherwise take over the request.
    const QString profile = QUrl::fromLocalFile(QString::fromStdString((dir.path() / "profile").string())).toString();
    // Filter options: comma, double quote, UTF-8 (76), from line 1.
    process.start(soffice, QStringList{"-env:UserInstallation=" + profile, "--headless", "--norestore", "--nolockcheck",
                                       "--convert-to", "csv:Text - txt - csv (StarCalc):44,34,76,1", "--outdir",
                                       QString::fromStdString(out.string()), QString::fromStdString(path)});
    ASSERT_TRUE(process.waitForStarted(30000));
    if (!process.waitForFinished(180000)) {
        // The process is stopped and waited for, so that the QProcess object is not destroyed
        // while it still runs.
        process.kill();
        process.waitForFinished(5000);
        FAIL() << "LibreOffice did not finish in time";
    }
    const std::string output = process.readAll().toStdString();
    ASSERT_EQ(process.exitCode(), 0) << output;

    const fs::path csv = out / "校对结果[报告]20250102030405.csv";
    // Checked apart from the exit code, because soffice can end with 0 without having written a
    // file.
    ASSERT_TRUE(fs::exists(csv)) << output;
    // Binary mode hands the line breaks to ParseCsv as they stand in the file.
    std::ifstream in(csv, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();

    // The whole grid is compared at once, so a lost blank field, a split line or "1.10" read as a
    // number would each make it differ.
    Rows expected{kHeader};
    expected.insert(expected.end(), kFindings.begin(), kFindings.end());
    EXPECT_EQ(ParseCsv(text.str()), expected);
}

namespace {

using test::Repeat;

// UTF-16 code units of UTF-8 text: how the spreadsheet applications count.
std::size_t Utf16Units(const std::string& s)
{
    std::size_t n = 0;
    // The bytes must be unsigned: as negative values the lead bytes of four-byte characters would
    // never reach 0xF0. Continuation bytes are skipped, so "错" with three bytes counts 1 and "😀"
    // with four counts 2, a surrogate pair.
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80)
            n += c >= 0xF0 ? 2 : 1;
    return n;
}

} // namespace

TEST(FitCellText, TextsLongerThanACellHoldsAreCutWithAMark)
{
    // The limit is 32767 units, not characters or bytes: 16383 emoji take 32766 and the added "a"
    // just fits, while 16384 emoji take 32768 and are cut.
    const struct {
        std::string text;
        bool cut;
    } cases[] = {
        {Repeat("a", 32767), false},      {Repeat("a", 32768), true},        {Repeat("错", 32767), false},
        {Repeat("错", 32768), true},      {Repeat("😀", 16383) + "a", false}, // 32767 units
        {Repeat("😀", 16384), true},       {Repeat("错", 40000), true},       {"短文本", false},
        {"a" + Repeat("😀", 20000), true}, // the cut never splits a character
    };
    for (const auto& c : cases) {
        const std::string fitted = FitCellText(c.text);
        EXPECT_LE(Utf16Units(fitted), kMaxCellText);
        if (!c.cut) {
            EXPECT_EQ(fitted, c.text);
            continue;
        }
        EXPECT_TRUE(fitted.ends_with(kCutMark)) << Utf16Units(c.text);
        // Without the mark, what is left must be an unchanged beginning of the original text.
        const std::string kept = fitted.substr(0, fitted.size() - kCutMark.size());
        EXPECT_TRUE(c.text.starts_with(kept));
        // As much as fits is kept: one more character would not.
        EXPECT_GT(Utf16Units(kept) + 2 + Utf16Units(std::string(kCutMark)), kMaxCellText);
    }
}

// Inherits the registration and the folder, and adds a way to write with a sheet size small enough
// to overflow in a test.
class ResultSheetWriterTest : public ResultWorkbook {
protected:
    // Rows through TResultSheetWriter with sheets of sheetRows rows.
    std::string Write(const Rows& rows, int sheetRows, bool textColumn = true)
    {
        TExcelApp app;
        auto book = app.AddWorkbook();
        {
            // The writer starts on the first sheet and gets the book as well, in which it
            // continues when a sheet is full. sheetRows includes the header row.
            TResultSheetWriter writer(*book, book->GetSheet(1), textColumn, sheetRows);
            for (const auto& row : rows)
                writer.AppendRow(row);
            // Finish follows the last row and comes before the save, so that the last sheet is
            // stored complete.
            writer.Finish();
        }
        auto written = book->SaveAs(dir.file("结果.xlsx"));
        book->Close();
        return written.value_or("");
    }
};

TEST_F(ResultSheetWriterTest, ALongFindingIsCutInItsCellAndANulLosesNothingAfterIt)
{
    const std::string longText = Repeat("长", 40000);
    // The NUL is appended as a character, because a single literal containing it would end there
    // when turned into a string.
    const std::string withNul = std::string("前半段") + '\0' + "后半段";
    const std::string path = Write({{"1", "章", longText, withNul, "错别字", "1 章"}}, kSheetRows);
    ASSERT_FALSE(path.empty());
    const XlsxFile file(path);
    const test::XlsxSheet& s = file.Sheets()[0];
    // The cell holds 32767 units, of which the mark takes 6, so 32761 characters of the text
    // remain.
    EXPECT_EQ(s.Cell("C2")->text, Repeat("长", 32767 - 6) + std::string(kCutMark));
    // The NUL itself is dropped and the text on both sides of it is joined.
    EXPECT_EQ(s.Cell("D2")->text, "前半段后半段");
    EXPECT_EQ(s.Cell("E2")->text, "错别字");
}

TEST_F(ResultSheetWriterTest, RowsBeyondASheetContinueOnSheetsOfTheSameLayout)
{
    Rows rows;
    for (int i = 1; i <= 7; ++i)
        rows.push_back(
            {std::to_string(i) + ".10", "章" + std::to_string(i), "原文" + std::to_string(i), "建议", "标点", "路径"});
    // Three rows a sheet: the header and two findings.
    const std::string path = Write(rows, 3);
    const XlsxFile file(path);
    // Seven findings at two a sheet fill three sheets and leave one for a fourth.
    ASSERT_EQ(file.Sheets().size(), 4u);
    const char* names[] = {"校对结果", "校对结果2", "校对结果3", "校对结果4"};
    // Runs on across the sheets, so the texts must continue in order from one sheet to the next.
    int finding = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const test::XlsxSheet& s = file.Sheets()[i];
        EXPECT_EQ(s.name, names[i]);
        for (int c = 1; c <= 6; ++c) {
            EXPECT_EQ(s.Cell(CellRef(1, c))->text, kHeader[static_cast<std::size_t>(c - 1)]);
            EXPECT_TRUE(file.Format(s.Cell(CellRef(1, c))->style).bold);
        }
        // No sheet goes past its three rows.
        EXPECT_EQ(s.Cell("A4"), nullptr);
        // The second condition ends the last sheet's check after row 2, since only the seventh
        // finding is there.
        for (int r = 2; r <= 3 && finding < 7; ++r, ++finding) {
            EXPECT_EQ(s.Cell(CellRef(r, 3))->text, "原文" + std::to_string(finding + 1));
            EXPECT_EQ(file.Format(s.Cell(CellRef(r, 1))->style).numFmtId, 49);
            EXPECT_TRUE(s.Cell(CellRef(r, 1))->IsText());
        }
        EXPECT_DOUBLE_EQ(s.ColumnWidth(3).value_or(0), StoredColumnWidth(50));
        EXPECT_DOUBLE_EQ(s.ColumnWidth(4).value_or(0), StoredColumnWidth(50));
        // Only the start is compared, because the last sheet has fewer rows than the full ones.
        EXPECT_TRUE(s.autoFilterRef.starts_with("A1:F")) << s.autoFilterRef;
        ASSERT_TRUE(s.pane.has_value());
        EXPECT_EQ(s.pane->ySplit, 1);
    }
    // All seven findings were met, so the loops above did not stop early.
    EXPECT_EQ(finding, 7);
}
