/*
 * Checks what text the main story exposes for markup that goes beyond plain paragraphs, and how
 * packages are located, copied and saved. Most tests write raw body XML or whole zip entries, open
 * the result and compare the story's full text, where control characters stand for marks and
 * breaks. Embedded chunks are followed from the element through its relationship to the part. The
 * last tests cover a source file replaced while open, and nesting deep enough to overflow a
 * recursive walk.
 */
#include "WordTestUtil.h"

#include "support/support_DocxBuilder.h"

#include <fstream>
#include <iterator>

namespace zantoro::wordproc::testing {
namespace {

using test::kAltChunkRelationship;
using test::ParagraphXml;

// A run around raw run content.
std::string RunWith(const std::string& inner)
{
    // The content goes in as it stands, so it must already be well-formed XML.
    return "<w:r>" + inner + "</w:r>";
}

std::string TextRun(const std::string& text)
{
    return test::RunXml(text);
}

std::string Para(const std::string& inner)
{
    return ParagraphXml(inner);
}

DocxBuilder WithNamespaces()
{
    // Raw XML in the tests uses these prefixes, so they must be declared on the document. x9 is
    // declared as well, but with a namespace the reader does not know: a Choice that requires it
    // is valid XML and still has to be passed over.
    DocxBuilder b;
    b.AddNamespace("mc", test::kMarkupCompatibilityNs)
        .AddNamespace("w14", test::kWord2010Ns)
        .AddNamespace("wps", test::kWordShapeNs)
        .AddNamespace("r", test::kRelationshipsNs);
    b.AddNamespace("x9", "urn:example:unknown");
    return b;
}

// Text the main story holds (or leaves out) as the word processor shows it.
TEST_F(WordTest, MainStoryReadsTextWordShows)
{
    // A complete paragraph inside a drawing, so a walk that simply collected all paragraphs would
    // wrongly pick it up.
    const std::string textBox =
        "<w:drawing><wps:txbx><w:txbxContent>" + Para(TextRun("文本框")) + "</w:txbxContent></wps:txbx></w:drawing>";
    // One branch of an AlternateContent is read, not both: the Choice if its namespace is
    // understood, otherwise the Fallback. A symbol's hexadecimal code becomes that character, so
    // F0FC gives the UTF-8 bytes EF 83 BC. The degree sign and the "C" are separate literals
    // because a hex escape would take the letter in as another digit. Of the field, the result 7
    // remains and the instruction does not.
    struct Case {
        const char* name;
        std::string body;
        std::string text;
    } cases[] = {
        {"block AlternateContent, understood Choice",
         "<mc:AlternateContent><mc:Choice Requires=\"w14\">" + Para(TextRun("新段落")) + "</mc:Choice><mc:Fallback>" +
             Para(TextRun("旧段落")) + "</mc:Fallback></mc:AlternateContent>",
         "新段落\r"},
        {"block AlternateContent, unknown Choice",
         "<mc:AlternateContent><mc:Choice Requires=\"x9\">" + Para(TextRun("未知")) + "</mc:Choice><mc:Fallback>" +
             Para(TextRun("后备段落")) + "</mc:Fallback></mc:AlternateContent>",
         "后备段落\r"},
        {"inline AlternateContent in a paragraph",
         Para(TextRun("前") + "<mc:AlternateContent><mc:Choice Requires=\"w14\">" + TextRun("中") +
              "</mc:Choice><mc:Fallback>" + TextRun("旧") + "</mc:Fallback></mc:AlternateContent>" + TextRun("后")),
         "前中后\r"},
        {"text box in a drawing's AlternateContent stays out",
         Para(TextRun("正文") + RunWith("<mc:AlternateContent><mc:Choice Requires=\"wps\">" + textBox +
                                        "</mc:Choice><mc:Fallback><w:pict/></mc:Fallback></mc:AlternateContent>")),
         "正文\r"},
        {"symbol", Para(TextRun("温度") + RunWith("<w:sym w:font=\"Symbol\" w:char=\"00B0\"/>") + TextRun("C")),
         "温度\xC2\xB0"
         "C\r"},
        {"symbol from a symbol font's private range", Para(RunWith("<w:sym w:font=\"Wingdings\" w:char=\"F0FC\"/>")),
         "\xEF\x83\xBC\r"},
        {"ruby: base text only",
         Para(TextRun("读") +
              RunWith("<w:ruby><w:rubyPr/><w:rt>" + TextRun("hàn") + "</w:rt><w:rubyBase>" + TextRun("汉") +
                      "</w:rubyBase></w:ruby>") +
              TextRun("字")),
         "读汉字\r"},
        {"column break is character 14", Para(TextRun("左栏") + RunWith("<w:br w:type=\"column\"/>") + TextRun("右栏")),
         "左栏\x0e右栏\r"},
        {"page and line breaks", Para(TextRun("a") + RunWith("<w:br w:type=\"page\"/><w:br/>") + TextRun("b")),
         "a\f\vb\r"},
        {"deleted text and field codes stay out",
         Para("<w:del>" + RunWith("<w:delText>删</w:delText>") + "</w:del>" +
              RunWith("<w:fldChar w:fldCharType=\"begin\"/>") + RunWith("<w:instrText>PAGE</w:instrText>") +
              RunWith("<w:fldChar w:fldCharType=\"separate\"/>") + TextRun("7") +
              RunWith("<w:fldChar w:fldCharType=\"end\"/>")),
         "7\r"},
    };
    for (const auto& c : cases) {
        // A fresh builder for each case keeps one case's body out of the next.
        DocxBuilder b = WithNamespaces();
        b.AddRawBodyXml(c.body);
        auto doc = Build(b);
        EXPECT_EQ(doc.Get("Content").Get("Text").ToString(), c.text) << c.name;
    }
}

// An embedded Word package read in place, its headings as headings.
TEST_F(WordTest, AltChunkPackageIsReadInPlace)
{
    DocxBuilder inner;
    inner.AddHeadingStyles(1);
    inner.AddParagraph("嵌入标题", "Heading1");
    inner.AddParagraph("嵌入正文");
    const std::string innerPath = dir.file("inner.docx");
    inner.Save(innerPath);
    // The inner package is saved and read back in binary mode to get its exact bytes, which then
    // become a part of the outer one.
    std::ifstream in(innerPath, std::ios::binary);
    std::string innerBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

    DocxBuilder b = WithNamespaces();
    b.AddHeadingStyles(1);
    b.AddParagraph("前");
    // Three entries have to agree for the chunk to be found: this id, the relationship with the
    // same id, and the part name. The target "chunk1.docx" is relative to the main part's folder,
    // so the part itself is word/chunk1.docx.
    b.AddRawBodyXml("<w:altChunk r:id=\"rIdChunk\"/>");
    b.AddParagraph("后");
    b.AddDocumentRelationship("rIdChunk", kAltChunkRelationship, "chunk1.docx");
    b.AddContentType("/word/chunk1.docx",
                     "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    b.OverridePart("word/chunk1.docx", innerBytes);
    auto doc = Build(b);
    EXPECT_EQ(doc.Get("Content").Get("Text").ToString(), "前\r嵌入标题\r嵌入正文\r后\r");
    auto paragraphs = doc.Get("Content").Get("Paragraphs");
    // The embedded heading is the second paragraph of the whole story, since the chunk's
    // paragraphs take the place of the element.
    EXPECT_EQ(paragraphs.Get("Item", {2}).Get("OutlineLevel").ToInt32(), 1);
    EXPECT_EQ(paragraphs.Get("Item", {3}).Get("OutlineLevel").ToInt32(), 10);
    // Its XML is another part's: typing into it is refused, not lost on save.
    auto selection = doc.Get("Application").Get("Selection");
    // The first paragraph takes positions 0 and 1, so 3 falls behind the first character of the
    // embedded heading, inside the chunk's text.
    doc.Call("Range", {3, 3}).Call("Select");
    EXPECT_THROW(selection.Call("TypeText", {"x"}), automation::AutomationError);
}

// Chunks that are not packages go through LibreOffice, as a .doc does.
TEST_F(WordTest, AltChunkRtfHtmlAndMhtmlAreConverted)
{
    if (OfficeConverter().ResolveProgram().empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    // The content types differ as well as the bytes, and the page in the MHTML chunk must first be
    // taken out of its message.
    struct Case {
        const char* target;
        const char* type;
        std::string content;
        const char* text;
    } cases[] = {
        {"chunk.rtf", "application/rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 RTF chunk\\par}",
         "RTF chunk\r"},
        {"chunk.htm", "text/html", "<html><body><p>HTML chunk</p></body></html>", "HTML chunk\r"},
        {"chunk.mht", "message/rfc822",
         "MIME-Version: 1.0\r\nContent-Type: multipart/related; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: "
         "text/html; charset=\"utf-8\"\r\n\r\n<html><body><p>MHT chunk</p></body></html>\r\n--b--\r\n",
         "MHT chunk\r"},
    };
    for (const auto& c : cases) {
        DocxBuilder b = WithNamespaces();
        b.AddParagraph("前");
        b.AddRawBodyXml("<w:altChunk r:id=\"rIdChunk\"/>");
        b.AddParagraph("后");
        b.AddDocumentRelationship("rIdChunk", kAltChunkRelationship, c.target);
        b.AddContentType(std::string("/word/") + c.target, c.type);
        b.OverridePart(std::string("word/") + c.target, c.content);
        auto doc = Build(b, std::string("chunk-") + c.target + ".docx");
        // The comparison is exact, so an empty paragraph added by the conversion would show up
        // between the chunk and the text after it.
        EXPECT_EQ(doc.Get("Content").Get("Text").ToString(), std::string("前\r") + c.text + "后\r") << c.target;
    }
}

// Macro-enabled documents and templates are packages like .docx; part names
// are matched without regard to case.
TEST_F(WordTest, PackagesOfOtherKindsAndCaseOfPartNames)
{
    // Without root relationships the main part can be found only through its content type, and
    // word/main.xml also rules out a fallback to the usual name. In the last case the relationship
    // says word/document.xml while the archive holds Word/Document.XML.
    struct Case {
        const char* file;
        const char* mainType;
        const char* mainPart;
        bool withRootRels;
    } cases[] = {
        {"a.docm", "application/vnd.ms-word.document.macroEnabled.main+xml", "word/document.xml", true},
        {"a.dotx", "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
         "word/document.xml", true},
        {"a.dotm", "application/vnd.ms-word.template.macroEnabledTemplate.main+xml", "word/document.xml", true},
        {"b.docm", "application/vnd.ms-word.document.macroEnabled.main+xml", "word/main.xml", false},
        {"upper.docx", "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml",
         "Word/Document.XML", true},
    };
    DocxBuilder source;
    source.AddHeadingStyles(1);
    source.AddParagraph("章", "Heading1");
    source.AddParagraph("文");
    for (const auto& c : cases) {
        const std::string types =
            "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/" +
            std::string(c.mainPart) + "\" ContentType=\"" + c.mainType + "\"/></Types>";
        const std::string rootRels =
            "<?xml version=\"1.0\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"word/document.xml\"/></Relationships>";
        // The target is written STYLES.xml and the entry below styles.xml, so the heading level is
        // right only if case is ignored here too.
        const std::string docRels =
            "<?xml version=\"1.0\"?><Relationships "
            "xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\"><Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/styles\" "
            "Target=\"STYLES.xml\"/></Relationships>";
        const std::string mainPart = c.mainPart;
        // Splits at the last slash: "word/document.xml" gives "word/" and "document.xml", from
        // which the relationships part is named "word/_rels/document.xml.rels".
        const std::string dirName = mainPart.substr(0, mainPart.rfind('/') + 1);
        const std::string leaf = mainPart.substr(dirName.size());
        // The archive is put together by hand because the test needs control over the spelling of
        // each entry name; the builder supplies just the XML of the two parts.
        std::vector<std::pair<std::string, std::string>> entries = {
            {c.withRootRels ? "[content_types].xml" : "[Content_Types].xml", types},
            {mainPart, source.DocumentXml()},
            {dirName + "_rels/" + leaf + ".rels", docRels},
            {dirName + "styles.xml", source.StylesXml()},
        };
        if (c.withRootRels)
            entries.emplace_back("_RELS/.rels", rootRels);
        const std::string path = dir.file(c.file);
        test::WriteZip(path, entries);
        auto doc = OpenReadOnly(path);
        EXPECT_EQ(doc.Get("Content").Get("Text").ToString(), "章\r文\r") << c.file;
        EXPECT_EQ(doc.Get("Content").Get("Paragraphs").Get("Item", {1}).Get("OutlineLevel").ToInt32(), 1)
            << c.file << ": the style part is found";
        // A copy replaces the parts under the archive's own names, so it
        // reads the same (no second main part beside the first).
        const std::string copy = dir.file(std::string("copy-") + c.file);
        doc.Call("SaveAs", {copy});
        doc.Call("Close", {0});
        auto reopened = OpenReadOnly(copy);
        EXPECT_EQ(reopened.Get("Content").Get("Text").ToString(), "章\r文\r") << c.file << " saved";
        reopened.Call("Close", {0});
    }
}

// The parts a copy does not change come from the file opened; one replaced
// since is not mixed into the copy.
TEST_F(WordTest, SaveAsRefusesWhenTheOpenedFileWasReplaced)
{
    DocxBuilder first;
    first.AddParagraph("原文");
    const std::string path = dir.file("changing.docx");
    first.Save(path);
    auto doc = OpenReadOnly(path);
    DocxBuilder second;
    second.AddParagraph("后来换成的另一份文档，长度不同");
    // Written over the same path while the document is still open, which is the situation SaveAs
    // must notice.
    second.Save(path);
    try {
        doc.Call("SaveAs", {dir.file("copy.docx")});
        // Does not end the test, so the check for a leftover copy still runs.
        ADD_FAILURE() << "SaveAs went on with a replaced file";
    } catch (const automation::AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("已被修改"), std::string::npos) << e.what();
    }
    // The refusal must leave no file at the target, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("copy.docx")));
}

// Nesting far beyond any real document is walked without exhausting the
// stack (also under AddressSanitizer, whose frames are larger).
TEST_F(WordTest, HostileNestingIsReadWithoutRecursion)
{
    // Each table level opens three elements, so 20000 tables nest 60000 elements deep, the same as
    // the links.
    constexpr int kTables = 20000;
    constexpr int kLinks = 60000;
    std::string tables;
    for (int i = 0; i < kTables; ++i)
        tables += "<w:tbl><w:tr><w:tc>";
    tables += Para(TextRun("深"));
    for (int i = 0; i < kTables; ++i)
        tables += "</w:tc></w:tr></w:tbl>";
    // All links sit in one paragraph and add no text of their own, so this half contributes just
    // one character and its mark.
    std::string links = "<w:p>";
    for (int i = 0; i < kLinks; ++i)
        links += "<w:hyperlink>";
    links += TextRun("链");
    for (int i = 0; i < kLinks; ++i)
        links += "</w:hyperlink>";
    links += "</w:p>";

    DocxBuilder b;
    b.AddRawBodyXml(tables + links);
    auto doc = Build(b);
    auto content = doc.Get("Content");
    const std::string text = content.Get("Text").ToString();
    // The innermost cell and its row end, then for each outer level the
    // paragraph that ends its cell after the nested table, and its row end.
    const std::string innermost = "深\r\a\r\a";
    const std::string tail = "链\r";
    ASSERT_EQ(text.rfind(innermost, 0), 0u);
    // Sizes are in bytes: 7 for the innermost part, 4 for each of the 19999 outer levels and 4 for
    // the tail, 80007 in all. It is asserted because the substr calls below depend on that length.
    ASSERT_EQ(text.size(), innermost.size() + (kTables - 1) * 4u + tail.size());
    EXPECT_EQ(text.substr(innermost.size(), 8), "\r\a\r\a\r\a\r\a");
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    // Only the outermost table counts here; the nested ones belong to its cell.
    EXPECT_EQ(content.Get("Tables").Get("Count").ToInt32(), 1);
    auto outer = content.Get("Tables").Get("Item", {1});
    EXPECT_EQ(outer.Get("Rows").Get("Count").ToInt32(), 1);
    // The outer cell holds the whole table text, its own end mark included, except the outer row
    // end of 2 bytes. With the tail also taken off, 80001 bytes remain.
    EXPECT_EQ(outer.Call("Cell", {1, 1}).Get("Range").Get("Text").ToString().size(), text.size() - 2 - tail.size());

    // Writing the package walks the same depth.
    const std::string copy = dir.file("copy.docx");
    doc.Call("SaveAs", {copy});
    EXPECT_EQ(OpenReadOnly(copy).Get("Content").Get("Text").ToString(), text);
}

} // namespace
} // namespace zantoro::wordproc::testing
