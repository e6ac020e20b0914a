// What a check writes into a document's folder: never through a link that
// someone planted there, and always within the file system's name limit.
#include "CheckRunFixture.h"
#include "app/FileSelector.h"
#include "app/LogMemo.h"
#include "platform/spreadsheet/reader/XlsxReader.h"
#include "store/CheckRecords.h"
#include "support/support_Repeat.h"

#include <ctime>
#include <filesystem>
#include <fstream>

#include <unistd.h>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

namespace fs = std::filesystem;

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::string StampMs(std::time_t t, int ms)
{
    std::tm local{};
    localtime_r(&t, &local);
    char s[32];
    std::strftime(s, sizeof s, "%Y%m%d%H%M%S", &local);
    char out[40];
    std::snprintf(out, sizeof out, "%s%03d", s, ms);
    return out;
}

class FilesBesideDocumentTest : public LoopbackFormTest {
protected:
    void SetUp() override
    {
        RegisterOfficeApplications();
        StartService();
        NewForm();
    }
    void Run(const std::string& file) { CheckFiles(*form, {file}); }
    std::vector<std::string> LogLines() { return LogLinesOf(*form); }
    std::string LogLineAfter(const std::string& head)
    {
        for (const std::string& l : LogLines())
            if (l.starts_with(head))
                return l.substr(head.size());
        return {};
    }
    std::string LogText()
    {
        std::string all;
        for (const std::string& l : LogLines())
            all += l + "\n";
        return all;
    }
    static void WritePlainDoc(const std::string& path)
    {
        DocxBuilder b;
        b.AddParagraph(LongText(400, 1));
        b.Save(path);
    }
};

TEST_F(FilesBesideDocumentTest, LinksPlantedAtEveryNameWrittenBesideTheDocumentAreNeverFollowed)
{
    // A document without headings: the check writes its temporary copy and
    // its result workbook beside it.
    const std::string doc = sandbox.Dir().file("无标题稿.docx");
    WritePlainDoc(doc);
    TempDir elsewhere;
    const std::string outside = elsewhere.file("别人的文件.txt");
    const std::string content = "不可被改写的内容\n";
    std::ofstream(outside, std::ios::binary) << content;

    // Every name this check can write under in the next seconds, as this
    // process would build it: the copy and the workbook, their counters, and
    // the hidden temporary names written beside them.
    const std::time_t from = std::time(nullptr) - 1;
    constexpr int kSeconds = 20;
    const std::string pid = std::to_string(::getpid());
    int planted = 0;
    auto plant = [&](const std::string& path) {
        std::error_code ec;
        fs::create_symlink(outside, path, ec);
        planted += ec ? 0 : 1;
    };
    for (std::time_t t = from; t <= from + kSeconds; ++t) {
        // The first names are taken by links, so the workbook goes to the
        // next free one, whose temporary names are planted too.
        for (int counter = 0; counter <= 6; ++counter) {
            const std::string book = sandbox.Dir().file("校对结果无标题稿" + StampMs(t, 0).substr(0, 14) +
                                                        (counter > 0 ? "_" + std::to_string(counter) : "") + ".xlsx");
            if (counter <= 3)
                plant(book);
            const std::string hidden = fs::path(book).parent_path() / ("." + fs::path(book).filename().string());
            for (int n = 0; n < 10; ++n)
                plant(hidden + ".~" + pid + "-" + std::to_string(n));
        }
        for (int ms = 0; ms < 1000; ++ms) {
            const std::string copy = sandbox.Dir().file("无标题稿_AI检查临时_" + StampMs(t, ms) + ".docx");
            plant(copy);
            plant(sandbox.Dir().file("." + fs::path(copy).filename().string() + ".tmp-" + pid));
        }
    }
    ASSERT_GT(planted, 40000);

    Run(doc);

    EXPECT_TRUE(ReadAll(outside) == content) << "the file outside the folder was written";
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(outside)));
    EXPECT_EQ(QueryText("SELECT status FROM doc_check_records"), "completed") << LogText();
    // The names written were among the planted ones.
    const std::string book = QueryText("SELECT result_file_path FROM doc_check_records");
    ASSERT_FALSE(book.empty());
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(book))) << book;
    EXPECT_EQ(XlsxFile(book).Sheets().at(0).Cell("C2")->text, FindingOri(1));
    const std::string copyName = LogLineAfter("已删除临时副本文件：");
    ASSERT_FALSE(copyName.empty()) << LogText();
    const std::string copyStamp = copyName.substr(std::string("无标题稿_AI检查临时_").size(), 14);
    EXPECT_GE(copyStamp, StampMs(from, 0).substr(0, 14));
    EXPECT_LE(copyStamp, StampMs(from + kSeconds, 0).substr(0, 14));
    const std::string bookName = fs::path(book).filename().string();
    const std::string bookStamp = bookName.substr(std::string("校对结果无标题稿").size(), 14);
    EXPECT_GE(bookStamp, copyStamp);
    EXPECT_LE(bookStamp, StampMs(from + kSeconds, 0).substr(0, 14));
    // Nothing but the document, the workbook and the planted links remains.
    for (const auto& e : fs::directory_iterator(sandbox.Dir().path())) {
        const std::string name = e.path().filename().string();
        if (e.is_symlink() || e.path() == doc || e.path() == book || name == "data" || name == "config")
            continue;
        ADD_FAILURE() << "left behind: " << name;
    }
}

