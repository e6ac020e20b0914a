// Findings at the limits of a workbook: a text longer than a cell holds, a
// NUL inside a finding, more rows than one sheet has. Each document still
// gets a workbook that other spreadsheet programs open, and the run goes on.
#include "CheckRunFixture.h"
#include "app/FileSelector.h"
#include "app/LogMemo.h"
#include "app/RunFormat.h"
#include "platform/spreadsheet/reader/XlsxReader.h"
#include "store/CheckRecords.h"
#include "store/DbTransaction.h"
#include "support/support_Repeat.h"

#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

namespace fs = std::filesystem;

const std::string kLongOri = Repeat("长", 40000);
const std::string kNulFix = std::string("前半") + '\0' + "后半";

// Another program's view of a workbook: openpyxl (the system's python3
// package), giving per sheet "name rows C2-length" lines; nothing when it
// is not installed.
std::optional<std::string> ReadWithOpenpyxl(const std::string& path)
{
    const QString python = QStringLiteral("/usr/bin/python3");
    QProcess probe;
    probe.start(python, {QStringLiteral("-c"), QStringLiteral("import openpyxl")});
    if (!probe.waitForFinished(30000) || probe.exitCode() != 0)
        return std::nullopt;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(python, {QStringLiteral("-c"),
                     QStringLiteral("import sys, openpyxl\n"
                                    "wb = openpyxl.load_workbook(sys.argv[1], read_only=True)\n"
                                    "for ws in wb.worksheets:\n"
                                    "    rows = 0\n"
                                    "    c2 = 0\n"
                                    "    for i, row in enumerate(ws.iter_rows(values_only=True)):\n"
                                    "        rows += 1\n"
                                    "        if i == 1: c2 = len(row[2] or '')\n"
                                    "    print(ws.title, rows, c2)\n"),
                     QString::fromStdString(path)});
    if (!p.waitForFinished(600000))
        return "openpyxl did not finish";
    return p.readAll().toStdString() + (p.exitCode() == 0 ? "" : "exit " + std::to_string(p.exitCode()));
}

