/*
 * Builds the documents of the differential test as strings, without touching the disk or
 * LibreOffice. Small helpers each wrap text in one piece of ODT, HTML or RTF markup, and a
 * document is nested from the inside out until Fodt, Html or Rtf puts the file frame around it.
 * LibreOfficeSources collects the finished texts with the name and extension that the test turns
 * into file names. The helpers put text in as it stands, so callers can pass markup in it, and
 * must write characters that the format reserves in escaped form. The python-docx documents come
 * instead from a program that the test runs.
 */
#include "differential/WrittenByLibreOffice.h"

#include <cstdint>

namespace zantoro::test {

namespace {

// The style names here are a contract with the callers: H builds "Heading_20_1" to "Heading_20_3",
// and the list source refers to "Numbers" and "Bullets". A deeper heading level needs its style
// added here first.
std::string Fodt(const std::string& body)
{
    // The raw string starts with the XML declaration on the same line because nothing, not even a
    // line end, may stand before it in an XML file.
    return R"(<?xml version="1.0" encoding="UTF-8"?>
<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0"
 xmlns:style="urn:oasis:names:tc:opendocument:xmlns:style:1.0"
 xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0"
 xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0"
 xmlns:fo="urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0"
 xmlns:xlink="http://www.w3.org/1999/xlink"
 office:version="1.3" office:mimetype="application/vnd.oasis.opendocument.text">
<office:styles>
<style:style style:name="Heading_20_1" style:display-name="Heading 1" style:family="paragraph" style:default-outline-level="1" style:class="text"/>
<style:style style:name="Heading_20_2" style:display-name="Heading 2" style:family="paragraph" style:default-outline-level="2" style:class="text"/>
<style:style style:name="Heading_20_3" style:display-name="Heading 3" style:family="paragraph" style:default-outline-level="3" style:class="text"/>
<text:list-style style:name="Numbers"><text:list-level-style-number text:level="1" style:num-suffix="." style:num-format="1"/></text:list-style>
<text:list-style style:name="Bullets"><text:list-level-style-bullet text:level="1" text:bullet-char="•"/></text:list-style>
</office:styles>
<office:body><office:text>
)" + body + R"(
</office:text></office:body></office:document>
)";
}

// The level goes into both the style name and the outline level, so the two cannot disagree: level
// 2 gives "Heading_20_2" and outline-level "2". Fodt defines styles for levels 1 to 3.
std::string H(int level, const std::string& text)
{
    const std::string l = std::to_string(level);
    return "<text:h text:style-name=\"Heading_20_" + l + "\" text:outline-level=\"" + l + "\">" + text + "</text:h>\n";
}

// The text may hold inline elements such as line breaks, links and notes. An empty text still
// gives a paragraph, which the sources use for a blank line between two others.
std::string P(const std::string& text)
{
    return "<text:p>" + text + "</text:p>\n";
}

// The attributes follow the element name directly, so a non-empty value must begin with a space,
// as in " table:number-columns-spanned=\"2\"". The content has to be block elements from P, H or
// Table, not bare text.
std::string Cell(const std::string& content, const std::string& attributes = {})
{
    return "<table:table-cell" + attributes + ">" + content + "</table:table-cell>";
}

// Takes finished cell elements. A position hidden by a merge still needs its own
// covered-table-cell entry, or the cells after it move one column to the left.
std::string Row(const std::vector<std::string>& cells)
{
    std::string out = "<table:table-row>";
    for (const auto& c : cells)
        out += c;
    return out + "</table:table-row>\n";
}

// One column element with a repeat count stands for all columns. The count is not checked against
// the rows, and covered cells count too: a cell spanning two columns, its covered cell and a
// single cell make 3.
std::string Table(const std::string& name, int columns, const std::vector<std::string>& rows)
{
    std::string out = "<table:table table:name=\"" + name + "\"><table:table-column table:number-columns-repeated=\"" +
                      std::to_string(columns) + "\"/>\n";
    for (const auto& r : rows)
        out += r;
    return out + "</table:table>\n";
}

// A row of cells with one paragraph each.
std::string TextRow(const std::vector<std::string>& texts)
{
    std::vector<std::string> cells;
    for (const auto& t : texts)
        cells.push_back(Cell(P(t)));
    return Row(cells);
}

// The charset is declared because the body is UTF-8 with Chinese text, which a reader would
// otherwise have to guess at.
std::string Html(const std::string& body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>文档</title></head><body>\n" + body +
           "\n</body></html>\n";
}

// Escaping happens once, over the assembled document, so the other RTF helpers work with plain
// UTF-8. That works because RtfEscape leaves ASCII alone, including the backslashes and braces of
// the control words.
std::string Rtf(const std::string& body)
{
    return RtfEscape(R"({\rtf1\ansi\ansicpg936\deff0\uc1
{\fonttbl{\f0\fnil\fcharset134 SimSun;}}
{\stylesheet{\s0\f0 Normal;}{\s1\outlinelevel0\f0\fs32 heading 1;}{\s2\outlinelevel1\f0\fs28 heading 2;}}
)" + body + "\n}\n");
}

