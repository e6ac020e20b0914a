// Documents built as .docx files and read through the built-in word
// processor, the way the check reads them.
#include "office/Document.h"
#include "office/Table.h"
#include "office/WordApp.h"
#include "platform/core/Exception.h"
#include "support/support_DocxBuilder.h"
#include "support/support_LogCapture.h"
#include "support/support_TempDir.h"

#include "platform/wordproc/WordProcessor.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <utility>

using namespace zantoro;
using namespace zantoro::test;

namespace {

// Each test builds a .docx with the builder, saves it in a temporary directory and opens it
// through the application wrapper, so the file format, the word processor and the wrappers are
// exercised together.
class RealDocument : public ::testing::Test {
protected:
    // Runs once, before the first test of the suite creates its application object.
    static void SetUpTestSuite() { wordproc::RegisterWordProcessor(); }

    // Saves the built document under the given name and opens it read-only. A second call with the
    // same name writes to the same path, so tests that open several documents pass different
    // names.
    std::unique_ptr<TDocument> Open(const DocxBuilder& b, const std::string& name = "doc.docx")
    {
        const std::string path = dir.file(name);
        b.Save(path);
        return app->OpenDocumentReadOnly(path);
    }

    // A chapter's values copied out of the document, so they can be compared without holding on to
    // chapter objects.
    struct Row {
        std::string number, title, path;
        int level;
    };
    static std::vector<Row> Rows(TDocument& doc)
    {
        std::vector<Row> out;
        for (const auto& c : doc.GetChapters())
            out.push_back({c->GetNumber(), c->GetTitle(), c->GetFullPath(), c->GetLevel()});
        return out;
    }

    // Saves a document without chapters as copy, opens the copy for editing
    // and inserts the virtual whole-document heading at its start.
    std::unique_ptr<TDocument> CopyWithVirtualChapter(std::unique_ptr<TDocument> doc, const std::string& copy)
    {
        // The original was opened read-only, so the heading goes into a copy. The original is
        // closed and released before the copy is opened for editing.
        doc->SaveAs(copy);
        doc->Close();
        doc.reset();
        auto editable = app->OpenDocument(copy);
        // The heading is inserted at the selection, so position 0 puts it before all existing
        // text.
        editable->SelectAt(0);
        editable->InsertHeading(1, "整篇文档");
        // The next GetChapters must read the document with the new heading in it, not a list
        // cached earlier.
        editable->ClearCache();
        return editable;
    }

    // Members are destroyed in reverse order, so the application goes before the directory that
    // holds its files.
    TempDir dir;
    std::unique_ptr<TWordApp> app = std::make_unique<TWordApp>();
};

// The style is given by its id, such as "Heading1", not by its display name; an empty one leaves
// the paragraph without an explicit style.
DocxParagraph P(std::string text, std::string style = {})
{
    DocxParagraph p;
    p.text = std::move(text);
    p.style = std::move(style);
    return p;
}

// A heading numbered by a list instead of typed digits. Heading levels count from 1 but list
// levels from 0, so level 2 gives style "Heading2" and ilvl 1. The default numId matches the
// AddNum(1, 1) call that the tests make.
DocxParagraph Numbered(std::string text, int level, int numId = 1)
{
    DocxParagraph p = P(std::move(text), "Heading" + std::to_string(level));
    p.numId = numId;
    p.ilvl = level - 1;
    return p;
}

} // namespace

