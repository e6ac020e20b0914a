// The main story as Word's final view shows it: tracked changes accepted,
// hidden text left out, only the outermost field's result, the emoji of
// newer Word by their fallback, equations in place.
#include "WordTestUtil.h"

#include "support/support_DocxBuilder.h"

namespace zantoro::wordproc::testing {
namespace {

using test::DocxStyle;
using test::ParagraphXml;
using test::RunXml;

// Kept apart from the id because the move range markup supplies its own w:id. The leading space
// lets it follow an element name or another attribute directly.
const std::string kWho = " w:author=\"审阅\" w:date=\"2024-01-01T00:00:00Z\"";
// Built from kWho, so it has to stay below it: strings at namespace scope are initialised in the
// order of their definitions. The same holds for kDeletedMark further down.
const std::string kChange = " w:id=\"1\"" + kWho;

// Short name for a run without properties, so that a case's body reads in the order of its text.
std::string T(const std::string& text)
{
    return RunXml(text);
}

// A run with run properties.
std::string R(const std::string& rPr, const std::string& text)
{
    // Both arguments go into the markup unescaped, so they must already be valid XML.
    // xml:space="preserve" keeps spaces at the ends of the text.
    return "<w:r><w:rPr>" + rPr + "</w:rPr><w:t xml:space=\"preserve\">" + text + "</w:t></w:r>";
}

// A paragraph whose mark carries the given run properties.
std::string PMark(const std::string& markRPr, const std::string& inner)
{
    // These properties apply to the paragraph mark only. The runs in inner keep their own state,
    // so a wholly deleted or hidden paragraph needs its text marked as well.
    return "<w:p><w:pPr><w:rPr>" + markRPr + "</w:rPr></w:pPr>" + inner + "</w:p>";
}

// As an empty element among the mark's run properties, w:del deletes the mark itself and not any
// text. Accepting it joins the paragraph to the next one.
const std::string kDeletedMark = "<w:del" + kChange + "/>";

std::string Deleted(const std::string& text)
{
    // Deleted text is held in w:delText instead of w:t, and accepting the change drops the whole
    // run.
    return "<w:del" + kChange + "><w:r><w:delText>" + text + "</w:delText></w:r></w:del>";
}

// One field character in a run of its own. A field is put together as begin, instruction,
// separate, result, end. The separate and the result may be absent, as in the XE case, but each
// begin needs its end, also when fields are nested.
std::string Fld(const char* type)
{
    return "<w:r><w:fldChar w:fldCharType=\"" + std::string(type) + "\"/></w:r>";
}

std::string Instr(const std::string& code)
{
    // Quotation marks may stand as they are in the code because it is element content, not an
    // attribute value.
    return "<w:r><w:instrText xml:space=\"preserve\">" + code + "</w:instrText></w:r>";
}

std::string MathRun(const std::string& text)
{
    // Equations have their own run and text elements in the m namespace, which WithNamespaces
    // declares.
    return "<m:r><m:t>" + text + "</m:t></m:r>";
}

// The body is raw XML for the main story, and text is what Content must return for it. A \r ends
// each paragraph. In the table case, \r\a ends the cell and a second \r\a ends the row.
struct Case {
    const char* name;
    std::string body;
    std::string text;
};

// Every case is built on this document. The fragments use the prefixes declared here, and an
// mc:Choice names in Requires a prefix that must be declared too. The two styles hide text without
// any direct formatting on the run.
DocxBuilder WithNamespaces()
{
    DocxBuilder b;
    b.AddNamespace("mc", test::kMarkupCompatibilityNs)
        .AddNamespace("w14", test::kWord2010Ns)
        .AddNamespace("w16se", "http://schemas.microsoft.com/office/word/2015/wordml/symex")
        .AddNamespace("m", "http://schemas.openxmlformats.org/officeDocument/2006/math");
    // Runs refer to the style by its id, "Hidden", through w:rStyle, not by its name.
    DocxStyle hiddenChars{.id = "Hidden", .name = "隐藏字符", .type = "character"};
    hiddenChars.runProperties = "<w:vanish/>";
    DocxStyle hiddenParagraphs = DocxStyle::Custom("HiddenPara", "隐藏段落");
    hiddenParagraphs.runProperties = "<w:vanish/>";
    b.AddStyle(hiddenChars).AddStyle(hiddenParagraphs);
    return b;
}

// Takes a half-open range, so case arrays of different lengths can share it. Each case gets a
// document of its own, because several of them depend on what comes last in the story.
void ExpectTexts(const Case* begin, const Case* end, WordTest& test)
{
    for (const Case* c = begin; c != end; ++c) {
        DocxBuilder b = WithNamespaces();
        b.AddRawBodyXml(c->body);
        auto doc = test.Build(b);
        // A mismatch is recorded without leaving the loop, so the document is still closed and the
        // remaining cases run.
        EXPECT_EQ(doc.Get("Content").Get("Text").ToString(), c->text) << c->name;
        doc.Call("Close", {0});
    }
}

TEST_F(WordTest, TrackedParagraphsAreReadAsAccepted)
{
    // A paragraph goes only when both its mark and its text are deleted. With just the mark
    // deleted its text runs on into the next paragraph: 前半句， and 后半句。 give one paragraph with one
    // \r. Where no paragraph follows to join, at the end of the story or before a table, the mark
    // stays, as in 表前\r. Moved text appears once, at its new place.
    const Case cases[] = {
        {"a deleted mark joins the next paragraph", PMark(kDeletedMark, T("前半句，")) + ParagraphXml(T("后半句。")),
         "前半句，后半句。\r"},
        {"a wholly deleted paragraph is not there",
         ParagraphXml(T("甲")) + PMark(kDeletedMark, Deleted("删除的段落")) + ParagraphXml(T("乙")), "甲\r乙\r"},
        {"several deleted marks join one paragraph, across range markup",
         PMark(kDeletedMark, T("一")) + "<w:bookmarkStart w:id=\"0\" w:name=\"b\"/>" + PMark(kDeletedMark, T("二")) +
             "<w:bookmarkEnd w:id=\"0\"/>" + ParagraphXml(T("三")),
         "一二三\r"},
        {"a paragraph moved away is not there, where it was moved to it is",
         "<w:moveFromRangeStart w:id=\"2\" w:name=\"m\"" + kWho + "/>" +
             PMark("<w:moveFrom" + kChange + "/>", "<w:moveFrom" + kChange + ">" + T("移动的段落") + "</w:moveFrom>") +
             "<w:moveFromRangeEnd w:id=\"2\"/>" + ParagraphXml(T("中间")) +
             "<w:moveToRangeStart w:id=\"3\" w:name=\"m\"" + kWho + "/>" +
             PMark("<w:moveTo" + kChange + "/>", "<w:moveTo" + kChange + ">" + T("移动的段落") + "</w:moveTo>") +
             "<w:moveToRangeEnd w:id=\"3\"/>",
         "中间\r移动的段落\r"},
        {"an inserted mark stays", PMark("<w:ins" + kChange + "/>", T("新")) + ParagraphXml(T("旧")), "新\r旧\r"},
        {"a deleted mark with nothing after it stays when its text does",
         ParagraphXml(T("正文")) + PMark(kDeletedMark, T("末段")), "正文\r末段\r"},
        {"a wholly deleted last paragraph is not there", ParagraphXml(T("正文")) + PMark(kDeletedMark, Deleted("末段")),
         "正文\r"},
        {"a deleted mark before a table stays, a wholly deleted last paragraph of a cell goes",
         PMark(kDeletedMark, T("表前")) + "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/></w:tblGrid><w:tr><w:tc>" +
             ParagraphXml(T("格内")) + PMark(kDeletedMark, Deleted("删除")) + "</w:tc></w:tr></w:tbl>" +
             ParagraphXml(T("表后")),
         "表前\r格内\r\a\r\a表后\r"},
    };
    ExpectTexts(std::begin(cases), std::end(cases), *this);
}

TEST_F(WordTest, HiddenTextIsLeftOut)
{
    // Hiding follows the same pattern: a paragraph goes when its mark and all its text are hidden,
    // while a hidden mark after shown text still gives its \r. A direct w:vanish set to 0 wins
    // over the character style, and w:webHidden does not hide text here.
    const Case cases[] = {
        {"w:vanish and w:specVanish runs",
         ParagraphXml(T("看得见") + R("<w:vanish/>", "看不见") + R("<w:specVanish/>", "也看不见") + T("的文字")),
         "看得见的文字\r"},
        {"w:vanish switched off",
         ParagraphXml(R("<w:vanish w:val=\"0\"/>", "显示") + R("<w:vanish w:val=\"off\"/>", "出来")), "显示出来\r"},
        {"through the run's character style", ParagraphXml(T("正文") + R("<w:rStyle w:val=\"Hidden\"/>", "批注说明")),
         "正文\r"},
        {"direct w:vanish off beats the character style",
         ParagraphXml(R("<w:rStyle w:val=\"Hidden\"/><w:vanish w:val=\"0\"/>", "显示")), "显示\r"},
        {"a paragraph hidden as a whole is not there",
         ParagraphXml(T("甲")) + PMark("<w:vanish/>", R("<w:vanish/>", "隐藏的段落")) + ParagraphXml(T("乙")),
         "甲\r乙\r"},
        {"a paragraph hidden through its style is not there",
         ParagraphXml(T("甲")) + "<w:p><w:pPr><w:pStyle w:val=\"HiddenPara\"/></w:pPr>" + T("隐藏样式的段落") +
             "</w:p>" + ParagraphXml(T("乙")),
         "甲\r乙\r"},
        {"a hidden mark after shown text (a style separator) keeps its paragraph",
         PMark("<w:specVanish/>", T("标题")) + ParagraphXml(T("正文")), "标题\r正文\r"},
        {"w:webHidden text stays", ParagraphXml(T("网页") + R("<w:webHidden/>", "隐藏")), "网页隐藏\r"},
    };
    ExpectTexts(std::begin(cases), std::end(cases), *this);
}

TEST_F(WordTest, OnlyTheOutermostFieldResultIsText)
{
    // Has the result 男, which must not show up when the whole field stands inside the instruction
    // of another.
    const std::string mergeField = Fld("begin") + Instr(" MERGEFIELD 称谓 ") + Fld("separate") + T("男") + Fld("end");
    // Text counts when it lies in the result of each field around it. In the IF case 男 sits before
    // the outer separate and is dropped, while 先生 follows it and stays. The PAGEREF lies after the
    // HYPERLINK's separate, so its 3 is kept. Text after a field's end is ordinary text again.
    const Case cases[] = {
        {"a field in an IF's instruction gives nothing",
         ParagraphXml(T("尊敬的") + Fld("begin") + Instr(" IF ") + mergeField + Instr(" = \"男\" \"先生\" \"女士\" ") +
                      Fld("separate") + T("先生") + Fld("end")),
         "尊敬的先生\r"},
        {"a simple field in an instruction gives nothing",
         ParagraphXml(T("尊敬的") + Fld("begin") + Instr(" IF ") + "<w:fldSimple w:instr=\" MERGEFIELD 称谓 \">" +
                      T("男") + "</w:fldSimple>" + Instr(" = \"男\" \"先生\" \"女士\" ") + Fld("separate") + T("先生") +
                      Fld("end")),
         "尊敬的先生\r"},
        {"a PAGEREF in a HYPERLINK's result stays",
         ParagraphXml(Fld("begin") + Instr(" HYPERLINK \\l \"_Toc1\" ") + Fld("separate") + T("第一章 总则") +
                      "<w:r><w:tab/></w:r>" + Fld("begin") + Instr(" PAGEREF _Toc1 \\h ") + Fld("separate") + T("3") +
                      Fld("end") + Fld("end") + T("。")),
         "第一章 总则\t3。\r"},
        {"a field with no result shows nothing, the text after it shows",
         ParagraphXml(T("前") + Fld("begin") + Instr(" XE \"索引\" ") + Fld("end") + T("后")), "前后\r"},
        {"a simple field's result",
         ParagraphXml(T("共") + "<w:fldSimple w:instr=\" NUMPAGES \">" + T("9") + "</w:fldSimple>" + T("页")),
         "共9页\r"},
    };
    ExpectTexts(std::begin(cases), std::end(cases), *this);
}

TEST_F(WordTest, AlternatesOfNewerWordAndEquations)
{
    // Of an alternate only the fallback is read, whether it wraps whole runs or sits inside one.
    // An equation gives the text of its runs in document order, with no sign of its layout: a with
    // the exponent 2 reads a2, and 1 over 2 reads 12. A math run is hidden by the w:rPr inside it,
    // so x is dropped and y stays.
    const Case cases[] = {
        {"an emoji as w16se:symEx is read from its fallback",
         ParagraphXml(T("方案很好") +
                      "<mc:AlternateContent><mc:Choice Requires=\"w16se\"><w:r><w16se:symEx "
                      "w16se:font=\"Segoe UI Emoji\" w16se:char=\"1F44D\"/></w:r></mc:Choice><mc:Fallback>" +
                      T("\xF0\x9F\x91\x8D") + "</mc:Fallback></mc:AlternateContent>" + T("，同意实施。")),
         "方案很好\xF0\x9F\x91\x8D，同意实施。\r"},
        {"inside a run",
         ParagraphXml("<w:r><w:t>好</w:t><mc:AlternateContent><mc:Choice Requires=\"w16se\">"
                      "<w16se:symEx w16se:font=\"Segoe UI Emoji\" w16se:char=\"1F600\"/></mc:Choice>"
                      "<mc:Fallback><w:t>\xF0\x9F\x98\x80</w:t></mc:Fallback></mc:AlternateContent></w:r>"),
         "好\xF0\x9F\x98\x80\r"},
        {"an inline equation in place",
         ParagraphXml(T("面积") + "<m:oMath>" + MathRun("S=") + "<m:sSup><m:sSupPr><m:ctrlPr/></m:sSupPr><m:e>" +
                      MathRun("a") + "</m:e><m:sup>" + MathRun("2") + "</m:sup></m:sSup></m:oMath>" + T("。")),
         "面积S=a2。\r"},
        {"an equation paragraph",
         ParagraphXml("<m:oMathPara><m:oMathParaPr><m:jc m:val=\"center\"/></m:oMathParaPr><m:oMath><m:f><m:fPr/>"
                      "<m:num>" +
                      MathRun("1") + "</m:num><m:den>" + MathRun("2") + "</m:den></m:f></m:oMath></m:oMathPara>"),
         "12\r"},
        {"an equation's hidden run",
         ParagraphXml("<m:oMath><m:r><m:rPr><m:sty m:val=\"p\"/></m:rPr><w:rPr><w:vanish/>"
                      "</w:rPr><m:t>x</m:t></m:r>" +
                      MathRun("y") + "</m:oMath>"),
         "y\r"},
    };
    ExpectTexts(std::begin(cases), std::end(cases), *this);
}

} // namespace
} // namespace zantoro::wordproc::testing
