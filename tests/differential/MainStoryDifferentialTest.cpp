// The engine's reading of documents with each feature of the main story
// (numbering, fields and nested fields, tracked changes of text and of whole
// paragraphs, hidden text, content controls, hyperlinks, grids that Word
// repairs, alternate content and the emoji of newer Word, equations,
// embedded chunks, symbols, ruby, breaks, macro-enabled packages) against
// LibreOffice's.
#include "differential/LibreOfficeCorpus.h"

#include "support/support_TempDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>

namespace zantoro::test::differential {
namespace {

// Gives a run for a piece of text; the builders below join such runs with hand-written markup as
// plain strings.
std::string T(const std::string& text)
{
    return RunXml(text);
}

// Takes markup, not text: the runs or wrappers passed in become the paragraph's content, so a bare
// string has to go through T first.
std::string P(const std::string& inner)
{
    return ParagraphXml(inner);
}

// The label is not part of the text. It comes from numId, which names an AddNum entry, and ilvl,
// the zero-based level, so both sides have to work it out themselves. An empty style leaves a
// plain list item.
DocxParagraph Numbered(const std::string& text, const std::string& style, int numId, int ilvl)
{
    DocxParagraph p;
    p.text = text;
    p.style = style;
    p.numId = numId;
    p.ilvl = ilvl;
    return p;
}

// Builds numbered headings, lists and rarer number formats in one document. Counters run on
// through it, so adding, removing or moving a numbered paragraph changes later labels, and with
// them the lines that Known() quotes for numbering.docx.
DocxBuilder Numbering()
{
    DocxBuilder b;
    b.AddHeadingStyles(3);
    // Level 0 counts in Chinese numerals while the two levels below, marked as legal numbering by
    // the last argument, show every level in Arabic digits. The first heading is 第一章, yet the one
    // under it is 1.1 and not 一.1.
    b.AddAbstractNum(1, {DocxLevel(0, "chineseCounting", "第%1章"), DocxLevel(1, "decimal", "%1.%2", 1, true),
                         DocxLevel(2, "decimal", "%1.%2.%3", 1, true)});
    b.AddAbstractNum(2, {DocxLevel(0, "decimal", "%1."), DocxLevel(1, "lowerLetter", "(%2)")});
    b.AddAbstractNum(3, {DocxLevel(0, "chineseCounting", "%1、"), DocxLevel(1, "decimal", "%1.%2")});
    b.AddNum(1, 1);
    b.AddNum(2, 2);
    // A second list on the same abstract numbering as num 2, with level 0 starting at 5. Num 2 has
    // reached 2 by the time it is used, so a reader that ignores the override would not give 5 and
    // 6.
    b.AddNum(DocxNum{3, 2, {{0, 5}}});
    b.AddNum(4, 3);
    b.AddParagraph(Numbered("总则", "Heading1", 1, 0));
    b.AddParagraph(Numbered("目的", "Heading2", 1, 1));
    b.AddParagraph("正文段落");
    b.AddParagraph(Numbered("细则", "Heading3", 1, 2));
    b.AddParagraph(Numbered("管理", "Heading1", 1, 0));
    // Level 2 follows level 0 directly, with no level 1 paragraph since the chapter changed. The
    // skipped level counts as 0 in the engine's label, 2.0.1, and as 1 in LibreOffice's.
    b.AddParagraph(Numbered("跳级", "Heading3", 1, 2));
    b.AddParagraph(Numbered("列表一", "", 2, 0));
    b.AddParagraph(Numbered("子项", "", 2, 1));
    b.AddParagraph(Numbered("列表二", "", 2, 0));
    b.AddParagraph(Numbered("从五开始", "", 3, 0));
    b.AddParagraph(Numbered("再一项", "", 3, 0));
    b.AddParagraph(Numbered("中文编号", "", 4, 0));
    b.AddParagraph(Numbered("下一级", "", 4, 1));
    // The traditional legal and the enclosed formats, up to and past the
    // enclosed characters' range.
    const struct {
        const char* format;
        // The value of the first item. With three items per format, 19 gives 19, 20 and 21, and 9
        // gives 9, 10 and 11, so the last item of each enclosed format lies past its final
        // character, 20 or 10.
        int start;
    } formats[] = {{"ideographLegalTraditional", 10},
                   {"decimalEnclosedParen", 19},
                   {"decimalEnclosedFullstop", 19},
                   {"ideographEnclosedCircle", 9}};
    // One id serves as both the abstract number and the number of a format. Abstract numbers 1 to
    // 3 and numbers 1 to 4 are taken above, so 5 is the first value free in both.
    int id = 5;
    for (const auto& f : formats) {
        b.AddAbstractNum(id, {DocxLevel(0, f.format, "%1", f.start)});
        b.AddNum(id, id);
        for (int k = 0; k < 3; ++k)
            b.AddParagraph(Numbered(std::string(f.format) + "第" + std::to_string(k + 1) + "项", "", id, 0));
        ++id;
    }
    return b;
}

// Fields whose stored results belong to the text while their instructions do not. Known() has no
// entry for fields.docx, so the two renderings must agree line by line.
DocxBuilder Fields()
{
    DocxBuilder b;
    b.AddHeadingStyles(1);
    // A complex field is a sequence of runs: begin, the instruction, separate, the result, end.
    // Nothing encloses them, so a reader has to keep track of where it is from one run to the
    // next.
    auto fld = [](const char* type) { return "<w:r><w:fldChar w:fldCharType=\"" + std::string(type) + "\"/></w:r>"; };
    // The blanks around the code are kept by xml:space; without it they could be dropped when the
    // XML is read.
    auto instr = [](const char* code) {
        return "<w:r><w:instrText xml:space=\"preserve\">" + std::string(code) + "</w:instrText></w:r>";
    };
    // The table of contents field begins in this paragraph and ends in the next one. State that
    // was reset at each paragraph would lose track of the field before its end mark arrives.
    b.AddRawBodyXml(P(fld("begin") + instr(" TOC \\o \"1-3\" \\h ") + fld("separate") + T("第一章 概述")));
    b.AddRawBodyXml(P(T("第二章 要求") + fld("end")));
    b.AddParagraph("概述", "Heading1");
    // The simple form keeps the instruction in an attribute and the result as child runs, so it
    // needs no begin, separate or end marks.
    b.AddRawBodyXml(P(T("共 ") + "<w:fldSimple w:instr=\" NUMPAGES \">" + T("1") + "</w:fldSimple>" + T(" 页")));
    b.AddRawBodyXml(P(T("作者：") + fld("begin") + instr(" AUTHOR ") + fld("separate") + T("张三") + fld("end")));
    b.AddParagraph("要求", "Heading1");
    return b;
}

// An insertion and a deletion inside one paragraph. With the changes accepted the line is 保留插入的文字;
// LibreOffice also exports the deleted run, which is the one difference Known() lists for this
// document.
DocxBuilder Revisions()
{
    DocxBuilder b;
    const std::string who = " w:id=\"1\" w:author=\"审阅\" w:date=\"2024-01-01T00:00:00Z\"";
    // Deleted text stands in w:delText instead of w:t, while inserted text is an ordinary run
    // inside w:ins.
    b.AddRawBodyXml(P(T("保留") + "<w:ins" + who + ">" + T("插入的") + "</w:ins>" + "<w:del" + who +
                      "><w:r><w:delText>删除的</w:delText></w:r></w:del>" + T("文字")));
    b.AddParagraph("修订之后");
    return b;
}

// Whole paragraphs deleted, joined and moved with track changes on.
DocxBuilder TrackedParagraphs()
{
    DocxBuilder b;
    b.AddHeadingStyles(1);
    const std::string who = " w:author=\"审阅\" w:date=\"2024-01-01T00:00:00Z\"";
    // Placed in w:pPr, these run properties belong to the paragraph mark, so the change applies to
    // the mark and not to the text. The text needs its own w:del, w:moveFrom or w:moveTo around
    // its runs.
    auto mark = [&](const char* change, int id) {
        return "<w:rPr><w:" + std::string(change) + " w:id=\"" + std::to_string(id) + "\"" + who + "/></w:rPr>";
    };
    b.AddParagraph("第一章", "Heading1");
    // Both the mark and the text are deleted, so the whole heading is gone in the final view: no
    // empty line and no heading remain.
    b.AddRawBodyXml("<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/>" + mark("del", 1) + "</w:pPr><w:del w:id=\"2\"" + who +
                    "><w:r><w:delText>删除的一章</w:delText></w:r></w:del></w:p>");
    b.AddParagraph("正文一。");
    // Only the mark is deleted and the text stays. The paragraph therefore runs into the next one,
    // giving the single line 前半句，后半句。 where LibreOffice writes two.
    b.AddRawBodyXml("<w:p><w:pPr>" + mark("del", 3) + "</w:pPr>" + T("前半句，") + "</w:p>");
    b.AddParagraph("后半句。");
    b.AddParagraph("正文二。");
    // The old place of a moved paragraph. The range name move1 ties it to the new place further
    // down, while every w:id stays different. In the final view nothing is left here.
    b.AddRawBodyXml("<w:moveFromRangeStart w:id=\"4\" w:name=\"move1\"" + who + "/><w:p><w:pPr>" + mark("moveFrom", 5) +
                    "</w:pPr><w:moveFrom w:id=\"6\"" + who + ">" + T("移动的段落") +
                    "</w:moveFrom></w:p><w:moveFromRangeEnd w:id=\"4\"/>");
    b.AddParagraph("中间的段落");
    // The new place, after the paragraph in between, so the order of the lines shows which of the
    // two copies was kept.
    b.AddRawBodyXml("<w:moveToRangeStart w:id=\"7\" w:name=\"move1\"" + who + "/><w:p><w:pPr>" + mark("moveTo", 8) +
                    "</w:pPr><w:moveTo w:id=\"9\"" + who + ">" + T("移动的段落") +
                    "</w:moveTo></w:p><w:moveToRangeEnd w:id=\"7\"/>");
    return b;
}

// Text hidden directly, through a style, and together with its paragraph mark, next to a property
// that hides in web view only. LibreOffice's export writes all of it, so the first three cases
// each have an entry in Known().
DocxBuilder HiddenText()
{
    DocxBuilder b;
    // Carries w:vanish in a character style. A run that refers to it has no w:vanish of its own,
    // so a reader must resolve the style to know that the text is hidden.
    DocxStyle hiddenChars{.id = "Hidden", .name = "隐藏字符", .type = "character"};
    hiddenChars.runProperties = "<w:vanish/>";
    b.AddStyle(hiddenChars);
    auto run = [](const std::string& rPr, const std::string& text) {
        return "<w:r><w:rPr>" + rPr + "</w:rPr><w:t>" + text + "</w:t></w:r>";
    };
    b.AddRawBodyXml(P(T("看得见") + run("<w:vanish/>", "看不见") + T("的文字")));
    b.AddRawBodyXml(P(T("正文") + run("<w:rStyle w:val=\"Hidden\"/>", "批注说明")));
    // The mark is hidden as well as the text, so the paragraph gives no line at all. Were only the
    // run hidden, an empty paragraph would remain.
    b.AddRawBodyXml("<w:p><w:pPr><w:rPr><w:vanish/></w:rPr></w:pPr>" + run("<w:vanish/>", "隐藏的段落") + "</w:p>");
    // w:webHidden does not hide text in print layout, so the word stays; treating it like w:vanish
    // would lose it.
    b.AddRawBodyXml(P(T("网页") + run("<w:webHidden/>", "隐藏")));
    b.AddParagraph("后");
    return b;
}

// One field nested in another's instruction and one nested in another's result. The first must not
// show its own result, the second must.
DocxBuilder NestedFields()
{
    DocxBuilder b;
    auto fld = [](const char* type) { return "<w:r><w:fldChar w:fldCharType=\"" + std::string(type) + "\"/></w:r>"; };
    auto instr = [](const char* code) {
        return "<w:r><w:instrText xml:space=\"preserve\">" + std::string(code) + "</w:instrText></w:r>";
    };
    // The merge field sits before the outer separate mark, so its result 男 is only an operand of
    // the IF. The visible line is 尊敬的先生：, and a reader without a stack of fields would let 男
    // through.
    b.AddRawBodyXml(P(T("尊敬的") + fld("begin") + instr(" IF ") + fld("begin") + instr(" MERGEFIELD 称谓 ") +
                      fld("separate") + T("男") + fld("end") + instr(" = \"男\" \"先生\" \"女士\" ") + fld("separate") +
                      T("先生") + fld("end") + T("：")));
    b.AddRawBodyXml(P("<w:bookmarkStart w:id=\"0\" w:name=\"_Toc1\"/>" + T("总则") + "<w:bookmarkEnd w:id=\"0\"/>"));
    // Here the page reference comes after the outer separate mark, inside the hyperlink's result,
    // so its 1 is visible after the tab. Two end marks follow because the inner field has to close
    // before the outer one.
    b.AddRawBodyXml(P(fld("begin") + instr(" HYPERLINK \\l \"_Toc1\" ") + fld("separate") + T("第一章 总则") +
                      "<w:r><w:tab/></w:r>" + fld("begin") + instr(" PAGEREF _Toc1 \\h ") + fld("separate") + T("1") +
                      fld("end") + fld("end")));
    return b;
}

// Content that is not held in ordinary w:t runs: a symbol element with a fallback, an equation
// within a sentence and an equation paragraph.
DocxBuilder EmojiAndEquations()
{
    DocxBuilder b;
    // Requires names a namespace prefix, not a URI, so w16se has to be declared for the choice to
    // be resolved at all.
    b.AddNamespace("mc", kMarkupCompatibilityNs)
        .AddNamespace("w16se", "http://schemas.microsoft.com/office/word/2015/wordml/symex")
        .AddNamespace("m", "http://schemas.openxmlformats.org/officeDocument/2006/math");
    // Choice and Fallback stand for the same emoji. Reading both would write it twice and reading
    // neither would lose it, so exactly one has to be taken, in its place within the sentence.
    b.AddRawBodyXml(P(T("方案很好") +
                      "<mc:AlternateContent><mc:Choice Requires=\"w16se\"><w:r><w16se:symEx "
                      "w16se:font=\"Segoe UI Emoji\" w16se:char=\"1F44D\"/></w:r></mc:Choice><mc:Fallback>" +
                      T("\xF0\x9F\x91\x8D") + "</mc:Fallback></mc:AlternateContent>" + T("，同意实施。")));
    auto math = [](const char* text) { return "<m:r><m:t>" + std::string(text) + "</m:t></m:r>"; };
    // The superscript is nested markup that the line flattens in reading order: S=, a and 2 become
    // S=a2 between the words around the equation.
    b.AddRawBodyXml(P(T("面积") + "<m:oMath>" + math("S=") + "<m:sSup><m:e>" + math("a") + "</m:e><m:sup>" + math("2") +
                      "</m:sup></m:sSup></m:oMath>" + T("。")));
    // LibreOffice exports an empty line for this paragraph, so its entry in Known() holds an empty
    // string and not kNoLine, which would mean that the line is missing.
    b.AddRawBodyXml(P("<m:oMathPara><m:oMath>" + math("x+y=1") + "</m:oMath></m:oMathPara>"));
    return b;
}

// Wrappers that must not show: content controls around a whole paragraph and within one, a link
// and a smart tag. Dropping an unknown wrapper together with its content would lose text; Known()
// allows no difference here.
DocxBuilder Controls()
{
    DocxBuilder b;
    b.AddNamespace("r", kRelationshipsNs);
    b.AddRawBodyXml("<w:sdt><w:sdtPr><w:alias w:val=\"块\"/></w:sdtPr><w:sdtContent>" + P(T("块级内容控件")) +
                    "</w:sdtContent></w:sdt>");
    // The control lies between two runs of one paragraph, so the line has to read 行内控件文字 without a
    // break at its edges.
    b.AddRawBodyXml(
        P(T("行内") + "<w:sdt><w:sdtPr/><w:sdtContent>" + T("控件") + "</w:sdtContent></w:sdt>" + T("文字")));
    b.AddRawBodyXml(P(T("参见") + "<w:hyperlink w:anchor=\"x\">" + T("链接文字") + "</w:hyperlink>" + T("。")));
    b.AddRawBodyXml(P("<w:smartTag w:uri=\"urn:x\" w:element=\"date\">" + T("智能标记") + "</w:smartTag>"));
    return b;
}

// A cell of plain text that by default covers one grid column and takes no part in a vertical
// merge.
DocxCell Cell(std::string text, int span = 1, DocxVMerge merge = DocxVMerge::None)
{
    DocxCell c = DocxCell::Text(std::move(text));
    c.gridSpan = span;
    c.vMerge = merge;
    return c;
}

// Tables whose grid and rows do not agree, then a regular one with merges. The paragraphs between
// them keep neighbouring tables apart and show where in the rendering a lost or added cell
// belongs.
DocxBuilder Grids()
{
    DocxBuilder b;
    b.AddParagraph("前");
    // No grid widths are given, so the columns can only be worked out from the cells of the rows.
    DocxTable noGrid;
    noGrid.rows = {{{Cell("无网格甲"), Cell("无网格乙")}}, {{Cell("无网格丙"), Cell("无网格丁")}}};
    b.AddTable(noGrid);
    b.AddParagraph("中一");
    DocxTable shortGrid;
    // One grid column for rows of three cells: a reader that trusted the grid would lose the
    // second and third cell of each row.
    shortGrid.gridTwips = {2000};
    shortGrid.rows = {{{Cell("短甲"), Cell("短乙"), Cell("短丙")}}, {{Cell("短丁"), Cell("短戊"), Cell("短己")}}};
    b.AddTable(shortGrid);
    b.AddParagraph("中二");
    DocxTable ragged;
    ragged.gridTwips = {2000, 2000, 2000};
    ragged.rows.push_back({{Cell("名称"), Cell("数值"), Cell("备注")}});
    DocxRow before{{Cell("10"), Cell("说明")}};
    // Two cells and one skipped position make up the three columns. The position left out in front
    // is rendered as an empty cell, so this row gives an empty line, 10 and 说明.
    before.gridBefore = 1;
    ragged.rows.push_back(before);
    DocxRow after{{Cell("合计")}};
    // The skipped positions are at the end here: 合计 comes first and two empty cells follow.
    after.gridAfter = 2;
    ragged.rows.push_back(after);
    b.AddTable(ragged);
    b.AddParagraph("中三");
    DocxTable merged;
    merged.gridTwips = {2000, 2000, 2000};
    // The heading cell spans two columns, so two cells fill the three of the grid.
    merged.rows.push_back({{Cell("表头", 2), Cell("右")}});
    merged.rows.push_back({{Cell("纵向", 1, DocxVMerge::Restart), Cell("m"), Cell("n")}});
    // Continues the vertical merge begun in the row above. The cell is still there in the row and
    // is rendered as an empty line, which keeps p and q in their columns.
    merged.rows.push_back({{Cell("", 1, DocxVMerge::Continue), Cell("p"), Cell("q")}});
    b.AddTable(merged);
    b.AddParagraph("后");
    return b;
}

// Tracked rows, the older horizontal merge and tables without cells.
DocxBuilder Tables()
{
    // Writes one cell of raw markup; w:tcPr is left out when no properties are given.
    auto tc = [](const std::string& text, const std::string& tcPr = {}) {
        return "<w:tc>" + (tcPr.empty() ? std::string() : "<w:tcPr>" + tcPr + "</w:tcPr>") + P(T(text)) + "</w:tc>";
    };
    const std::string grid = "<w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>";
    // Ends with the closing of the element, so it has to come last, after the w:id of a w:del or
    // w:ins.
    const std::string change = " w:author=\"审阅人\" w:date=\"2024-01-01T00:00:00Z\"/>";
    DocxBuilder b;
    b.AddParagraph("前");
    // The change is recorded in the row's properties while the runs in its cells are ordinary
    // text. A reader that looks only at the runs would keep the deleted row, which LibreOffice
    // does, hence its two entries in Known().
    b.AddRawBodyXml("<w:tbl>" + grid + "<w:tr>" + tc("保留甲") + tc("保留乙") +
                    "</w:tr><w:tr><w:trPr><w:del w:id=\"1\"" + change + "</w:trPr>" + tc("删除的行甲") +
                    tc("删除的行乙") + "</w:tr><w:tr><w:trPr><w:ins w:id=\"2\"" + change + "</w:trPr>" +
                    tc("插入的行甲") + tc("插入的行乙") + "</w:tr></w:tbl>");
    b.AddParagraph("中一");
    // Unlike w:gridSpan, w:hMerge keeps a w:tc for each column: the second cell exists and
    // continues the first.
    b.AddRawBodyXml("<w:tbl>" + grid + "<w:tr>" + tc("横向合并", "<w:hMerge w:val=\"restart\"/>") +
                    tc("", "<w:hMerge/>") + "</w:tr><w:tr>" + tc("下甲") + tc("下乙") + "</w:tr></w:tbl>");
    b.AddParagraph("中二");
    b.AddRawBodyXml("<w:tbl>" + grid + "<w:tr></w:tr></w:tbl>");
    b.AddParagraph("后");
    return b;
}

// Alternate content around whole paragraphs, unlike the emoji's, which lies inside one. One block
// is to be read from its Choice, the other from its Fallback.
DocxBuilder Alternates()
{
    DocxBuilder b;
    // x9 is bound to a namespace that no reader knows, so a Choice requiring it cannot be taken;
    // w14 is the case of a known one.
    b.AddNamespace("mc", kMarkupCompatibilityNs)
        .AddNamespace("w14", kWord2010Ns)
        .AddNamespace("x9", "urn:example:unknown");
    b.AddParagraph("前");
    b.AddRawBodyXml("<mc:AlternateContent><mc:Choice Requires=\"w14\">" + P(T("选择的段落")) +
                    "</mc:Choice><mc:Fallback>" + P(T("后备的段落")) + "</mc:Fallback></mc:AlternateContent>");
    b.AddRawBodyXml("<mc:AlternateContent><mc:Choice Requires=\"x9\">" + P(T("不认识的段落")) +
                    "</mc:Choice><mc:Fallback>" + P(T("用后备")) + "</mc:Fallback></mc:AlternateContent>");
    b.AddParagraph("后");
    return b;
}

// Binary mode keeps the bytes of a package unchanged on every platform. A file that cannot be
// opened gives an empty string and no error.
std::string Bytes(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A document that embeds two others, a Word package and an RTF text. The inner package is built by
// a second builder, saved to scratch and read back as bytes, so the folder of scratch has to exist
// and be writable.
DocxBuilder Chunks(const std::filesystem::path& scratch)
{
    DocxBuilder inner;
    inner.AddParagraph("嵌入文档的第一段");
    inner.AddParagraph("嵌入文档的第二段");
    inner.Save(scratch);
    DocxBuilder b;
    b.AddNamespace("r", kRelationshipsNs);
    b.AddParagraph("前");
    // The body holds only a relationship id. The chunk is reached through three matching pieces:
    // the relationship, the content type of its part and the part itself.
    b.AddRawBodyXml("<w:altChunk r:id=\"rIdDocx\"/>");
    b.AddParagraph("中");
    b.AddRawBodyXml("<w:altChunk r:id=\"rIdRtf\"/>");
    b.AddParagraph("后");
    // The target is relative to the main part's folder, so part1.docx here is /word/part1.docx as
    // a content type name and word/part1.docx as a package entry.
    b.AddDocumentRelationship("rIdDocx", kAltChunkRelationship, "part1.docx");
    b.AddContentType("/word/part1.docx",
                     "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml");
    b.OverridePart("word/part1.docx", Bytes(scratch));
    b.AddDocumentRelationship("rIdRtf", kAltChunkRelationship, "part2.rtf");
    b.AddContentType("/word/part2.rtf", "application/rtf");
    // The engine gives this chunk's text as a line of its own; LibreOffice gives none, so Known()
    // lists it with kNoLine on that side.
    b.OverridePart("word/part2.rtf", "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Arial;}}\\f0 RTF text\\par}");
    return b;
}

// Inline elements that give characters or end lines without being plain text. Known() has no entry
// for symbols.docx, so both sides must treat each of them alike.
DocxBuilder Symbols()
{
    DocxBuilder b;
    // The character is given by a code in an attribute, so a reader that collects only w:t would
    // write 温度C.
    b.AddRawBodyXml(P(T("温度") + "<w:r><w:sym w:font=\"Symbol\" w:char=\"00B0\"/></w:r>" + T("C")));
    // A ruby holds two texts for one place, the guide in w:rt and the base in w:rubyBase, both
    // made of ordinary runs, so a reader has to tell them apart by their parent.
    b.AddRawBodyXml(P(T("读") +
                      "<w:r><w:ruby><w:rubyPr><w:rubyAlign w:val=\"center\"/><w:hps w:val=\"10\"/>"
                      "<w:hpsRaise w:val=\"18\"/><w:hpsBaseText w:val=\"21\"/><w:lid w:val=\"zh-CN\"/></w:rubyPr>"
                      "<w:rt>" +
                      T("hàn") + "</w:rt><w:rubyBase>" + T("汉") + "</w:rubyBase></w:ruby></w:r>" + T("字")));
    // A column break ends a line just as the line break below does, so each of these two
    // paragraphs gives two lines. The tab after them does not end one.
    b.AddRawBodyXml(P(T("左栏") + "<w:r><w:br w:type=\"column\"/></w:r>" + T("右栏")));
    b.AddRawBodyXml(P(T("一行") + "<w:r><w:br/></w:r>" + T("二行")));
    b.AddRawBodyXml(P(T("甲") + "<w:r><w:tab/></w:r>" + T("乙")));
    return b;
}

// A custom style named like the built-in heading 2's Chinese name.
DocxBuilder Styles()
{
    DocxBuilder b;
    b.AddHeadingStyles(2);
    // The paragraph below refers to this style by its id a5, while its name is what resembles a
    // heading. No label may appear in front of the text on account of that name.
    b.AddStyle(DocxStyle::Custom("a5", "标题 2", 2));
    b.AddParagraph("第一章", "Heading1");
    b.AddParagraph("内置二级", "Heading2");
    b.AddParagraph("自定义二级", "a5");
    b.AddParagraph("正文");
    return b;
}

// Where LibreOffice 7.4 shows a document otherwise than Word, listed once:
// the engine follows Word.
const std::vector<KnownDifference>& Known()
{
    // Each entry quotes whole lines, label included, and holds for one document. An entry that no
    // longer occurs is reported too, so a changed text or number in a builder above needs the same
    // change here. kNoLine on the engine's side marks a line that only LibreOffice writes.
    static const std::vector<KnownDifference> known = {
        {"numbering.docx", "1.1 目的", "一.1 目的",
         "LibreOffice ignores w:isLgl (legal numbering shows every level in Arabic digits)"},
        {"numbering.docx", "1.1.1 细则", "一.1.1 细则", "LibreOffice ignores w:isLgl"},
        {"numbering.docx", "2.0.1 跳级", "二.1.1 跳级",
         "LibreOffice ignores w:isLgl, and shows a level that was skipped as 1 where Word shows 0"},
        {"numbering.docx", "⒆ decimalEnclosedParen第1项", "19 decimalEnclosedParen第1项",
         "LibreOffice 7.4 imports decimalEnclosedParen as plain decimal; Word shows the parenthesized numbers ⑴-⒇"},
        {"numbering.docx", "⒇ decimalEnclosedParen第2项", "20 decimalEnclosedParen第2项",
         "LibreOffice 7.4 imports decimalEnclosedParen as plain decimal"},
        {"numbering.docx", "⒚ decimalEnclosedFullstop第1项", "19 decimalEnclosedFullstop第1项",
         "LibreOffice 7.4 imports decimalEnclosedFullstop as plain decimal; Word shows the numbers with a full stop "
         "⒈-⒛"},
        {"numbering.docx", "⒛ decimalEnclosedFullstop第2项", "20 decimalEnclosedFullstop第2项",
         "LibreOffice 7.4 imports decimalEnclosedFullstop as plain decimal"},
        {"numbering.docx", "㊈ ideographEnclosedCircle第1项", "⑨ ideographEnclosedCircle第1项",
         "LibreOffice 7.4 imports ideographEnclosedCircle as circled digits; Word shows the circled ideographs ㊀-㊉"},
        {"numbering.docx", "㊉ ideographEnclosedCircle第2项", "⑩ ideographEnclosedCircle第2项",
         "LibreOffice 7.4 imports ideographEnclosedCircle as circled digits"},
        {"numbering.docx", "11 ideographEnclosedCircle第3项", "⑪ ideographEnclosedCircle第3项",
         "LibreOffice 7.4 imports ideographEnclosedCircle as circled digits, which go on to 20; past the ten "
         "circled ideographs the engine falls back to decimal"},
        {"revisions.docx", "保留插入的文字", "保留插入的删除的文字",
         "LibreOffice shows tracked deletions struck through and exports their text; the story is read as the "
         "document stands with its changes accepted"},
        {"tables.docx", kNoLine, "删除的行甲",
         "LibreOffice shows a row whose deletion is tracked and exports its text; the story is read with the "
         "changes accepted, where the row is gone"},
        {"tables.docx", kNoLine, "删除的行乙", "LibreOffice exports the text of a row whose deletion is tracked"},
        {"chunks.docx", "RTF text", kNoLine,
         "LibreOffice 7.4 reads only embedded Word packages through w:altChunk; Word reads RTF and HTML chunks too"},
        {"tracked.docx", kNoLine, "删除的一章",
         "LibreOffice exports the text of a paragraph deleted with track changes on; in the final view it is not "
         "there, and it is no heading"},
        {"tracked.docx", "前半句，后半句。", "前半句，",
         "LibreOffice keeps a paragraph mark deleted with track changes on; in the final view the paragraph joins "
         "the next"},
        {"tracked.docx", kNoLine, "后半句。", "the second half of the paragraphs that the deleted mark joins"},
        {"tracked.docx", kNoLine, "移动的段落",
         "LibreOffice exports a paragraph moved away with track changes on at its old place too; in the final view "
         "it is only where it was moved to"},
        {"hidden.docx", "看得见的文字", "看得见看不见的文字",
         "LibreOffice's text export writes hidden text (w:vanish); Word neither shows nor prints it and Range.Text "
         "leaves it out"},
        {"hidden.docx", "正文", "正文批注说明", "LibreOffice writes text hidden through its character style"},
        {"hidden.docx", kNoLine, "隐藏的段落",
         "LibreOffice writes a paragraph hidden as a whole (its text and its mark); Word shows none of it"},
        {"emojimath.docx", "面积S=a2。", "面积。",
         "LibreOffice reads an equation as an embedded formula object and exports no text for it; Word's Range.Text "
         "holds the equation's characters in place"},
        {"emojimath.docx", "x+y=1", "", "LibreOffice exports no text for an equation paragraph (m:oMathPara)"},
    };
    return known;
}

// The folder is declared first and so destroyed last, after the corpus that works in it. A
// non-empty error means there is no usable LibreOffice rendering to compare with.
struct Shared {
    TempDir dir;
    std::unique_ptr<Corpus> corpus;
    std::map<std::string, Lines> libreOffice;
    std::string error;
};

// Built and rendered by LibreOffice once, for all the cases.
Shared& SharedCorpus()
{
    static Shared shared;
    // The initializer of a local static runs once, even with several threads, so the first case
    // that asks pays for the build and the others reuse it. Should it throw, the next call runs it
    // again. The returned value only gives the static something to hold.
    static const bool ready = [] {
        Shared* s = &shared;
        s->corpus = std::make_unique<differential::Corpus>(s->dir.path() / "corpus");
        auto& c = *s->corpus;
        c.Add("numbering.docx", Numbering());
        c.Add("fields.docx", Fields());
        c.Add("revisions.docx", Revisions());
        c.Add("controls.docx", Controls());
        c.Add("grids.docx", Grids());
        c.Add("tables.docx", Tables());
        c.Add("alternate.docx", Alternates());
        // The scratch file lies next to the corpus folder and not inside it, so it does not get
        // among the documents under test.
        c.Add("chunks.docx", Chunks(s->dir.path() / "inner.docx"));
        c.Add("symbols.docx", Symbols());
        c.Add("styles.docx", Styles());
        c.Add("tracked.docx", TrackedParagraphs());
        c.Add("hidden.docx", HiddenText());
        c.Add("nestedfields.docx", NestedFields());
        c.Add("emojimath.docx", EmojiAndEquations());
        // A macro-enabled package: its main part has another content type.
        DocxBuilder macro;
        macro.AddParagraph("启用宏的文档");
        // Replaces the whole content types part, so it must also carry the defaults for rels and
        // xml; parts without an override get their type from the extension.
        std::string types =
            "<?xml version=\"1.0\"?><Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
            "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
            "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
            "<Override PartName=\"/word/document.xml\" "
            "ContentType=\"application/vnd.ms-word.document.macroEnabled.main+xml\"/></Types>";
        macro.OverridePart("[Content_Types].xml", types);
        c.Add("macro.docm", macro);
        // Comes after every Add, since the single run covers the documents known at that moment;
        // one added later would have no rendering to compare.
        s->libreOffice = c.RenderWithLibreOffice(s->error);
        return true;
    }();
    (void)ready;
    return shared;
}

// The parameter is a file name in the shared corpus, which is also the key to LibreOffice's
// renderings. The fixture holds no state of its own.
class MainStoryDifferential : public ::testing::TestWithParam<const char*> {};

TEST_P(MainStoryDifferential, EngineReadsWhatLibreOfficeShows)
{
    auto& shared = SharedCorpus();
    // Without LibreOffice, or when it wrote nothing for even one document, every case is skipped
    // with the reason and none fails.
    if (!shared.error.empty())
        GTEST_SKIP() << shared.error;
    const std::string file = GetParam();
    const Lines engine = shared.corpus->RenderWithEngine(file);
    const auto it = shared.libreOffice.find(file);
    // Has to stop the test here: the loop below reads through the iterator, which would be invalid
    // for a name that was never added.
    ASSERT_NE(it, shared.libreOffice.end());
    // Each line reported becomes a failure of its own, so one run shows all the differences of a
    // document.
    for (const auto& line : Compare(file, engine, it->second, Known()))
        ADD_FAILURE() << line;
}

// These names must match the ones given to Add in SharedCorpus, extension included.
INSTANTIATE_TEST_SUITE_P(Corpus, MainStoryDifferential,
                         ::testing::Values("numbering.docx", "fields.docx", "revisions.docx", "controls.docx",
                                           "grids.docx", "tables.docx", "alternate.docx", "chunks.docx", "symbols.docx",
                                           "styles.docx", "macro.docm"),
                         [](const auto& param) {
                             std::string name = param.param;
                             // Test names may not contain a dot, so macro.docm becomes macro. Two
                             // files in one list that differ only in extension would therefore
                             // clash.
                             return name.substr(0, name.find('.'));
                         });

// The shapes that Word's final view reads otherwise than the markup stands.
INSTANTIATE_TEST_SUITE_P(FinalView, MainStoryDifferential,
                         ::testing::Values("tracked.docx", "hidden.docx", "nestedfields.docx", "emojimath.docx"),
                         [](const auto& param) {
                             std::string name = param.param;
                             // The same cut at the dot as above; the prefix FinalView keeps these
                             // cases apart from the Corpus ones and lets them be run on their own.
                             return name.substr(0, name.find('.'));
                         });

} // namespace
} // namespace zantoro::test::differential