TEST_F(RealDocument, ChaptersByHeadingStyleWithTree)
{
    DocxBuilder b;
    b.AddHeadingStyles(3);
    b.AddParagraph(P("1 总则", "Heading1")).AddParagraph("正文一");
    b.AddParagraph(P("1.1 范围", "Heading2")).AddParagraph("正文二");
    b.AddParagraph(P("1.1.1 细则", "Heading3"));
    b.AddParagraph(P("2 附则", "Heading1")).AddParagraph("正文三");
    auto doc = Open(b);
    const auto rows = Rows(*doc);
    ASSERT_EQ(rows.size(), 4u);
    // A number typed at the start of the heading is split off: "1 总则" gives the number "1" and the
    // title "总则". The path joins the bare titles.
    EXPECT_EQ(rows[0].number, "1");
    EXPECT_EQ(rows[0].title, "总则");
    EXPECT_EQ(rows[2].path, "总则/范围/细则");
    EXPECT_EQ(rows[2].level, 3);
    EXPECT_EQ(rows[3].path, "附则");
    const auto& ch = doc->GetChapters();
    // Unlike the plain path, this one keeps the numbers, and a typed number stays separated from
    // its title by a space.
    EXPECT_EQ(ch[2]->GetFullCodeNamePath(), "1 总则/1.1 范围/1.1.1 细则");
    // The third heading is followed directly by the next heading, so it has no content of its own.
    EXPECT_TRUE(ch[2]->IsEmpty());
    EXPECT_FALSE(ch[0]->IsHeadingOnly());
    // The full range covers the subchapters as well: chapter 1 ends where chapter 2 starts, past
    // 1.1 and 1.1.1. Those two are also its descendants, so grandchildren count.
    EXPECT_EQ(ch[0]->GetFullEnd(), ch[3]->GetStart());
    EXPECT_EQ(ch[3]->GetContentEnd(), doc->GetContentEnd());
    EXPECT_EQ(ch[0]->GetDescendants().size(), 2u);
    doc->Close();
}

TEST_F(RealDocument, CustomStyleWithAliasAndParagraphOutlineLevels)
{
    DocxBuilder b;
    b.AddHeadingStyles(2);
    DocxStyle custom;
    custom.id = "MyHead";
    custom.name = "我的标题";
    custom.aliases = "MH";
    custom.basedOn = "Normal";
    // Outline levels count from 1 here, so paragraphs in this style are top-level chapters
    // although the style is based on Normal.
    custom.outlineLevel = 1;
    b.AddStyle(custom);
    b.AddParagraph(P("甲章", "MyHead")).AddParagraph("正文");
    DocxParagraph demoted = P("被降为正文", "Heading2");
    // Level 10 means body text in Word's object model. Set on the paragraph itself, it outweighs
    // the style's level 2, so this heading must not appear among the chapters.
    demoted.outlineLevel = 10;
    b.AddParagraph(demoted);
    DocxParagraph promoted = P("乙节", "Heading1");
    // The paragraph's own level 2 wins over Heading1's level 1, which makes it a child of the
    // chapter before it.
    promoted.outlineLevel = 2;
    b.AddParagraph(promoted);
    // Created before the document is opened, so that warnings logged while opening it or reading
    // its chapters are caught.
    LogCapture capture;
    auto doc = Open(b);
    const auto rows = Rows(*doc);
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].title, "甲章");
    EXPECT_EQ(rows[1].title, "乙节");
    EXPECT_EQ(rows[1].level, 2);
    EXPECT_EQ(rows[1].path, "甲章/乙节");
    const auto& names = doc->GetOutlineStyleNames();
    EXPECT_NE(std::find(names.begin(), names.end(), "我的标题"), names.end());
    // The demoted paragraph is left out of the chapters but not silently: the log states the
    // mismatch and quotes the paragraph's text.
    EXPECT_TRUE(capture.Contains("段落大纲级别=10 与样式的大纲级别不符"));
    EXPECT_TRUE(capture.Contains("：被降为正文"));
}

TEST_F(RealDocument, AutomaticNumberingChineseAndDecimal)
{
    DocxBuilder b;
    b.AddHeadingStyles(3);
    // Legal numbering shows every level's number in Arabic digits under a
    // Chinese chapter level, the usual form of Chinese documents.
    DocxLevel section{1, "decimal", "%1.%2"};
    section.isLgl = true;
    DocxLevel subsection{2, "decimal", "%1.%2.%3"};
    subsection.isLgl = true;
    // The three levels build on each other: %1 stands for the chapter's counter, %2 for the
    // section's and %3 for the subsection's.
    b.AddAbstractNum(1, {{0, "chineseCounting", "第%1章"}, section, subsection});
    b.AddNum(1, 1);
    b.AddParagraph(Numbered("总则", 1)).AddParagraph(Numbered("目的", 2)).AddParagraph(Numbered("范围", 2));
    b.AddParagraph(Numbered("细节", 3)).AddParagraph(Numbered("管理", 1)).AddParagraph(Numbered("职责", 2));
    auto doc = Open(b);
    const auto rows = Rows(*doc);
    ASSERT_EQ(rows.size(), 6u);
    // The lower counters restart under a new parent: the third section heading in the document is
    // the first under chapter two and gets "2.1", not "2.3".
    const std::vector<std::string> numbers{"第一章", "1.1", "1.2", "1.2.1", "第二章", "2.1"};
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].number, numbers[i]) << i;
    // An automatic number is joined to its title without a space, unlike a typed one, and its
    // source is reported as the list, not the text.
    EXPECT_EQ(doc->GetChapters()[3]->GetFullCodeNamePath(), "第一章总则/1.2范围/1.2.1细节");
    EXPECT_FALSE(doc->GetChapters()[0]->IsNumberFromText());
}

