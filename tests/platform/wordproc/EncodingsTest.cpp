#include "WordTestUtil.h"

#include "platform/wordproc/XmlPart.h"

namespace zantoro::wordproc::testing {
namespace {

// UTF-16 code units of UTF-8 text in the basic plane, as bytes.
std::string Utf16(const std::string& utf8, bool bigEndian)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        unsigned unit = c;
        if (c >= 0xE0) {
            unit = (c & 0x0Fu) << 12 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu) << 6 |
                   (static_cast<unsigned char>(utf8[i + 2]) & 0x3Fu);
            i += 3;
        } else if (c >= 0xC0) {
            unit = (c & 0x1Fu) << 6 | (static_cast<unsigned char>(utf8[i + 1]) & 0x3Fu);
            i += 2;
        } else {
            ++i;
        }
        const char high = static_cast<char>(unit >> 8);
        const char low = static_cast<char>(unit & 0xFF);
        out += bigEndian ? high : low;
        out += bigEndian ? low : high;
    }
    return out;
}

std::string Replace(std::string s, const std::string& from, const std::string& to)
{
    const auto at = s.find(from);
    return at == std::string::npos ? s : s.replace(at, from.size(), to);
}

// A main part declared in `encoding`, its body one paragraph of raw bytes.
std::string DocumentIn(const std::string& encoding, const std::string& textBytes)
{
    return "<?xml version=\"1.0\" encoding=\"" + encoding +
           "\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body><w:p>"
           "<w:r><w:t>" +
           textBytes + "</w:t></w:r></w:p></w:body></w:document>";
}

std::string OpenError(WordTest& t, const std::string& path)
{
    try {
        t.OpenReadOnly(path);
    } catch (const automation::AutomationError& e) {
        return e.what();
    }
    return "(opened)";
}

// A part of a document replaced by xml, and what opening it must say.
struct PartCase {
    const char* name;
    std::string part;
    std::string xml;
    const char* expected;
};

class EncodingsTest : public WordTest {
protected:
    // The error opening a one-paragraph document, saved as fileName, whose
    // part c.part is c.xml.
    std::string OpenErrorWithPart(const PartCase& c, const std::string& fileName)
    {
        DocxBuilder b;
        b.AddParagraph("正文");
        b.OverridePart(c.part, c.xml);
        const std::string path = dir.file(fileName);
        b.Save(path);
        return OpenError(*this, path);
    }
};

// Parts written in UTF-16 (with a byte-order mark, as the package format
// allows) and in the Chinese national encodings are read as written.
TEST_F(EncodingsTest, PartsInOtherEncodingsAreReadAsWritten)
{
    DocxBuilder plain;
    plain.AddParagraph("正文第一段：编码测试").AddParagraph("第二段");
    const std::string utf8 = Replace(plain.DocumentXml(), "encoding=\"UTF-8\"", "encoding=\"UTF-16\"");
    // 中文测试 in GB2312; 镕 (E9 46 in GBK) is outside GB2312 but in what
    // producers write under that name.
    const std::string gb = "\xD6\xD0\xCE\xC4\xB2\xE2\xCA\xD4";
    struct Case {
        const char* name;
        std::string documentXml;
        const char* text;
    } cases[] = {
        {"UTF-16 LE with BOM", "\xFF\xFE" + Utf16(utf8, false), "正文第一段：编码测试\r第二段\r"},
        {"UTF-16 BE with BOM", "\xFE\xFF" + Utf16(utf8, true), "正文第一段：编码测试\r第二段\r"},
        {"UTF-16 LE without BOM", Utf16(utf8, false), "正文第一段：编码测试\r第二段\r"},
        {"GB2312", DocumentIn("GB2312", gb), "中文测试\r"},
        {"GBK beyond GB2312", DocumentIn("gb2312", gb + "\xE9\x46"), "中文测试镕\r"},
        {"GB18030", DocumentIn("GB18030", gb), "中文测试\r"},
        {"Big5", DocumentIn("Big5", "\xA4\xA4\xA4\xE5"), "中文\r"},
    };
    for (const auto& c : cases) {
        DocxBuilder b;
        b.OverridePart("word/document.xml", c.documentXml);
        auto doc = Build(b, std::string("enc.docx"));
        EXPECT_EQ(doc.Get("Content").Get("Text").ToString(), c.text) << c.name;
        doc.Call("Close");
    }
}

