// Documents built as .docx files, packed the way the check packs them:
// what a chapter sends is what the document says, each table once.
#include "PackedDocument.h"
#include "support/support_DocxBuilder.h"
#include "support/support_LogCapture.h"
#include "support/support_NestedTables.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

// Counts matches that don't overlap, as the search goes on behind the last one. The text looked
// for must not be empty: an empty string would be found at the same place forever.
int Occurrences(const std::string& text, const std::string& what)
{
    int n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size()))
        ++n;
    return n;
}

// Gives the text expected for a table: a blank line, the header, a rule with one --- for each
// header cell, the other rows and a closing blank line. {{"a","b"},{"c","d"}} becomes "\n| a | b |
// \n| --- | --- | \n| c | d | \n\n". The grid needs at least one row, since grid[0] is read
// unchecked.
std::string TableBlock(const std::vector<std::vector<std::string>>& grid)
{
    auto line = [](const std::vector<std::string>& cells) {
        std::string out = "| ";
        for (const auto& c : cells)
            out += c + " | ";
        return out + "\n";
    };
    std::string out = "\n" + line(grid[0]) + "| ";
    for (std::size_t c = 0; c < grid[0].size(); ++c)
        out += "--- | ";
    out += "\n";
    for (std::size_t r = 1; r < grid.size(); ++r)
        out += line(grid[r]);
    return out + "\n";
}

class DocumentPacking : public ::testing::Test {
protected:
    // Goes through a real file, so saving and reading back are part of what is tested. A test that
    // packs several documents writes them to the same path in turn.
    std::vector<PackedChapter> Pack(const DocxBuilder& b)
    {
        const std::string path = dir.file("packed.docx");
        b.Save(path);
        return PackDocument(path);
    }

    TempDir dir;
    LogCapture log;
};

class NestedTablePacking : public DocumentPacking, public ::testing::WithParamInterface<NestedTableCase> {};

TEST_P(NestedTablePacking, EveryCellTextIsSentOnceInItsOuterCell)
{
    const NestedTableCase& c = GetParam();
    DocxBuilder b;
    b.AddHeadingStyles(1);
    b.AddParagraph("第一章", "Heading1").AddParagraph("表前").AddTable(c.table).AddParagraph("表后");
    const auto chapters = Pack(b);
    ASSERT_EQ(chapters.size(), 1u);
    const std::string& sent = chapters[0].text;
    EXPECT_EQ(sent, "表前\n" + TableBlock(c.grid) + "表后\n");

    // The expected count comes from the grid, not a fixed one, so a text may stand in several of
    // its cells. The "|" after each cell keeps a match from running across two cells. As the
    // comparison above doesn't stop the test, this loop names the text that was lost or repeated.
    std::string gridText;
    for (const auto& row : c.grid)
        for (const auto& cell : row)
            gridText += cell + "|";
    for (const auto& text : c.texts)
        EXPECT_EQ(Occurrences(sent, text), Occurrences(gridText, text)) << text;
}

// The case name becomes part of the test name, so it has to be unique and made of letters, digits
// and underscores, as GoogleTest demands.
INSTANTIATE_TEST_SUITE_P(Cases, NestedTablePacking, ::testing::ValuesIn(NestedTableCases()),
                         [](const auto& p) { return p.param.name; });