// Heading numbers in the enclosed and traditional legal formats reach the
// chapter list and the chapter path as the word processor shows them.
TEST_F(RealDocument, EnclosedAndTraditionalLegalHeadingNumbers)
{
    struct Case {
        const char* format;
        const char* first;
        const char* second;
    } cases[] = {
        {"ideographLegalTraditional", "壹", "貳"},
        {"decimalEnclosedParen", "⑴", "⑵"},
        {"decimalEnclosedFullstop", "⒈", "⒉"},
        {"ideographEnclosedCircle", "㊀", "㊁"},
    };
    // Two headings per format show that the counter advances in that format, not just that the
    // first symbol is right.
    for (const auto& c : cases) {
        DocxBuilder b;
        b.AddHeadingStyles(1);
        b.AddAbstractNum(1, {{0, c.format, "%1"}});
        b.AddNum(1, 1);
        b.AddParagraph(Numbered("总则", 1)).AddParagraph("正文").AddParagraph(Numbered("附则", 1));
        // Each format gets its own file name, so no case overwrites the document of another.
        auto doc = Open(b, std::string(c.format) + ".docx");
        const auto rows = Rows(*doc);
        ASSERT_EQ(rows.size(), 2u) << c.format;
        EXPECT_EQ(rows[0].number, c.first) << c.format;
        EXPECT_EQ(rows[1].number, c.second) << c.format;
        EXPECT_EQ(doc->GetChapters()[1]->GetFullCodeNamePath(), std::string(c.second) + "附则") << c.format;
    }
}

TEST_F(RealDocument, GapsAndDuplicatePathsAreWarnings)
{
    DocxBuilder b;
    b.AddHeadingStyles(3);
    // The level 3 heading directly follows a level 1 heading, so its parent level 2 is absent and
    // the gap warning is due.
    b.AddParagraph(P("总", "Heading1")).AddParagraph(P("细", "Heading3"));
    b.AddParagraph(P("重复", "Heading2")).AddParagraph(P("重复", "Heading2"));
    LogCapture capture;
    auto doc = Open(b);
    // The warnings do not drop anything: the heading after the gap and both headings with the same
    // path stay in the list.
    ASSERT_EQ(doc->GetChapters().size(), 4u);
    EXPECT_TRUE(capture.Contains("【提醒】章节  细 存在层级断层！其大纲级别为 3，往上第 2 级没有找到有效的上级章节"));
    // Both level 2 headings lie under "总", so their paths collide. The first keeps "总/重复" and the
    // second is stored with the suffix (1).
    EXPECT_TRUE(capture.Contains("警告: 章节全路径重复 \"总/重复\"，第2次出现已缓存为 \"总/重复(1)\""));
}

TEST_F(RealDocument, DocumentWithoutHeadingsGetsOneWholeDocumentChapter)
{
    DocxBuilder b;
    b.AddHeadingStyles(1);
    b.AddParagraph("第一段正文。").AddParagraph("第二段正文。");
    auto doc = Open(b);
    // Without any heading the list is empty; the wrapper does not make up a chapter, which is why
    // one is inserted into a copy.
    ASSERT_TRUE(doc->GetChapters().empty());
    const std::string copy = dir.file("copy.docx");
    auto editable = CopyWithVirtualChapter(std::move(doc), copy);
    EXPECT_FALSE(editable->ReadOnly);
    const auto& ch = editable->GetChapters();
    ASSERT_EQ(ch.size(), 1u);
    EXPECT_EQ(ch[0]->GetTitle(), "整篇文档");
    EXPECT_EQ(ch[0]->GetLevel(), 1);
    // The inserted heading is the first paragraph, so the chapter runs from position 0 to the end
    // of the content, with both body paragraphs inside.
    EXPECT_EQ(ch[0]->GetStart(), 0);
    EXPECT_EQ(ch[0]->GetContentEnd(), editable->GetContentEnd());
    EXPECT_FALSE(ch[0]->IsEmpty());
    editable->Close();
}

