/*
 * Runs real LibreOffice conversions and compares the paragraphs that come out with what was put
 * in. The fixture looks up the converter first and skips when there is none, so the test bodies
 * can rely on a usable program path. One test makes its own .doc from a built package; the other
 * writes RTF, HTML, MHTML and Word 2003 XML bytes under Word file names. Both open the file
 * read-only and read it back through the same paragraph list.
 */
#include "WordTestUtil.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace zantoro::wordproc::testing {
namespace {

// Documents that only LibreOffice can turn into a package: these tests run
// where it is installed (CI installs it).
class ConvertedFormatsTest : public WordTest {
protected:
    void SetUp() override
    {
        // The lookup comes before the base set-up because GTEST_SKIP returns from here at once,
        // leaving the base fixture unprepared on a machine without the converter.
        soffice = OfficeConverter().ResolveProgram();
        if (soffice.empty())
            GTEST_SKIP() << "LibreOffice is not installed";
        WordTest::SetUp();
    }
    void TearDown() override
    {
        // GoogleTest calls TearDown after a skip in SetUp too. The empty path shows that the base
        // set-up did not run, so there is nothing of it to undo.
        if (!soffice.empty())
            WordTest::TearDown();
    }
    std::vector<std::string> ParagraphTexts(const Variant& doc)
    {
        std::vector<std::string> out;
        auto ps = doc.Get("Content").Get("Paragraphs");
        // Items count from 1, and each text keeps its closing "\r", which the expected strings
        // therefore include.
        for (int i = 1; i <= ps.Get("Count").ToInt32(); ++i)
            out.push_back(ParagraphText(ps.Get("Item", {i})));
        return out;
    }
    std::string soffice;
};

// A document's own text may mention the stream name of encrypted packages;
// only the container's directory tells encryption.
TEST_F(ConvertedFormatsTest, ADocWhoseTextSaysEncryptionInfoOpens)
{
    DocxBuilder b;
    b.AddHeadingStyles(1);
    b.AddParagraph("加密说明", "Heading1");
    b.AddParagraph("加密文档含有 EncryptionInfo 与 EncryptedPackage 两个流。");
    const std::string docx = dir.file("mention.docx");
    b.Save(docx);
    const std::string path = SaveAsDoc(soffice, docx, dir);
    ASSERT_FALSE(path.empty());
    std::ifstream in(path, std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), {}};
    std::string utf16;
    // Puts a zero byte after each ASCII letter, which is UTF-16 in little-endian order: the 14
    // letters become 28 bytes.
    for (char c : std::string("EncryptionInfo")) {
        utf16 += c;
        utf16 += '\0';
    }
    ASSERT_NE(bytes.find(utf16), std::string::npos) << "the text is stored as UTF-16, as a directory name would be";

    auto doc = OpenReadOnly(path);
    const auto texts = ParagraphTexts(doc);
    // Stops before the indexing below if paragraphs are missing, while allowing extra ones at the
    // end.
    ASSERT_GE(texts.size(), 2u);
    EXPECT_EQ(texts[0], "加密说明\r");
    EXPECT_EQ(texts[1], "加密文档含有 EncryptionInfo 与 EncryptedPackage 两个流。\r");
}

// Files Word opens whatever their name says: each is converted by its content.
TEST_F(ConvertedFormatsTest, RtfWebPagesAndWord2003XmlOpenUnderAWordName)
{
    const std::string html = "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head><body>"
                             "<h1>第一章 网页</h1><p>网页正文。</p></body></html>";
    const std::string mhtml =
        "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"----=_NextPart_01\"\r\n\r\n"
        "------=_NextPart_01\r\nContent-Location: file:///C:/x.htm\r\nContent-Transfer-Encoding: quoted-printable\r\n"
        "Content-Type: text/html; charset=\"utf-8\"\r\n\r\n"
        "<html><body><p>=E5=8D=95=E4=B8=80=E6=96=87=E4=BB=B6=\r\n=E7=BD=91=E9=A1=B5=E3=80=82</p></body></html>\r\n"
        "------=_NextPart_01\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBORw0K\r\n"
        "------=_NextPart_01--\r\n";
    const std::string wordXml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n<?mso-application progid=\"Word.Document\"?>\n"
        "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:body>"
        "<w:p><w:r><w:t>二〇〇三格式正文</w:t></w:r></w:p><w:p><w:r><w:t>第二段</w:t></w:r></w:p>"
        "</w:body></w:wordDocument>";
    struct Case {
        const char* file;
        std::string bytes;
        std::vector<std::string> paragraphs;
    } cases[] = {
        {"rtf.doc",
         "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 RTF \\u27491?\\u25991?\\par second\\par}",
         {"RTF 正文\r", "second\r"}},
        {"page.doc", html, {"第一章 网页\r", "网页正文。\r"}},
        {"single-file-page.doc", mhtml, {"单一文件网页。\r"}},
        {"word2003.docx", wordXml, {"二〇〇三格式正文\r", "第二段\r"}},
    };
    for (const auto& c : cases) {
        const std::string path = dir.file(c.file);
        // The temporary stream is closed at the end of this statement, so the bytes are on disk
        // before the file is opened.
        std::ofstream(path, std::ios::binary) << c.bytes;
        // Catching inside the loop lets the remaining formats run after one fails to open.
        try {
            auto doc = OpenReadOnly(path);
            auto texts = ParagraphTexts(doc);
            // LibreOffice may end a converted document with an empty paragraph.
            if (texts.size() > c.paragraphs.size() && texts.back() == "\r")
                texts.pop_back();
            EXPECT_EQ(texts, c.paragraphs) << c.file;
            doc.Call("Close", {0});
        } catch (const std::exception& e) {
            ADD_FAILURE() << c.file << ": " << e.what();
        }
    }
}

} // namespace
} // namespace zantoro::wordproc::testing