// A heading inside a table: the first chapter whose own range holds part of
// the table sends it, the heading's chapter goes on behind the table,
// nothing twice and nothing lost; also for a table that starts before the
// first heading.
TEST_F(DocumentPacking, HeadingInsideATableCell)
{
    const std::vector<std::vector<std::string>> middle = {{"名称", "说明"}, {"第二章", "表内文字"}, {"甲", "乙"}};
    const std::vector<std::vector<std::string>> first = {{"第二章", "表内文字"}, {"甲", "乙"}};
    // In the first case 第一章 already holds the table's top row, so it sends the whole table and 第二章
    // begins with the paragraph behind it. In the second no chapter stands before the table, so
    // 第二章 sends it, including the row above its heading. In the third the table begins with the
    // heading, so 第一章 keeps just its own paragraph.
    struct Case {
        const char* name;
        bool headingBefore;
        // A reference, so middle and first must live as long as the cases.
        const std::vector<std::vector<std::string>>& grid;
        std::vector<std::string> texts;
    } cases[] = {
        {"inside the first chapter",
         true,
         middle,
         {"前言段落。\n" + TableBlock(middle), "表格之后的段落。\n", "结尾。\n"}},
        {"before the first heading", false, middle, {TableBlock(middle) + "表格之后的段落。\n", "结尾。\n"}},
        {"in the table's first cell",
         true,
         first,
         {"前言段落。\n", TableBlock(first) + "表格之后的段落。\n", "结尾。\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocxTable table = DocxTable::Grid({2000, 3000}, c.grid);
        // The style turns the cell's paragraph into a heading. The match is on the first cell's
        // text, which finds row 1 in middle and row 0 in first.
        for (auto& row : table.rows)
            if (row.cells[0].paragraphs[0].text == "第二章")
                row.cells[0].paragraphs[0].style = "Heading1";
        DocxBuilder b;
        b.AddHeadingStyles(1);
        if (c.headingBefore)
            b.AddParagraph("第一章", "Heading1").AddParagraph("前言段落。");
        b.AddTable(table).AddParagraph("表格之后的段落。").AddParagraph("第三章", "Heading1").AddParagraph("结尾。");
        const auto chapters = Pack(b);
        std::vector<std::string> texts;
        for (const auto& chapter : chapters)
            texts.push_back(chapter.text);
        EXPECT_EQ(texts, c.texts);
        // Must stop the test on failure: with fewer than two chapters the unsigned index below
        // would wrap around. The heading's chapter is second to last in all three cases, as 第三章
        // closes each document.
        ASSERT_GE(chapters.size(), 2u);
        EXPECT_EQ(chapters[chapters.size() - 2].title, "第二章");
    }
}

// What a check sends is the document's final view: a heading deleted or
// moved away with track changes on is no chapter, a paragraph whose mark is
// deleted joins the next, hidden text is neither sent nor in a title, and
// of nested fields only the outermost result is sent.
TEST_F(DocumentPacking, FinalViewOfTrackedChangesHiddenTextAndFields)
{
    const std::string who = " w:author=\"审阅\" w:date=\"2024-01-01T00:00:00Z\"";
    auto t = [](const std::string& text) { return RunXml(text); };
    // markRPr describes the paragraph mark and inner the runs. The two are tracked separately in
    // the markup, so a heading that is deleted, moved or hidden as a whole needs the change in
    // both places.
    auto heading = [](const std::string& markRPr, const std::string& inner) {
        return "<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/><w:rPr>" + markRPr + "</w:rPr></w:pPr>" + inner + "</w:p>";
    };
    auto body = [](const std::string& markRPr, const std::string& inner) {
        return "<w:p><w:pPr><w:rPr>" + markRPr + "</w:rPr></w:pPr>" + inner + "</w:p>";
    };
    const std::string del = "<w:del w:id=\"1\"" + who + "/>";
    // Deleted text stands in w:delText inside w:del, unlike the empty w:del element above, which
    // marks a paragraph mark as deleted.
    auto deleted = [&](const std::string& text) {
        return "<w:del w:id=\"2\"" + who + "><w:r><w:delText>" + text + "</w:delText></w:r></w:del>";
    };
    const std::string moveFrom = "<w:moveFrom w:id=\"3\"" + who + "/>";
    const std::string moveTo = "<w:moveTo w:id=\"4\"" + who + "/>";
    auto movedFrom = [&](const std::string& text) {
        return "<w:moveFrom w:id=\"5\"" + who + ">" + t(text) + "</w:moveFrom>";
    };
    auto movedTo = [&](const std::string& text) {
        return "<w:moveTo w:id=\"6\"" + who + ">" + t(text) + "</w:moveTo>";
    };
    // A field is a series of runs: begin, instruction, separate, result, end. Another field may
    // stand between begin and separate, and then its result belongs to the outer instruction.
    auto fld = [](const char* type) { return "<w:r><w:fldChar w:fldCharType=\"" + std::string(type) + "\"/></w:r>"; };
    auto instr = [](const char* code) {
        return "<w:r><w:instrText xml:space=\"preserve\">" + std::string(code) + "</w:instrText></w:r>";
    };
    const std::string hidden = "<w:vanish/>";
    auto hiddenRun = [](const std::string& text) {
        return "<w:r><w:rPr><w:vanish/></w:rPr><w:t>" + text + "</w:t></w:r>";
    };

    // Without the heading 删除的一章, 正文二 falls to 第一章. The moved 乙章 appears once, at its new place
    // behind 丙章. A deleted mark leaves one line, 上半句，下半句。, with a single newline. A document
    // without headings gets one chapter titled 整篇文档. In the IF field, 男 is the result of the inner
    // field and part of the IF's instruction, so just the IF's own result 先生 is sent.
    struct Case {
        const char* name;
        std::string body;
        std::vector<std::pair<std::string, std::string>> chapters; // title, text sent
    } cases[] = {
        {"a deleted heading is no chapter",
         heading("", t("第一章")) + body("", t("正文一。")) + heading(del, deleted("删除的一章")) +
             body("", t("正文二。")) + heading("", t("第三章")) + body("", t("正文三。")),
         {{"第一章", "正文一。\n正文二。\n"}, {"第三章", "正文三。\n"}}},
        {"a section moved away leaves no chapter where it was",
         heading("", t("甲章")) + body("", t("甲文。")) + heading(moveFrom, movedFrom("乙章")) +
             body(moveFrom, movedFrom("乙文。")) + heading("", t("丙章")) + body("", t("丙文。")) +
             heading(moveTo, movedTo("乙章")) + body(moveTo, movedTo("乙文。")),
         {{"甲章", "甲文。\n"}, {"丙章", "丙文。\n"}, {"乙章", "乙文。\n"}}},
        {"a deleted mark joins two paragraphs",
         heading("", t("第一章")) + body(del, t("上半句，")) + body("", t("下半句。")),
         {{"第一章", "上半句，下半句。\n"}}},
        {"the virtual chapter goes before a paragraph that joins the next",
         body(del, t("开头，")) + body("", t("接着。")),
         {{"整篇文档", "开头，接着。\n"}}},
        {"hidden text is in no title and not sent",
         heading("", t("第一章") + hiddenRun("（内部稿）")) + body("", t("正文") + hiddenRun("批注。") + t("。")) +
             heading(hidden, hiddenRun("隐藏的一章")) + body("", t("续文。")),
         {{"第一章", "正文。\n续文。\n"}}},
        {"a field nested in an IF's instruction sends nothing",
         heading("", t("第一章")) +
             body("", t("尊敬的") + fld("begin") + instr(" IF ") + fld("begin") + instr(" MERGEFIELD 称谓 ") +
                          fld("separate") + t("男") + fld("end") + instr(" = \"男\" \"先生\" \"女士\" ") +
                          fld("separate") + t("先生") + fld("end") + t("：")),
         {{"第一章", "尊敬的先生：\n"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DocxBuilder b;
        b.AddHeadingStyles(1);
        b.AddRawBodyXml(c.body);
        std::vector<std::pair<std::string, std::string>> chapters;
        for (const auto& chapter : Pack(b))
            chapters.emplace_back(chapter.title, chapter.text);
        EXPECT_EQ(chapters, c.chapters);
    }
}

// Tables as the word processor shows them: rows whose deletion is tracked
// are not sent, an older horizontal merge repeats its text as a span does,
// and a damaged span is repaired to the 63 columns a table can hold.
TEST_F(DocumentPacking, TablesAreSentAsTheWordProcessorShowsThem)
{
    auto tc = [](const std::string& text, const std::string& tcPr = {}) {
        return "<w:tc>" + (tcPr.empty() ? std::string() : "<w:tcPr>" + tcPr + "</w:tcPr>") +
               ParagraphXml(RunXml(text)) + "</w:tc>";
    };
    // The grid declares two columns for every case, so the huge span below has no matching columns
    // there.
    auto tbl = [](const std::string& rows) {
        return "<w:tbl><w:tblGrid><w:gridCol w:w=\"2000\"/><w:gridCol w:w=\"2000\"/></w:tblGrid>" + rows + "</w:tbl>";
    };
    // The deletion is recorded in the row's properties while its cells keep ordinary runs, so the
    // cell text alone doesn't show that the row is gone.
    const std::string deleted =
        "<w:trPr><w:del w:id=\"1\" w:author=\"审阅人\" w:date=\"2024-01-01T00:00:00Z\"/></w:trPr>";
    // The span is cut to 62 columns, which leaves the 63rd for 尾, and its text is repeated in each
    // column it covers. The second row has two cells, so its other 61 columns are expected empty.
    std::vector<std::string> wide(62, "宽");
    wide.push_back("尾");
    std::vector<std::string> narrow(63, "");
    narrow[0] = "a";
    narrow[1] = "b";
    // For the hMerge header, restart opens the merge and the cell with a bare w:hMerge continues
    // it, so 合并表头 is expected in both columns although the second cell is empty.
    struct Case {
        const char* name;
        std::string xml;
        std::vector<std::vector<std::string>> grid; // empty: no table is sent
    } cases[] = {
        {"a deleted row",
         tbl("<w:tr>" + tc("名称") + tc("数值") + "</w:tr><w:tr>" + deleted + tc("删除甲") + tc("删除乙") +
             "</w:tr><w:tr>" + tc("甲") + tc("乙") + "</w:tr>"),
         {{"名称", "数值"}, {"甲", "乙"}}},
        {"every row deleted", tbl("<w:tr>" + deleted + tc("删除甲") + tc("删除乙") + "</w:tr>"), {}},
        {"an hMerge header",
         tbl("<w:tr>" + tc("合并表头", "<w:hMerge w:val=\"restart\"/>") + tc("", "<w:hMerge/>") + "</w:tr><w:tr>" +
             tc("甲") + tc("乙") + "</w:tr>"),
         {{"合并表头", "合并表头"}, {"甲", "乙"}}},
        {"a span of 200000",
         tbl("<w:tr>" + tc("宽", "<w:gridSpan w:val=\"200000\"/>") + tc("尾") + "</w:tr><w:tr>" + tc("a") + tc("b") +
             "</w:tr>"),
         {wide, narrow}},
    };
    for (const auto& c : cases) {
        DocxBuilder b;
        b.AddHeadingStyles(1);
        b.AddParagraph("第一章", "Heading1").AddParagraph("表前").AddRawBodyXml(c.xml).AddParagraph("表后");
        const auto chapters = Pack(b);
        ASSERT_EQ(chapters.size(), 1u) << c.name;
        // An empty grid can't go to TableBlock, which reads the first row. With every row deleted,
        // not even the table's blank lines remain between 表前 and 表后.
        EXPECT_EQ(chapters[0].text, "表前\n" + (c.grid.empty() ? std::string() : TableBlock(c.grid)) + "表后\n")
            << c.name;
    }
}

// Word's text has character 30 for a non-breaking hyphen, which the check
// sends as U+2011; the optional hyphen (31) shows nothing and goes.
TEST_F(DocumentPacking, NonBreakingHyphenIsSentInParagraphsAndCells)
{
    const std::string hyphenated = "<w:p><w:r><w:t>期限：2024</w:t><w:noBreakHyphen/><w:t>2025年。</w:t></w:r></w:p>";
    DocxBuilder b;
    b.AddHeadingStyles(1);
    b.AddParagraph("第一章", "Heading1");
    b.AddRawBodyXml(hyphenated);
    b.AddRawBodyXml("<w:p><w:r><w:t>自动</w:t><w:softHyphen/><w:t>断行</w:t></w:r></w:p>");
    // The table has a single row, which is sent as the header, so the rule is followed directly by
    // the closing blank line.
    b.AddRawBodyXml("<w:tbl><w:tblGrid><w:gridCol w:w=\"3000\"/><w:gridCol w:w=\"3000\"/></w:tblGrid><w:tr><w:tc>" +
                    hyphenated + "</w:tc><w:tc><w:p><w:r><w:t>上</w:t></w:r></w:p></w:tc></w:tr></w:tbl>");
    b.AddParagraph("表后");
    const auto chapters = Pack(b);
    ASSERT_EQ(chapters.size(), 1u);
    EXPECT_EQ(chapters[0].text,
              "期限：2024\u20112025年。\n自动断行\n\n| 期限：2024\u20112025年。 | 上 | \n| --- | --- | \n\n表后\n");
}

} // namespace
} // namespace zantoro::test