// Names at the file system's limit of 255 bytes: a long Chinese name that
// leaves no room for a longer temporary name, and documents without headings
// whose temporary copy would outgrow the limit.
TEST_F(FilesBesideDocumentTest, DocumentsWithNamesAtTheLimitAreCheckedAndGetTheirWorkbook)
{
    struct Case {
        std::string name;
        bool headings;
    };
    const Case cases[] = {
        {Repeat("长", 73) + ".docx", true},        // 224 bytes
        {Repeat("名", 67) + "x" + ".docx", false}, // 207 bytes
        {Repeat("稿", 80) + ".docx", false},       // 245 bytes
        {Repeat("题", 83) + "a.docx", true},       // 255 bytes
    };
    for (const Case& c : cases) {
        ASSERT_LE(c.name.size(), 255u);
        const std::string doc = sandbox.Dir().file(c.name);
        const std::string built = sandbox.Dir().file("built.docx");
        if (c.headings)
            WriteDoc(built, DocSpec{{300, 300}, false});
        else
            WritePlainDoc(built);
        fs::rename(built, doc);
        Run(doc);
        const std::string where = " for a name of " + std::to_string(c.name.size()) + " bytes\n" + LogText();
        EXPECT_EQ(QueryText("SELECT status FROM doc_check_records WHERE doc_filename = '" + c.name + "'"), "completed")
            << where;
        const std::string book =
            QueryText("SELECT result_file_path FROM doc_check_records WHERE doc_filename = '" + c.name + "'");
        ASSERT_FALSE(book.empty()) << where;
        EXPECT_LE(fs::path(book).filename().string().size(), 255u);
        EXPECT_TRUE(XlsxFile(book).Sheets().at(0).Cell("C2") != nullptr) << where;
        EXPECT_EQ(LogText().find("Usually"), std::string::npos) << where;
    }
}

TEST_F(FilesBesideDocumentTest, AFileWhoseNameIsNotUtf8IsNamedWithItsReasonInTheLogAndTheSummary)
{
    const std::string folder = sandbox.Dir().file("来自压缩包");
    fs::create_directory(folder);
    WriteDoc(folder + "/正常.docx", DocSpec{{300}, false});
    const std::string gbk = folder + "/\xB1\xA8\xB8\xE6.docx"; // "报告" in GBK
    WriteDoc(sandbox.Dir().file("built.docx"), DocSpec{{300}, false});
    fs::rename(sandbox.Dir().file("built.docx"), gbk);
    form->FileSelector()->SetMode(1);
    form->FileSelector()->SetDirectory(QString::fromStdString(folder));
    form->findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();

    const std::string shown = folder + "/\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD.docx";
    const std::string reason =
        "（文件名不是有效的UTF-8编码（常见于Windows下制作的压缩包中的GBK编码文件名），无法检查，请将文件改名后重试）";
    const auto lines = LogLines();
    EXPECT_NE(std::find(lines.begin(), lines.end(), "跳过无法检查的文件: " + shown + reason), lines.end()) << LogText();
    const auto summary = std::find(lines.begin(), lines.end(), "未能检查的文件：1 个，文件名：");
    ASSERT_NE(summary, lines.end()) << LogText();
    ASSERT_NE(summary + 1, lines.end());
    EXPECT_EQ(*(summary + 1), "  " + shown + reason);
    // The other document is checked as usual.
    EXPECT_EQ(QueryText("SELECT status FROM doc_check_records"), "completed");
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM doc_check_records"), "1");
}

} // namespace
} // namespace zantoro::test
