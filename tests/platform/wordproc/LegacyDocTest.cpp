#include "WordTestUtil.h"

#include "platform/wordproc/DocModel.h"
#include "support/support_OleBuilder.h"
#include "support/support_Processes.h"

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace zantoro::wordproc::testing {
namespace {

// A .doc made by LibreOffice from a builder .docx, opened through the
// converter: its headings keep their styles (the round trip names them
// "Heading 1"), its table keeps its marks.
TEST_F(WordTest, DocFileIsConvertedThroughLibreOffice)
{
    const std::string soffice = OfficeConverter().ResolveProgram();
    if (soffice.empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    DocxBuilder b;
    b.AddHeadingStyles(2);
    b.AddParagraph("第一章 总则", "Heading1");
    b.AddParagraph("正文内容。");
    b.AddTable(test::DocxTable::Grid({2000, 2000}, {{"甲", "乙"}}));
    b.AddParagraph("第一节", "Heading2");
    const std::string docx = dir.file("legacy.docx");
    b.Save(docx);
    const std::string path = SaveAsDoc(soffice, docx, dir);
    ASSERT_FALSE(path.empty());
    auto doc = OpenReadOnly(path);
    EXPECT_EQ(test::ConversionScratchFolders(), 0) << "the conversion folder is removed";

    auto ps = doc.Get("Content").Get("Paragraphs");
    ASSERT_GE(ps.Get("Count").ToInt32(), 6);
    EXPECT_EQ(ParagraphText(ps.Get("Item", {1})), "第一章 总则\r");
    EXPECT_EQ(ps.Get("Item", {1}).Get("OutlineLevel").ToInt32(), 1);
    EXPECT_EQ(ps.Get("Item", {2}).Get("OutlineLevel").ToInt32(), 10);
    EXPECT_EQ(ps.Get("Item", {3}).Get("Range").Get("Tables").Get("Count").ToInt32(), 1);
    EXPECT_EQ(doc.Get("Styles").Call("Item", {-3}).Get("NameLocal").ToString().rfind("标题 2", 0), 0u);
}

// An OLE container that holds a Word body stream with an unencrypted header.
std::string FakeDoc()
{
    return test::BuildOle({{"WordDocument", test::WordFibStream(false)}});
}

TEST_F(WordTest, DocWithoutLibreOfficeGivesAClearError)
{
    const std::string path = dir.file("old.doc");
    std::ofstream(path, std::ios::binary) << FakeDoc();
    try {
        DocModel::Open(path, true, OfficeConverter((dir.path() / "no-soffice").string()));
        FAIL() << "opened without LibreOffice";
    } catch (const automation::AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("未找到 LibreOffice"), std::string::npos) << e.what();
    }
}

// Containers the engine refuses before any conversion: the converter named
// here does not exist, so reaching it would say that LibreOffice is missing.
TEST_F(WordTest, OleFilesThatAreNotPlainWordDocumentsAreRefused)
{
    using test::BuildOle;
    using test::WordFibStream;
    std::string garbage("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    garbage.resize(4096, '\x01');
    struct Case {
        const char* file;
        std::string bytes;
        const char* expected;
    } cases[] = {
        {"encrypted.doc", BuildOle({{"WordDocument", WordFibStream(true)}, {"1Table", "x"}}), "文档已加密"},
        {"encrypted-small-header.doc", BuildOle({{"WordDocument", WordFibStream(true, 600)}}), "文档已加密"},
        {"encrypted-package.docx",
         BuildOle({{"EncryptionInfo", std::string(200, '\x04')}, {"EncryptedPackage", std::string(5000, 'z')}}),
         "文档已加密"},
        {"workbook.doc", BuildOle({{"Workbook", std::string(5000, 'w')}}), "没有 Word 正文"},
        {"garbage.doc", garbage, "文档已损坏（OLE 文件结构无效"},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.file);
        std::ofstream(path, std::ios::binary) << c.bytes;
        try {
            DocModel::Open(path, true, OfficeConverter((dir.path() / "must-not-run").string()));
            ADD_FAILURE() << c.file << " opened";
        } catch (const automation::AutomationError& e) {
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << c.file << ": " << e.what();
        }
    }
}

// A converter that never finishes is stopped at its time limit.
TEST_F(WordTest, ConversionStopsAtItsTimeLimit)
{
    const std::string script = dir.file("slow-soffice");
    std::ofstream(script) << "#!/bin/sh\nsleep 30\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string path = dir.file("old.doc");
    std::ofstream(path, std::ios::binary) << FakeDoc();
    const auto started = std::chrono::steady_clock::now();
    try {
        DocModel::Open(path, true, OfficeConverter(script, std::chrono::seconds(1)));
        FAIL() << "opened";
    } catch (const automation::AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("转换超时"), std::string::npos) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
}

// A converter that exits 0 without writing anything (as LibreOffice does
// when it cannot read a file) is reported as a failed conversion.
TEST_F(WordTest, ConversionWithoutOutputIsReported)
{
    const std::string script = dir.file("silent-soffice");
    std::ofstream(script) << "#!/bin/sh\nexit 0\n";
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    const std::string path = dir.file("old.doc");
    std::ofstream(path, std::ios::binary) << FakeDoc();
    try {
        DocModel::Open(path, true, OfficeConverter(script));
        FAIL() << "opened";
    } catch (const automation::AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("LibreOffice 未能转换"), std::string::npos) << e.what();
    }
}

} // namespace
} // namespace zantoro::wordproc::testing