// RTF counts outline levels from 0 while the styles here count from 1, so level 1 becomes
// \s1\outlinelevel0. The blank after the number ends the control word and is not part of the text.
std::string RtfHeading(int level, const std::string& text)
{
    const std::string s = std::to_string(level);
    return "{\\pard\\plain\\s" + s + "\\outlinelevel" + std::to_string(level - 1) + " " + text + "\\par}\n";
}

// \pard\plain drops the formatting of whatever came before, and the blank after \s0 keeps a text
// that starts with a digit from being read as part of the style number.
std::string RtfPara(const std::string& text)
{
    return "{\\pard\\plain\\s0 " + text + "\\par}\n";
}

// One table row: cell right edges in twips and each cell's RTF text.
std::string RtfRow(const std::vector<std::pair<std::string, int>>& cells, const std::vector<std::string>& texts)
{
    std::string out = "\\trowd\\trgaph108";
    // The string of each pair holds merge control words and must come before \cellx, which closes
    // that cell's definition. Edges are measured from the left, not as widths: 2000, 4000, 6000
    // give three columns of 2000 each.
    for (const auto& [prefix, right] : cells)
        out += prefix + "\\cellx" + std::to_string(right);
    out += "\n\\pard\\plain\\intbl ";
    // An empty text still writes its \cell. Cells merged into a neighbour rely on this, since the
    // number of texts has to equal the number of cell edges.
    for (const auto& t : texts)
        out += t + "\\cell ";
    return out + "\\row\n";
}

} // namespace

