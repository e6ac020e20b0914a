/*
 * Checks two steps that work on bytes in memory, with no converter involved: telling a document's
 * format from its content, and taking the web page out of an MHTML message. The detection table
 * pairs accepted inputs with near misses, such as the right element name in a foreign namespace.
 * The MHTML test composes messages from small lambdas, so each case states just its part headers
 * and body, and then covers two messages that yield no page.
 */
#include "platform/wordproc/DocumentFormat.h"
#include "platform/wordproc/Mhtml.h"
#include "support/support_OleBuilder.h"

#include <gtest/gtest.h>

#include <string>

namespace zantoro::wordproc {
namespace {

// Writes the byte order mark FF FE and then each byte followed by zero, so "ab" becomes FF FE 61
// 00 62 00. This holds for ASCII input; bytes of a multi-byte character would be widened one by
// one into wrong characters.
std::string Utf16Le(const std::string& ascii)
{
    std::string out = "\xFF\xFE";
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Kept in ASCII so that Utf16Le can widen it. The widened form still declares UTF-8, so that case
// passes only if the declaration does not override the real encoding.
const char* const kWordXml2003 =
    "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
    "<?mso-application progid=\"Word.Document\"?>\n"
    "<w:wordDocument xmlns:w=\"http://schemas.microsoft.com/office/word/2003/wordml\"><w:body/></w:wordDocument>";

TEST(DocumentFormatTest, ContentTellsTheFormat)
{
    // The empty zip is the 4-byte signature plus 18 zero bytes, 22 in all, the size of an end
    // record without a comment. In "other XML" an html element sits below a different root, so
    // finding the tag somewhere is not enough.
    struct Case {
        const char* what;
        std::string bytes;
        DocumentFormat expected;
    } cases[] = {
        {"zip", std::string("PK\x03\x04", 4) + "rest", DocumentFormat::Package},
        {"empty zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'), DocumentFormat::Package},
        {"OLE", test::BuildOle({}), DocumentFormat::Ole},
        {"RTF", "{\\rtf1\\ansi 文字}", DocumentFormat::Rtf},
        {"RTF after a BOM and blanks", "\xEF\xBB\xBF\r\n  {\\rtf1 x}", DocumentFormat::Rtf},
        {"HTML", "<html><body><p>正文</p></body></html>", DocumentFormat::Html},
        {"HTML as Word writes it", "<html xmlns:v=\"urn:schemas-microsoft-com:vml\"\nxmlns:o=\"urn:x\">",
         DocumentFormat::Html},
        {"HTML with a doctype and a comment", "<!DOCTYPE html>\n<!-- saved -->\n<HTML lang=\"zh\">",
         DocumentFormat::Html},
        {"HTML starting with its head", "<!doctype html><head><meta charset=\"utf-8\"></head>", DocumentFormat::Html},
        {"XHTML", "<?xml version=\"1.0\"?>\n<html xmlns=\"http://www.w3.org/1999/xhtml\"><body/></html>",
         DocumentFormat::Html},
        {"UTF-16 HTML", Utf16Le("<html><body>x</body></html>"), DocumentFormat::Html},
        {"Word 2003 XML", kWordXml2003, DocumentFormat::WordXml2003},
        {"Word 2003 XML in UTF-16", Utf16Le(kWordXml2003), DocumentFormat::WordXml2003},
        {"MHTML", "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\n",
         DocumentFormat::Mhtml},
        {"MHTML with a sender line first",
         "From: <Saved by Word>\nSubject: x\nMIME-Version: 1.0\nContent-Type: multipart/related;\n\tboundary=b\n\n",
         DocumentFormat::Mhtml},
        {"other XML", "<?xml version=\"1.0\"?><root><html/></root>", DocumentFormat::Unknown},
        {"wordDocument in another namespace", "<?xml version=\"1.0\"?><w:wordDocument xmlns:w=\"urn:other\"/>",
         DocumentFormat::Unknown},
        {"a mail that is not multipart/related", "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\nhi",
         DocumentFormat::Unknown},
        {"plain text", "这不是压缩包，只是一段文字。", DocumentFormat::Unknown},
        {"empty", "", DocumentFormat::Unknown},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DetectDocumentFormat(c.bytes), c.expected) << c.what;
}

TEST(MhtmlTest, TheWebPageIsTakenOutAndDecoded)
{
    const std::string boundary = "----=_NextPart_01D9";
    // Adds the message headers, a preamble that belongs to no part, and the closing delimiter,
    // which is the boundary with "--" on both sides.
    auto message = [&](const std::string& parts) {
        return "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"" + boundary +
               "\"\r\n\r\nThis is a multi-part message in MIME format.\r\n\r\n" + parts + "--" + boundary + "--\r\n";
    };
    // The headers passed in must end with a line break; the one added after them then forms the
    // blank line that separates headers from body. The break after the body belongs to the next
    // delimiter, so the expected pages do not end with it.
    auto part = [&](const std::string& headers, const std::string& body) {
        return "--" + boundary + "\r\n" + headers + "\r\n" + body + "\r\n";
    };
    const std::string picture = part("Content-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n", "iVBORw0K");

    // In the first case "=3D" decodes to "=" and the soft break between the two characters
    // disappears. That page names its own character set and stays as it is, while the 8bit page
    // names none and gets a meta element in front. Its header has stray characters after the
    // quoted name, and the result must still be plain gb2312.
    struct Case {
        const char* what;
        std::string message;
        std::string expected;
    } cases[] = {
        {"quoted-printable with soft line breaks, after a picture",
         message(picture + part("Content-Type: text/html; charset=\"utf-8\"\r\nContent-Transfer-Encoding: "
                                "quoted-printable\r\n",
                                "<html><meta charset=3Dutf-8><p>=E4=BD=A0=\r\n=E5=A5=BD</p></html>")),
         "<html><meta charset=utf-8><p>你好</p></html>"},
        {"base64",
         message(part("Content-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n",
                      "PGh0bWw+PHA+5q2j5paHPC9wPjwvaHRtbD4=")),
         "<html><p>正文</p></html>"},
        {"8bit, the part's character set declared for a page without one",
         message(part("Content-Type: text/html; charset=\"gb2312\"\">\r\nContent-Transfer-Encoding: 8bit\r\n",
                      "<html><p>x</p></html>")),
         "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gb2312\"><html><p>x</p></html>"},
    };
    for (const auto& c : cases) {
        const auto page = MhtmlPage(c.message);
        // A missing page ends the test here, before the optional is dereferenced.
        ASSERT_TRUE(page.has_value()) << c.what;
        EXPECT_EQ(*page, c.expected) << c.what;
    }
    EXPECT_FALSE(MhtmlPage(message(picture)).has_value()) << "no web page in it";
    // The body is HTML, yet without a boundary the parts cannot be told apart, so no page is
    // returned.
    EXPECT_FALSE(MhtmlPage("MIME-Version: 1.0\r\nContent-Type: multipart/related\r\n\r\n<html/>").has_value())
        << "no boundary";
}

} // namespace
} // namespace zantoro::wordproc