// Without a style part the word processor has no heading styles: paragraphs
// that name heading style ids are body text, before the virtual chapter is
// inserted and after it, when the inserted heading brings heading 1 in.
TEST_F(RealDocument, HeadingIdsWithoutAStylePartStayBodyTextAroundTheVirtualChapter)
{
    DocxBuilder b;
    b.AddParagraph("像标题的正文", "Heading1").AddParagraph("第一段正文。").AddParagraph("另一段", "Heading2");
    // Takes the style part out of the package, so the ids used by the paragraphs above refer to
    // styles that are not defined anywhere.
    b.OmitPart("word/styles.xml");
    auto doc = Open(b);
    ASSERT_TRUE(doc->GetChapters().empty());
    const std::string copy = dir.file("copy.docx");
    auto editable = CopyWithVirtualChapter(std::move(doc), copy);
    const auto rows = Rows(*editable);
    // The inserted heading is the one chapter. If the old paragraphs picked up the heading style
    // that came in with it, more rows would appear here.
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].title, "整篇文档");
    EXPECT_EQ(editable->GetChapters()[0]->GetContentEnd(), editable->GetContentEnd());
    editable->Close();

    // Saved and opened again, the style part written for the heading keeps
    // the old paragraphs as they were.
    const std::string again = dir.file("again.docx");
    // The copy was saved before its heading went in and was closed without another save, so the
    // heading is inserted once more, this time followed by a save.
    auto reopened = app->OpenDocument(copy);
    reopened->SelectAt(0);
    reopened->InsertHeading(1, "整篇文档");
    reopened->SaveAs(again);
    reopened->Close();
    auto last = app->OpenDocumentReadOnly(again);
    // A count above 1 would mean that the saved style part had turned old paragraphs into headings
    // on reopening.
    EXPECT_EQ(Rows(*last).size(), 1u);
}

TEST_F(RealDocument, MergedTablesReadMasterTextsAtCoveredPositions)
{
    DocxBuilder b;
    b.AddHeadingStyles(1);
    b.AddParagraph(P("表格", "Heading1"));
    DocxTable header;
    header.gridTwips = {2000, 2000, 2000};
    DocxCell wide = DocxCell::Text("合并表头");
    // The first row has two real cells on a grid of three columns; this one takes columns 1 and 2.
    wide.gridSpan = 2;
    header.rows = {{{wide, DocxCell::Text("单列")}}, {{DocxCell::Text("a"), DocxCell::Text("b"), DocxCell::Text("c")}}};
    b.AddTable(header);
    // Word processors may join tables that touch, and the check below expects two.
    b.AddParagraph("中间");
    DocxTable vertical;
    vertical.gridTwips = {2000, 2000};
    DocxCell first = DocxCell::Text("首列主格");
    // A vertical merge starts with a Restart cell that holds the text; the Continue cells below it
    // are empty and belong to it. One such cell is copied into both remaining rows.
    first.vMerge = DocxVMerge::Restart;
    DocxCell cont = DocxCell::Text("");
    cont.vMerge = DocxVMerge::Continue;
    vertical.rows = {{{first, DocxCell::Text("x1")}}, {{cont, DocxCell::Text("x2")}}, {{cont, DocxCell::Text("x3")}}};
    b.AddTable(vertical);
    auto doc = Open(b);
    automation::Variant content;
    doc->GetRange(0, doc->GetContentEnd())->GetComRange(content);
    const automation::Variant tables = content.Get("Tables");
    ASSERT_EQ(tables.Get("Count").ToInt32(), 2);

    TTable t1(tables.Call("Item", {1}));
    ASSERT_EQ(t1.GetRowCount(), 2);
    // The column count follows the grid, not the two cells of the first row.
    ASSERT_EQ(t1.GetColCount(), 3);
    EXPECT_EQ(t1.GetCellValue(1, 1), "合并表头");
    // Positions are grid positions. The cell at (1, 2) is covered by the span and reads the text
    // of its master, and "单列" is found at column 3 although it is the row's second real cell.
    EXPECT_EQ(t1.GetCellValue(1, 2), "合并表头");
    EXPECT_EQ(t1.GetCellValue(1, 3), "单列");
    EXPECT_EQ(t1.GetCellValue(2, 3), "c");

    TTable t2(tables.Call("Item", {2}));
    ASSERT_EQ(t2.GetRowCount(), 3);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(t2.GetCellValue(r, 1), "首列主格") << r;
        EXPECT_EQ(t2.GetCellValue(r, 2), "x" + std::to_string(r)) << r;
    }
    // A row past the end raises an exception instead of reading as an empty cell.
    EXPECT_THROW(t2.GetCellValue(4, 1), Exception);
}