// A part that cannot be read as it says it is written is refused with a
// Chinese message naming the part, never read with replacement characters.
TEST_F(EncodingsTest, UnreadableEncodingsAreRefusedNamingThePart)
{
    const PartCase cases[] = {
        {"an encoding the system does not know", "word/document.xml", DocumentIn("x-no-such-encoding", "abc"),
         "文档部件 word/document.xml 使用了无法识别的字符编码“x-no-such-encoding”"},
        {"bytes that are no GB2312", "word/document.xml", DocumentIn("GB2312", "\xD6\xD0\xFF"),
         "文档部件 word/document.xml 的内容不是有效的“GB2312”编码"},
        {"GB2312 bytes under no declaration", "word/document.xml",
         Replace(DocumentIn("UTF-8", "\xD6\xD0\xCE\xC4"), " encoding=\"UTF-8\"", ""),
         "文档部件 word/document.xml 的内容不是有效的 UTF-8 编码（第 "},
        {"an unpaired surrogate in UTF-16", "word/document.xml",
         "\xFF\xFE" + Utf16(DocumentIn("UTF-16", "a"), false) + std::string("\x00\xD8", 2),
         "文档部件 word/document.xml 的内容不是有效的“UTF-16”编码"},
        {"a style part in an unknown encoding", "word/styles.xml",
         "<?xml version=\"1.0\" encoding=\"x-bogus\"?><w:styles "
         "xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"/>",
         "文档部件 word/styles.xml 使用了无法识别的字符编码"},
    };
    for (const auto& c : cases) {
        const std::string message = OpenErrorWithPart(c, "bad.docx");
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find("bad.docx"), std::string::npos) << c.name << ": " << message;
        EXPECT_EQ(message.find("\xEF\xBF\xBD"), std::string::npos) << c.name;
    }
}

// The XML parser's findings read in Chinese, with the part and the offset.
TEST_F(EncodingsTest, ParseErrorsAreToldInChinese)
{
    const PartCase cases[] = {
        {"tags that do not match", "word/document.xml", "<w:document><w:body><w:p></w:body></w:document>",
         "文档内容已损坏（word/document.xml 第 "},
        {"no document element", "word/document.xml", "<?xml version=\"1.0\"?>  ",
         "文档内容已损坏（word/document.xml 第 "},
        {"a broken attribute", "word/styles.xml", "<w:styles a=></w:styles>", "文档内容已损坏（word/styles.xml 第 "},
    };
    const char* phrases[] = {"开始标记与结束标记不匹配", "没有根元素", "元素属性有误"};
    int k = 0;
    for (const auto& c : cases) {
        const std::string message = OpenErrorWithPart(c, "broken.docx");
        EXPECT_NE(message.find(c.expected), std::string::npos) << c.name << ": " << message;
        EXPECT_NE(message.find(std::string(" 字节：") + phrases[k]), std::string::npos) << c.name << ": " << message;
        for (const char* english : {"mismatch", "No document", "Error", "found"})
            EXPECT_EQ(message.find(english), std::string::npos) << c.name << ": " << message;
        ++k;
    }
}

} // namespace
} // namespace zantoro::wordproc::testing

namespace zantoro::wordproc::testing {
namespace {

// UTF-8 parts are taken as they are when every sequence is well formed, and
// refused at the first byte of one that is not.
TEST(DecodeXmlPart, ChecksEveryUtf8Sequence)
{
    struct Case {
        const char* name;
        std::string bytes;
        std::ptrdiff_t badAt; // -1: valid
    } cases[] = {
        {"ASCII", "<a>plain text</a>", -1},
        {"CJK runs", "<a>中文文本，正文第一段：编码测试。</a>", -1},
        {"two, three and four bytes", "<a>é中😀\xEF\xBF\xBF\xE0\xA0\x80\xED\x9F\xBF\xF4\x8F\xBF\xBF</a>", -1},
        {"a lone continuation byte", "<a>\x80</a>", 3},
        {"an overlong two-byte form", "<a>\xC0\xAF</a>", 3},
        {"an overlong three-byte form", "<a>中\xE0\x9F\xBF</a>", 6},
        {"a surrogate", "<a>\xED\xA0\x80xyz</a>", 3},
        {"beyond U+10FFFF", "<a>\xF4\x90\x80\x80</a>", 3},
        {"an overlong four-byte form", "<a>\xF0\x8F\xBF\xBF</a>", 3},
        {"a sequence cut short", "<a>中文\xE4\xB8", 9},
        {"a sequence cut by ASCII", "<a>\xE4\xB8x中</a>", 3},
        {"GB2312 bytes", "<a>\xD6\xD0\xCE\xC4</a>", 3},
    };
    for (const auto& c : cases) {
        std::string bytes = c.bytes;
        if (c.badAt < 0) {
            EXPECT_NO_THROW(DecodeXmlPart(bytes, "p.xml")) << c.name;
            EXPECT_EQ(bytes, c.bytes) << c.name;
            continue;
        }
        try {
            DecodeXmlPart(bytes, "p.xml");
            ADD_FAILURE() << c.name << ": accepted";
        } catch (const XmlPartError& e) {
            EXPECT_NE(std::string(e.what()).find("不是有效的 UTF-8 编码（第 " + std::to_string(c.badAt) + " 字节）"),
                      std::string::npos)
                << c.name << ": " << e.what();
        }
    }
}

} // namespace
} // namespace zantoro::wordproc::testing