// Expects well-formed UTF-8; continuation bytes are not checked.
std::string RtfEscape(const std::string& utf8)
{
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto b = static_cast<unsigned char>(utf8[i]);
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        const int len = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        std::uint32_t cp = b & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
        // The second condition stops at the end of the string when the last character is cut
        // short.
        for (int k = 1; k < len && i + static_cast<std::size_t>(k) < utf8.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(utf8[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(len);
        // RTF writes code points as signed 16-bit numbers; the sources hold
        // no characters beyond the basic plane.
        out += "\\u" + std::to_string(static_cast<std::int16_t>(cp)) + "?";
    }
    return out;
}

// Names must stay unique, as the converted files are named after them. Much of the text recurs
// across formats so that the same structure is tried through several importers.
std::vector<SourceDocument> LibreOfficeSources()
{
    std::vector<SourceDocument> s;

    s.push_back({"odtParagraphs", "fodt",
                 Fodt(H(1, "第一章 总则") + P("本规范适用于数据管理工作。") +
                      P("第一行<text:line-break/>第二行<text:tab/>制表符后") +
                      P("期限：2024\u20112025年，软连字符：自\u00AD动断行，不间断空格：甲\u00A0乙。") +
                      P("链接：<text:a xlink:type=\"simple\" xlink:href=\"http://example.invalid/\">示例网站</text:a>"
                        "，书签<text:bookmark text:name=\"b1\"/>在此。") +
                      H(2, "第一节 范围") + P("<text:span>分段的</text:span><text:span>文字</text:span>合在一起。") +
                      P("") + P("空段落之后的段落。") + H(1, "第二章 附则") + P("本规范自发布之日起施行。"))});

    // The last cell of T1 has two paragraphs, which the rendering shows as two lines. T2 merges
    // once across and once down, with a covered cell at each hidden position.
    s.push_back(
        {"odtTables", "fodt",
         Fodt(H(1, "表格") + P("表前段落。") +
              Table("T1", 3,
                    {TextRow({"名称", "类型", "说明"}), TextRow({"编号", "整数", "主键"}),
                     Row({Cell(P("备注")), Cell(P("文本")), Cell(P("第一段") + P("第二段"))})}) +
              P("两表之间。") +
              Table("T2", 3,
                    {Row({Cell(P("合并表头"), " table:number-columns-spanned=\"2\""), "<table:covered-table-cell/>",
                          Cell(P("单列"))}),
                     Row({Cell(P("竖向合并"), " table:number-rows-spanned=\"2\""), Cell(P("b1")), Cell(P("c1"))}),
                     Row({"<table:covered-table-cell/>", Cell(P("b2")), Cell(P("c2"))})}) +
              P("表后段落。"))});

    // Nested tables are built innermost first, because each becomes part of a cell's content.
    // Middle holds Innermost and goes into Outer2, three levels in all. The text after each nested
    // table shows whether the rest of the host cell survives. A test looks for the joined text
    // 阶段状态一期已完成详见附录A。 from Inner, so changing these words means changing it too.
    const std::string inner = Table("Inner", 2, {TextRow({"阶段", "状态"}), TextRow({"一期", "已完成"})});
    const std::string innermost = Table("Innermost", 2, {TextRow({"子项", "子状态"})});
    const std::string middle =
        Table("Middle", 2, {TextRow({"层二甲", "层二乙"}), Row({Cell(P("层二丙")), Cell(innermost + P("层三后"))})});
    s.push_back({"odtNested", "fodt",
                 Fodt(H(1, "嵌套表格") +
                      Table("Outer", 2,
                            {TextRow({"项目", "说明"}), Row({Cell(P("数据采集")), Cell(inner + P("详见附录A。"))}),
                             TextRow({"数据共享", "按需共享，分级授权"})}) +
                      P("一层之后。") + Table("Outer2", 2, {Row({Cell(P("两层外")), Cell(middle + P("两层外后"))})}) +
                      P("两层之后。"))});

    // The second chapter heading stands inside a table cell, between two ordinary chapters, with
    // further table rows and body text after it.
    s.push_back({"odtHeadingInTable", "fodt",
                 Fodt(H(1, "第一章 概述") + P("前言段落。") +
                      Table("T", 2,
                            {TextRow({"名称", "说明"}), Row({Cell(H(1, "第二章 表内标题")), Cell(P("表内文字"))}),
                             TextRow({"甲", "乙"})}) +
                      P("表格之后的段落。") + H(1, "第三章 结语") + P("结尾。"))});

    // Each part here brings out a known difference: list labels, the footnote's citation number
    // and the page number field, whose stored value may differ from the rendered one.
    s.push_back(
        {"odtListsNotes", "fodt",
         Fodt(H(1, "列表与注释") + "<text:list text:style-name=\"Numbers\"><text:list-item>" + P("编号项一") +
              "</text:list-item><text:list-item>" + P("编号项二") + "</text:list-item></text:list>\n" +
              "<text:list text:style-name=\"Bullets\"><text:list-item>" + P("项目符号一") +
              "</text:list-item><text:list-item>" + P("项目符号二") + "</text:list-item></text:list>\n" +
              P("脚注在此<text:note text:id=\"n1\" text:note-class=\"footnote\"><text:note-citation>1</"
                "text:note-citation><text:note-body>" +
                P("脚注正文。") + "</text:note-body></text:note>之后。") +
              P("页码：<text:page-number text:select-page=\"current\">1</text:page-number>。") + P("结束段落。"))});

    // The ideographic space U+3000 is encoded as E3 80 80, all above 32, so the comparison does
    // not drop it as a blank and it has to be sent as rendered.
    s.push_back({"odtSections", "fodt",
                 Fodt(H(1, "分节") + "<text:section text:name=\"S1\">" + P("节内段落一。") +
                      Table("TS", 2, {TextRow({"节内表甲", "节内表乙"})}) + P("节内段落二。") + "</text:section>\n" +
                      H(2, "小节") + H(3, "三级标题") + P("三级正文。") + P("全角空格：\u3000前后\u3000。"))});

    // The entities put reserved and special characters into the text; &#8209; is the same
    // non-breaking hyphen U+2011 as in odtParagraphs.
    s.push_back({"htmlBasics", "html",
                 Html("<h1>第一章 总则</h1>\n<p>这是第一段，含有<b>粗体</b>和<i>斜体</i>文字。</p>\n"
                      "<p>第一行<br>第二行</p>\n<p>实体：&lt;标签&gt; &amp; 引号&quot;，不间断&nbsp;空格。</p>\n"
                      "<p>期限：2024&#8209;2025年。</p>\n<h2>第一节 细则</h2>\n<p><a "
                      "href=\"http://example.invalid/\">链接文字</a>之后。</p>\n"
                      "<ul><li>列表项一</li><li>列表项二</li></ul>\n<ol><li>步骤一</li><li>步骤二</li></ol>\n"
                      "<p>列表之后。</p>")});

    // Unlike ODT, HTML writes nothing for a covered position: the row below the rowspan has two
    // cells, not three.
    s.push_back({"htmlTables", "html",
                 Html("<h1>表格</h1>\n<table border=\"1\"><tr><td>项目</td><td>说明</td></tr>"
                      "<tr><td>数据采集</td><td><table border=\"1\"><tr><td>阶段</td><td>状态</td></tr>"
                      "<tr><td>一期</td><td>已完成</td></tr></table><p>详见附录A。</p></td></tr>"
                      "<tr><td>数据共享</td><td>按需共享，分级授权</td></tr></table>\n<p>表间。</p>\n"
                      "<table border=\"1\"><tr><td colspan=\"2\">横向合并</td><td>右</td></tr>"
                      "<tr><td rowspan=\"2\">纵向合并</td><td>m1</td><td>n1</td></tr>"
                      "<tr><td>m2</td><td>n2</td></tr></table>\n<p>表后。</p>")});

    s.push_back({"htmlHeadingInTable", "html",
                 Html("<h1>第一章 概述</h1>\n<p>前言段落。</p>\n<table border=\"1\"><tr><td>名称</td><td>说明</td></tr>"
                      "<tr><td><h1>第二章 表内标题</h1></td><td>表内文字</td></tr><tr><td>甲</td><td>乙</td></tr>"
                      "</table>\n<p>表格之后的段落。</p>\n<h1>第三章 结语</h1>\n<p>结尾。</p>")});

    // Covers text that sits in blocks other than p, such as a div, pre or definition list.
    s.push_back({"htmlBlocks", "html",
                 Html("<h1>块元素</h1>\n<div>层内文字。</div>\n<blockquote><p>引用段落。</p></blockquote>\n"
                      "<pre>预排版 文字</pre>\n<h2>定义</h2>\n<dl><dt>术语</dt><dd>解释说明。</dd></dl>\n"
                      "<p><span style=\"color:red\">红色</span>与<span lang=\"en\">English words</span>混排。</p>")});

    // \line and \tab need the blank that ends them, while the symbols \_ (non-breaking hyphen) and
    // \- (optional hyphen) end by themselves, so a blank after them would become text.
    s.push_back(
        {"rtfParagraphs", "rtf",
         Rtf(RtfHeading(1, "第一章 总则") + RtfPara("本规范适用于数据管理工作。") +
             RtfPara("第一行\\line 第二行\\tab 制表符后") + RtfPara("期限：2024\\_2025年，可选连字符：自\\-动断行。") +
             RtfHeading(2, "第一节 范围") + RtfPara("{\\b 粗体}与{\\i 斜体}。") + RtfHeading(1, "第二章 附则") +
             RtfPara("本规范自发布之日起施行。"))});

    // \clmgf and \clvmgf open a merge across or down, and \clmrg and \clvmrg continue it. The
    // continued cells keep their edge and get an empty text.
    s.push_back({"rtfTables", "rtf",
                 Rtf(RtfHeading(1, "表格") + RtfPara("表前。") +
                     RtfRow({{"", 2000}, {"", 4000}, {"", 6000}}, {"名称", "类型", "说明"}) +
                     RtfRow({{"", 2000}, {"", 4000}, {"", 6000}}, {"编号", "整数", "主键"}) + RtfPara("表间。") +
                     RtfRow({{"\\clmgf", 2000}, {"\\clmrg", 4000}, {"", 6000}}, {"横向合并", "", "右"}) +
                     RtfRow({{"\\clvmgf", 2000}, {"", 4000}, {"", 6000}}, {"纵向合并", "m1", "n1"}) +
                     RtfRow({{"\\clvmrg", 2000}, {"", 4000}, {"", 6000}}, {"", "m2", "n2"}) + RtfPara("表后。"))});

    // Written by hand because RtfRow makes only top-level rows. \itap2 puts the paragraphs one
    // level deeper, \nestcell ends each inner cell, and the inner row's definition follows its
    // cells in \nesttableprops. The \nonesttables group is for readers without nested tables.
    // \itap1 returns to the outer cell, which then ends with 外二.
    s.push_back({"rtfNested", "rtf",
                 Rtf(RtfHeading(1, "嵌套表格") +
                     "\\trowd\\cellx3000\\cellx6000\n\\pard\\plain\\intbl 外一\\cell\n"
                     "\\pard\\plain\\intbl\\itap2 内一\\nestcell 内二\\nestcell\n"
                     "{\\*\\nesttableprops\\trowd\\cellx1500\\cellx3000\\nestrow}{\\nonesttables\\par}\n"
                     "\\pard\\plain\\intbl\\itap1 外二\\cell\n\\row\n" +
                     RtfPara("嵌套之后。"))});

    // The footnote body stands at the place of its reference, in the middle of the sentence, and
    // must not split it. The field carries its last result, 1, beside the PAGE instruction.
    s.push_back({"rtfNotesFields", "rtf",
                 Rtf(RtfHeading(1, "注释与域") +
                     RtfPara("脚注在此{\\super\\chftn}{\\footnote\\pard\\plain{\\super\\chftn} 脚注正文。}之后。") +
                     RtfPara("页码：{\\field{\\*\\fldinst PAGE}{\\fldrslt 1}}。") + RtfPara("结束段落。"))});

    // Without any heading the check reads the whole document as one
    // virtual chapter.
    s.push_back({"rtfNoHeading", "rtf",
                 Rtf(RtfPara("没有标题的文档。") + RtfRow({{"", 3000}, {"", 6000}}, {"左格", "右格"}) +
                     RtfPara("最后一段。"))});

    return s;
}

// The names saved here must match kPythonDocxNames, by which the test looks for the files. The
// output folder must already exist, as the program does not create it.
std::string PythonDocxProgram()
{
    // The program is passed to python3 with -c, so its lines must start at the left margin
    // whatever the C++ indentation. In pyNested the None leaves cell (1, 1) free for the inner
    // table, and in pyMerged text is set after merging so that it belongs to the joined cell.
    return R"PY(
import sys, os
from docx import Document

out = sys.argv[1]

d = Document()
d.add_heading('第一章 总则', level=1)
d.add_paragraph('本规范适用于数据管理工作。')
p = d.add_paragraph('第一行')
p.add_run().add_break()
p.add_run('第二行')
d.add_heading('第一节 范围', level=2)
t = d.add_table(rows=2, cols=2)
t.cell(0, 0).text = '名称'
t.cell(0, 1).text = '说明'
t.cell(1, 0).text = '编号'
t.cell(1, 1).text = '主键'
d.add_paragraph('表后段落。')
d.save(os.path.join(out, 'pyBasics.docx'))

d = Document()
d.add_heading('嵌套表格', level=1)
t = d.add_table(rows=3, cols=2)
for r, texts in enumerate([('项目', '说明'), ('数据采集', None), ('数据共享', '按需共享，分级授权')]):
    t.cell(r, 0).text = texts[0]
    if texts[1]:
        t.cell(r, 1).text = texts[1]
host = t.cell(1, 1)
inner = host.add_table(rows=2, cols=2)
inner.cell(0, 0).text = '阶段'
inner.cell(0, 1).text = '状态'
inner.cell(1, 0).text = '一期'
deep = inner.cell(1, 1).add_table(rows=1, cols=2)
deep.cell(0, 0).text = '子项'
deep.cell(0, 1).text = '子状态'
inner.cell(1, 1).add_paragraph('已完成')
host.add_paragraph('详见附录A。')
d.add_paragraph('嵌套之后。')
d.save(os.path.join(out, 'pyNested.docx'))

d = Document()
d.add_heading('合并单元格', level=1)
t = d.add_table(rows=3, cols=3)
a = t.cell(0, 0).merge(t.cell(0, 1))
a.text = '横向合并'
t.cell(0, 2).text = '右'
b = t.cell(1, 0).merge(t.cell(2, 0))
b.text = '纵向合并'
for r in (1, 2):
    t.cell(r, 1).text = 'm%d' % r
    t.cell(r, 2).text = 'n%d' % r
d.add_paragraph('合并之后。')
d.save(os.path.join(out, 'pyMerged.docx'))

d = Document()
d.add_heading('第一章 概述', level=1)
d.add_paragraph('前言段落。')
t = d.add_table(rows=3, cols=2)
t.cell(0, 0).text = '名称'
t.cell(0, 1).text = '说明'
t.cell(1, 0).paragraphs[0].add_run('第二章 表内标题')
t.cell(1, 0).paragraphs[0].style = d.styles['Heading 1']
t.cell(1, 1).text = '表内文字'
t.cell(2, 0).text = '甲'
t.cell(2, 1).text = '乙'
d.add_paragraph('表格之后的段落。')
d.add_heading('第三章 结语', level=1)
d.add_paragraph('结尾。')
d.save(os.path.join(out, 'pyHeadingInTable.docx'))
)PY";
}

} // namespace zantoro::test
