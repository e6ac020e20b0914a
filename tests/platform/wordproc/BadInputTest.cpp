/*
 * Feeds damaged, foreign, encrypted and oversized files to the word processor's Open call and
 * checks that each is refused with a message that fits its fault. Files are written to the test's
 * directory and opened through the automation interface; the last check calls LoadDocxPackage
 * directly to set its own limits.
 */
#include "WordTestUtil.h"

#include "platform/wordproc/DocModel.h"
#include "support/support_OleBuilder.h"

#include <fstream>

namespace zantoro::wordproc::testing {
namespace {

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string OpenError(WordTest& t, const std::string& path)
{
    try {
        t.app.Get("Documents").Call("Open", {path, Variant::Omitted(), true});
    } catch (const automation::AutomationError& e) {
        return e.what();
    }
    // This text matches none of the expected messages, so a file that opens by mistake fails the
    // check and shows why.
    return "(opened)";
}

class BadInputTest : public WordTest {};

TEST_F(BadInputTest, EachBadFileGivesAClearError)
{
    WriteFile(dir.file("text.docx"), "这不是压缩包，只是一段文字。");
    test::WriteZip(dir.file("nodoc.docx"), {{"word/styles.xml", "<w:styles/>"}});
    DocxBuilder broken;
    broken.OverridePart("word/document.xml", "<w:document><w:body><w:p>");
    broken.Save(dir.file("broken.docx"));
    DocxBuilder brokenStyles;
    brokenStyles.OverridePart("word/styles.xml", "<w:styles><w:style></w:styles>");
    brokenStyles.Save(dir.file("broken-styles.docx"));
    DocxBuilder notWord;
    notWord.OverridePart("word/document.xml", "<html><body/></html>");
    notWord.Save(dir.file("html.docx"));
    // An OLE container holding an encrypted package.
    WriteFile(dir.file("encrypted.docx"), test::BuildOle({{"EncryptionInfo", std::string(200, '\x04')},
                                                          {"EncryptedPackage", std::string(5000, 'z')}}));
    // Half a zip: the local header without the central directory.
    WriteFile(dir.file("truncated.docx"), std::string("PK\x03\x04\x14\x00\x00\x00", 8) + std::string(40, 'x'));

    // The first file is never written, which covers a missing path. Expected texts are fragments,
    // some cut off after the part's name because the message goes on.
    struct Case {
        const char* file;
        const char* expected;
    } cases[] = {
        {"missing.docx", "文件不存在或无法读取"},
        {"text.docx", "不是有效的 Word 文档"},
        {"nodoc.docx", "缺少正文部分 word/document.xml"},
        {"broken.docx", "文档内容已损坏（word/document.xml"},
        {"broken-styles.docx", "文档内容已损坏（word/styles.xml"},
        {"html.docx", "正文部分不是 Word 文档格式"},
        {"encrypted.docx", "文档已加密"},
        {"truncated.docx", "不是有效的 Word 文档"},
    };
    for (const auto& c : cases) {
        const std::string message = OpenError(*this, dir.file(c.file));
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.file << ": " << message;
        EXPECT_NE(message.find(c.file), std::string::npos) << "the message names the file: " << message;
    }
    // A failed open must leave no half-loaded document in the collection.
    EXPECT_EQ(app.Get("Documents").Get("Count").ToInt32(), 0);
}

TEST_F(BadInputTest, ZipBombIsRejectedBeforeItExpands)
{
    // 600 MB of zeros in document.xml compress to well under 1 MB.
    const std::string path = dir.file("bomb.docx");
    {
        // 600u << 20 is 629,145,600 bytes. The inner block frees the string before the file is
        // opened.
        std::string big(600u << 20, '\0');
        test::WriteZip(path, {{"word/document.xml", big}});
    }
    const std::string message = OpenError(*this, path);
    EXPECT_NE(message.find("疑似压缩炸弹"), std::string::npos) << message;

    // A smaller part is rejected by its ratio under tighter limits.
    std::string repetitive(40u << 20, 'a');
    const std::string small = dir.file("ratio.docx");
    test::WriteZip(small, {{"word/document.xml", repetitive}});
    std::ifstream in(small, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    PackageLimits limits;
    // Lowers the floor to 1 MiB, so that the 40 MiB part is large enough to be judged by its
    // compression ratio.
    limits.ratioFloorBytes = 1u << 20;
    EXPECT_THROW(LoadDocxPackage(bytes, small, limits), automation::AutomationError);
}

} // namespace
} // namespace zantoro::wordproc::testing