// Heading numbers as LibreOffice renders them: its text export puts each
// numbered heading's list string in front of the text. A heading that skips
// a level is left out: Word shows the skipped level as 0, LibreOffice as 1.
TEST_F(RealDocument, ChapterNumbersMatchLibreOfficeRendering)
{
    // The comparison needs LibreOffice on the search path; where it is absent the test is skipped,
    // not failed.
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    DocxBuilder b;
    b.AddHeadingStyles(3);
    b.AddAbstractNum(1, {{0, "chineseCounting", "第%1章"}, {1, "decimal", "%1.%2"}, {2, "decimal", "%1.%2.%3"}});
    b.AddNum(1, 1);
    DocxNum restarted{2, 1, {{1, 5}}};
    b.AddNum(restarted);
    b.AddParagraph(Numbered("总则", 1)).AddParagraph("正文").AddParagraph(Numbered("目的", 2));
    b.AddParagraph(Numbered("细节", 3)).AddParagraph(Numbered("范围", 2)).AddParagraph(Numbered("要求", 3));
    b.AddParagraph(Numbered("管理", 1)).AddParagraph(Numbered("职责", 2));
    b.AddParagraph(Numbered("附则", 1));
    const std::string path = dir.file("numbered.docx");
    b.Save(path);

    QProcess lo;
    // A profile of its own inside the temporary directory keeps the conversion apart from the
    // user's settings and from an instance that is already running.
    lo.start(soffice, {"-env:UserInstallation=file://" + QString::fromStdString(dir.file("lo-profile")), "--headless",
                       "--convert-to", "txt:Text (encoded):UTF8", "--outdir",
                       QString::fromStdString(dir.path().string()), QString::fromStdString(path)});
    // The converter gets up to two minutes, since a first start has to create the profile.
    ASSERT_TRUE(lo.waitForFinished(120000));
    // The converter names its output after the input, so numbered.docx becomes numbered.txt in the
    // same directory.
    std::ifstream in(dir.file("numbered.txt"));
    ASSERT_TRUE(in.good()) << lo.readAllStandardError().toStdString();
    std::vector<std::string> rendered;
    std::string line;
    while (std::getline(in, line)) {
        // The mark can stand only at the very start of the file, so the check applies until a
        // first line has been stored.
        if (rendered.empty() && line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3); // byte-order mark
        std::string compact;
        // Drops spaces, tabs and control characters, so the separator between number and title
        // does not matter. The bytes are read as unsigned because those of Chinese characters in
        // UTF-8 are 128 or more and would be negative as signed values, and so be dropped.
        for (unsigned char ch : line)
            if (ch > 32)
                compact.push_back(static_cast<char>(ch));
        // Blank lines and the body paragraph go, which leaves one entry per heading.
        if (!compact.empty() && compact != "正文")
            rendered.push_back(compact);
    }

    auto doc = app->OpenDocumentReadOnly(path);
    std::vector<std::string> ours;
    // Number and title are joined without a separator, to match the compacted lines.
    for (const auto& c : doc->GetChapters())
        ours.push_back(c->GetNumber() + c->GetTitle());
    // Comparing whole lists also catches a missing, additional or misplaced heading.
    EXPECT_EQ(ours, rendered);
}

// A custom style named like the built-in heading 2's Chinese name: the
// heading search finds the paragraphs of both, each under its own style.
TEST_F(RealDocument, CustomStyleNamedLikeABuiltinHeadingIsSearchedOnItsOwn)
{
    DocxBuilder b;
    b.AddHeadingStyles(2);
    // The arguments are the id, the display name and the outline level; the name deliberately
    // collides with the built-in one while the id differs.
    b.AddStyle(DocxStyle::Custom("a5", "标题 2", 2));
    b.AddParagraph(P("第一章", "Heading1"));
    b.AddParagraph(P("内置二级", "Heading2")).AddParagraph("正文一");
    b.AddParagraph(P("自定义二级", "a5")).AddParagraph("正文二");
    auto doc = Open(b);
    const auto rows = Rows(*doc);
    ASSERT_EQ(rows.size(), 3u);
    // Both paragraphs are found, in document order and at the same level, so neither style hides
    // the other.
    EXPECT_EQ(rows[1].title, "内置二级");
    EXPECT_EQ(rows[2].title, "自定义二级");
    EXPECT_EQ(rows[2].path, "第一章/自定义二级");
    const auto& names = doc->GetOutlineStyleNames();
    // Two styles share the name, yet it is listed once.
    EXPECT_EQ(std::count(names.begin(), names.end(), "标题 2"), 1);
    EXPECT_EQ(doc->GetHeadingStyleName(2), "标题 2");
}

