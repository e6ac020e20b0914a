/*
 * Edits documents through the application's selection and checks the text both in memory and after
 * a round trip through a file. Each test builds a small package, opens it, selects a collapsed
 * range, types, and then saves or closes. Positions count characters of the story, with a
 * paragraph mark taking one. The last test hands a saved package to LibreOffice to show that
 * another program can read it.
 */
#include "WordTestUtil.h"

#include <filesystem>

namespace zantoro::wordproc::testing {
namespace {

// Calls no AddHeadingStyles, so the heading test works on a document for which the builder was not
// asked to add any.
DocxBuilder NoHeadings()
{
    DocxBuilder b;
    b.AddParagraph("第一段正文。");
    b.AddTable(test::DocxTable::Grid({2000}, {{"格"}}));
    b.AddParagraph("最后一段。");
    return b;
}

// The temporary copy of a document without headings: saved, reopened for
// writing, a heading typed at position 0 and styled the way the document
// wrapper does it, saved again and read back.
TEST_F(WordTest, HeadingTypedIntoACopySurvivesSaveAndReopen)
{
    auto original = Build(NoHeadings(), "original.docx");
    const std::string copy = dir.file("copy.docx");
    original.Call("SaveAs", {copy});
    original.Call("Close", {0});

    auto doc = Open(copy);
    doc.Call("Range", {0, 0}).Call("Select");
    auto selection = doc.Get("Application").Get("Selection");
    const auto start = selection.Get("Start").ToInt64();
    selection.Call("TypeText", {"整篇文档"});
    // Read before the paragraph mark is typed, so start and end enclose just the heading text: 0
    // to 4 for four characters, although they take 12 bytes in UTF-8. The mark then moves the
    // selection to 5.
    const auto end = selection.Get("Start").ToInt64();
    selection.Call("TypeParagraph");
    EXPECT_EQ(start, 0);
    EXPECT_EQ(end, 4);
    EXPECT_EQ(selection.Get("Start").ToInt64(), 5);

    const std::string headingName = doc.Get("Styles").Call("Item", {-2}).Get("NameLocal").ToString();
    EXPECT_EQ(headingName, "标题 1");
    auto heading = doc.Call("Range", {start, end});
    // Set before the style, and checked again after reopening: applying the style must not reset
    // the alignment.
    heading.Get("ParagraphFormat").Put("Alignment", 3);
    heading.Put("Style", headingName);

    auto ps = doc.Get("Content").Get("Paragraphs");
    EXPECT_EQ(ParagraphText(ps.Get("Item", {1})), "整篇文档\r");
    EXPECT_EQ(ps.Get("Item", {1}).Get("OutlineLevel").ToInt32(), 1);
    EXPECT_EQ(ParagraphText(ps.Get("Item", {2})), "第一段正文。\r");
    // The old first paragraph is now the second and must keep its own level, so the heading style
    // may not spread past the typed mark.
    EXPECT_EQ(ps.Get("Item", {2}).Get("OutlineLevel").ToInt32(), 10);
    EXPECT_TRUE(doc.Get("Styles").Call("Item", {headingName}).Get("InUse").ToBool());

    const std::string saved = dir.file("saved.docx");
    doc.Call("SaveAs", {saved});
    doc.Call("Close", {0});

    auto back = OpenReadOnly(saved);
    auto content = back.Get("Content");
    // The table cell reads as its text plus "\r\a", and the row end adds another "\r\a".
    EXPECT_EQ(content.Get("Text").ToString(), "整篇文档\r第一段正文。\r格\r\a\r\a最后一段。\r");
    auto first = content.Get("Paragraphs").Get("Item", {1});
    EXPECT_EQ(first.Get("OutlineLevel").ToInt32(), 1);
    EXPECT_EQ(first.Get("Range").Get("ParagraphFormat").Get("Alignment").ToInt32(), 3);
    EXPECT_EQ(first.Get("Range").Get("Style").Get("NameLocal").ToString(), "标题 1");
}

TEST_F(WordTest, TypingInsideAndAtTheEndOfParagraphs)
{
    DocxBuilder b;
    b.AddParagraph("甲乙");
    b.AddParagraph("丙");
    const std::string path = dir.file("t.docx");
    b.Save(path);
    auto doc = Open(path);
    auto sel = doc.Get("Application").Get("Selection");
    // Position 1 lies between the two characters. Typing leaves the selection behind the new
    // character, at 2, which is where the next TypeParagraph splits the paragraph.
    doc.Call("Range", {1, 1}).Call("Select");
    sel.Call("TypeText", {"中"});
    EXPECT_EQ(doc.Get("Content").Get("Text").ToString(), "甲中乙\r丙\r");
    sel.Call("TypeParagraph");
    EXPECT_EQ(doc.Get("Content").Get("Text").ToString(), "甲中\r乙\r丙\r");
    // The story is now 7 characters long, so 7 lies behind the last mark. Text typed there has to
    // land before that mark, not after it.
    doc.Call("Range", {7, 7}).Call("Select"); // the end of the story
    sel.Call("TypeText", {"尾"});
    EXPECT_EQ(doc.Get("Content").Get("Text").ToString(), "甲中\r乙\r丙尾\r");
}

TEST_F(WordTest, CloseDiscardsChangesAndLeavesTheFileAlone)
{
    DocxBuilder b;
    b.AddParagraph("原文");
    const std::string path = dir.file("keep.docx");
    b.Save(path);
    const auto sizeBefore = std::filesystem::file_size(path);
    auto doc = Open(path);
    doc.Get("Application").Get("Selection").Call("TypeText", {"改动"});
    doc.Call("Close", {0});
    // The variable still holds the closed document, and using it must raise an error.
    EXPECT_THROW(doc.Get("Content"), automation::AutomationError);
    EXPECT_EQ(std::filesystem::file_size(path), sizeBefore);
    EXPECT_EQ(OpenReadOnly(path).Get("Content").Get("Text").ToString(), "原文\r");
    // The count is 1 because of the document reopened on the line before: it stays open although
    // its variable is gone. The one closed above no longer counts.
    EXPECT_EQ(app.Get("Documents").Get("Count").ToInt32(), 1);
}

TEST_F(WordTest, SavedPackageOpensInLibreOffice)
{
    const std::string soffice = OfficeConverter().ResolveProgram();
    if (soffice.empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    auto doc = Build(NoHeadings());
    doc.Call("Range", {0, 0}).Call("Select");
    doc.Get("Application").Get("Selection").Call("TypeText", {"标题"});
    const std::string saved = dir.file("saved.docx");
    doc.Call("SaveAs", {saved});
    const auto out = dir.path() / "out";
    std::filesystem::create_directory(out);
    // A profile inside the test folder keeps this run apart from any other LibreOffice profile on
    // the machine.
    const int rc = RunProcess(soffice,
                              {soffice, "-env:UserInstallation=file://" + (dir.path() / "p").string(), "--headless",
                               "--convert-to", "txt:Text (encoded):UTF8", "--outdir", out.string(), saved},
                              std::chrono::seconds(180));
    ASSERT_EQ(rc, 0);
    // Checked besides the exit code, since LibreOffice can return 0 without having written a file.
    EXPECT_TRUE(std::filesystem::exists(out / "saved.txt"));
}

} // namespace
} // namespace zantoro::wordproc::testing