// LibreOffice's view: the first sheet converted to CSV, its line count;
// nothing when LibreOffice is not installed.
std::optional<std::string> ConvertWithLibreOffice(const std::string& path, const TempDir& dir)
{
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (soffice.isEmpty())
        return std::nullopt;
    const fs::path out = dir.path() / "csv";
    fs::create_directories(out);
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    const QString profile = QUrl::fromLocalFile(QString::fromStdString((dir.path() / "profile").string())).toString();
    p.start(soffice, {QStringLiteral("-env:UserInstallation=") + profile, QStringLiteral("--headless"),
                      QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                      QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1"), QStringLiteral("--outdir"),
                      QString::fromStdString(out.string()), QString::fromStdString(path)});
    if (!p.waitForFinished(900000))
        return "LibreOffice did not finish";
    const fs::path csv = out / (fs::path(path).stem().string() + ".csv");
    if (!fs::exists(csv))
        return "no CSV: " + p.readAll().toStdString();
    std::ifstream in(csv, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class WorkbookLimitsTest : public LoopbackFormTest {
protected:
    void SetUp() override
    {
        RegisterOfficeApplications();
        StartService([](const ChatRequest& r, int) {
            if (IsConnectionTest(r))
                return ChatServer::Answer("连接测试成功", 12);
            // The long document's chapters answer with a finding at the
            // limits; the other document's as usual.
            if (r.body.find("这是第77章") != std::string::npos)
                return ChatServer::Answer("[@ITEM][@CID]1[/@CID][@ORI]" + kLongOri + "[/@ORI][@FIX]" + kNulFix +
                                          "[/@FIX][@TYPE]错别字[/@TYPE][/@ITEM]");
            return AnswerChunk(r);
        });
        NewForm();
    }
    void Run(const std::vector<std::string>& files) { CheckFiles(*form, files); }
    std::string LogText()
    {
        std::string all;
        for (const std::string& l : form->findChild<TLogMemo*>(QStringLiteral("memoLog"))->Lines())
            all += l + "\n";
        return all;
    }
    std::string Record(const std::string& column, const std::string& fileName)
    {
        auto q = GetGlobalDB()->CreateQuery();
        q->SetSQL("SELECT " + column + " FROM doc_check_records WHERE doc_filename = :name");
        q->BindText("name", fileName);
        q->Open();
        return q->Eof() ? std::string() : q->Field(0).AsString();
    }
};

TEST_F(WorkbookLimitsTest, AFindingLongerThanACellAndOneWithANulGetTheirWorkbookAndTheRunGoesOn)
{
    const std::string longDoc = sandbox.Dir().file("超长发现.docx");
    DocxBuilder b;
    b.AddHeadingStyles(1);
    DocxParagraph heading;
    heading.text = "超长";
    heading.style = "Heading1";
    b.AddParagraph(heading);
    b.AddParagraph(LongText(300, 77));
    b.Save(longDoc);
    const std::string next = sandbox.Dir().file("下一个.docx");
    WriteDoc(next, DocSpec{{300, 300}, false});

    Run({longDoc, next});

    EXPECT_TRUE(boxes.Requests().empty());
    EXPECT_EQ(Record("status", "超长发现.docx"), "completed") << LogText();
    EXPECT_EQ(Record("status", "下一个.docx"), "completed") << LogText();
    const std::string book = Record("result_file_path", "超长发现.docx");
    ASSERT_FALSE(book.empty()) << LogText();
    const XlsxFile file(book);
    const XlsxSheet& sheet = file.Sheets().at(0);
    EXPECT_EQ(sheet.Cell("C2")->text, Repeat("长", 32767 - 6) + "…（已截断）");
    EXPECT_EQ(sheet.Cell("D2")->text, "前半后半");
    // The store keeps the whole text.
    EXPECT_EQ(QueryText("SELECT LENGTH(origin_text) FROM check_results WHERE problem_type = '错别字' AND "
                        "LENGTH(origin_text) > 1000"),
              "40000");

    if (const auto seen = ReadWithOpenpyxl(book)) {
        EXPECT_EQ(*seen, "校对结果 2 32767\n");
    }
    const TempDir scratch;
    if (const auto csv = ConvertWithLibreOffice(book, scratch)) {
        EXPECT_NE(csv->find(Repeat("长", 32761) + "…（已截断）"), std::string::npos) << csv->substr(0, 300);
    }
}

// More finding rows than one sheet holds: the workbook written from the
// stored findings of a fully checked document continues on a second sheet.
// Writing and reading a million rows takes minutes, so this runs only when
// ZANTORO_LARGE_TESTS is set.
TEST_F(WorkbookLimitsTest, MoreFindingsThanASheetHasContinueOnASecondSheet)
{
    if (!std::getenv("ZANTORO_LARGE_TESTS"))
        GTEST_SKIP() << "set ZANTORO_LARGE_TESTS=1 to write a workbook of 1 050 000 rows";
    constexpr int kRows = 1050000;
    const std::string doc = sandbox.Dir().file("百万条.docx");
    WriteDoc(doc, DocSpec{{300}, false});
    const std::string next = sandbox.Dir().file("下一个.docx");
    WriteDoc(next, DocSpec{{300, 300}, false});
    {
        // A record whose only chapter was judged with kRows findings, but
        // whose workbook was never written.
        TDbTransaction tx(GetGlobalDB());
        const std::int64_t id = InsertDocRecord(doc, "百万条.docx", FileDosTimestamp(doc), 1, "{C}");
        InsertChapterStatus(id, 1, "1 第1章", "1", "第1章", 1);
        UpdateChapterStatus(id, 1, "checked", kRows);
        const std::int64_t chapter = GetChapterId(id, 1);
        for (int i = 0; i < kRows; ++i)
            InsertCheckResult(id, chapter, "原文" + std::to_string(i), "建议", "标点");
        tx.Commit();
    }

    Run({doc, next});

    EXPECT_TRUE(boxes.Requests().empty());
    EXPECT_EQ(Record("status", "百万条.docx"), "completed") << LogText().substr(0, 2000);
    EXPECT_EQ(Record("status", "下一个.docx"), "completed");
    const std::string book = Record("result_file_path", "百万条.docx");
    ASSERT_FALSE(book.empty());
    const XlsxFile file(book);
    ASSERT_EQ(file.Sheets().size(), 2u);
    EXPECT_EQ(file.Sheets()[0].name, "校对结果");
    EXPECT_EQ(file.Sheets()[1].name, "校对结果2");
    EXPECT_EQ(file.Sheets()[0].Cell("C1048576")->text, "原文1048574");
    EXPECT_EQ(file.Sheets()[1].Cell("C1")->text, "有问题的文本原文片段");
    EXPECT_EQ(file.Sheets()[1].Cell("C2")->text, "原文1048575");
    EXPECT_EQ(file.Sheets()[1].Cell("C" + std::to_string(kRows - 1048575 + 1))->text,
              "原文" + std::to_string(kRows - 1));

    if (const auto seen = ReadWithOpenpyxl(book)) {
        EXPECT_EQ(*seen, "校对结果 1048576 3\n校对结果2 " + std::to_string(kRows - 1048575 + 1) + " 9\n");
    }
    const TempDir scratch;
    if (const auto csv = ConvertWithLibreOffice(book, scratch)) {
        EXPECT_EQ(std::count(csv->begin(), csv->end(), '\n'), 1048576) << csv->substr(0, 300);
    }
}

} // namespace
} // namespace zantoro::test