// Rows that do not cover the whole grid (w:gridBefore, w:gridAfter, a grid
// shorter than the rows): every cell at its own grid position, the positions
// a row leaves out empty.
TEST_F(RealDocument, TablesWithRepairedGridsReadEachCellAtItsPosition)
{
    DocxBuilder b;
    DocxTable t;
    // The grid declares two columns but the first row has three cells, so the reader must widen
    // the grid to three.
    t.gridTwips = {2000, 2000};
    t.rows.push_back({{DocxCell::Text("名称"), DocxCell::Text("数值"), DocxCell::Text("备注")}});
    DocxRow shifted{{DocxCell::Text("10"), DocxCell::Text("说明")}};
    // One grid column is skipped before the first cell, so "10" and "说明" land in columns 2 and 3.
    shifted.gridBefore = 1;
    t.rows.push_back(shifted);
    DocxRow shortRow{{DocxCell::Text("合计")}};
    // The single cell stays in column 1; the rest of the row has no cells and must read as empty
    // text, not raise an error.
    shortRow.gridAfter = 1;
    t.rows.push_back(shortRow);
    b.AddTable(t);
    auto doc = Open(b);
    automation::Variant content;
    doc->GetRange(0, doc->GetContentEnd())->GetComRange(content);
    TTable table(content.Get("Tables").Call("Item", {1}));
    ASSERT_EQ(table.GetRowCount(), 3);
    ASSERT_EQ(table.GetColCount(), 3);
    const char* expected[3][3] = {{"名称", "数值", "备注"}, {"", "10", "说明"}, {"合计", "", ""}};
    for (int r = 1; r <= 3; ++r)
        for (int c = 1; c <= 3; ++c)
            EXPECT_EQ(table.GetCellValue(r, c), expected[r - 1][c - 1]) << r << "," << c;
}

// Nesting far beyond any real document, read the way the check reads it:
// chapters, the chapter's text and its table through the table reader.
TEST_F(RealDocument, HostileNestingIsReadThroughTheWrappers)
{
    // Three elements per table make 60000 nested elements, so code that recurses once per level
    // could run out of stack.
    constexpr int kTables = 20000;
    std::string tables;
    // All opening tags come first, then the one paragraph, then all closing tags, so each table is
    // the sole content of the cell around it.
    for (int i = 0; i < kTables; ++i)
        tables += "<w:tbl><w:tr><w:tc>";
    tables += ParagraphXml(RunXml("最深处"));
    for (int i = 0; i < kTables; ++i)
        tables += "</w:tc></w:tr></w:tbl>";
    DocxBuilder b;
    b.AddHeadingStyles(1);
    b.AddParagraph(P("嵌套", "Heading1"));
    b.AddRawBodyXml(tables);
    b.AddParagraph("尾");
    auto doc = Open(b);
    const auto& chapters = doc->GetChapters();
    ASSERT_EQ(chapters.size(), 1u);
    automation::Variant range;
    // The range starts after the heading, so the text and tables found are those of the chapter's
    // body.
    doc->GetRange(chapters[0]->GetHeadingEnd(), chapters[0]->GetContentEnd())->GetComRange(range);
    EXPECT_NE(range.Get("Text").ToString().find("最深处"), std::string::npos);
    const automation::Variant found = range.Get("Tables");
    // Only the outermost table is counted; the 19999 inside it belong to its cell.
    ASSERT_EQ(found.Get("Count").ToInt32(), 1);
    TTable table(found.Call("Item", {1}));
    ASSERT_EQ(table.GetRowCount(), 1);
    // The cell yields exactly the innermost text: the nested tables add no marks or separators of
    // their own.
    EXPECT_EQ(table.GetCellValue(1, 1), "最深处");
}
