/*
 * Drives Find by paragraph style over a document with three first-level headings and one
 * second-level heading. A successful Execute moves the range that Find came from onto the match,
 * and the tests differ in what the caller does with that range afterwards: move it on, leave it,
 * or put it back. In each case the search has to end, so the loops carry a limit that turns an
 * endless search into a failed comparison.
 */
#include "WordTestUtil.h"

#include <vector>

namespace zantoro::wordproc::testing {
namespace {

DocxBuilder Headings()
{
    DocxBuilder b;
    b.AddHeadingStyles(2);
    b.AddParagraph("第一章", "Heading1");
    b.AddParagraph("正文");
    b.AddParagraph("第一节", "Heading2");
    b.AddParagraph("第二章", "Heading1");
    b.AddTable(test::DocxTable::Grid({2000}, {{"表内"}}));
    b.AddParagraph("第三章", "Heading1");
    return b;
}

// The heading search as the document wrapper runs it: set up Find on a
// range, and after each match move the range's start behind the paragraph.
std::vector<std::string> SearchStyle(const Variant& doc, const Variant& style)
{
    // Taken once, which is enough because the search does not change the text.
    const auto end = doc.Get("Content").Get("End").ToInt64();
    auto range = doc.Call("Range", {0, end});
    auto find = range.Get("Find");
    find.Put("Style", style);
    find.Put("Forward", true);
    find.Put("Format", true);
    find.Put("MatchCase", false);
    find.Put("MatchWholeWord", false);
    std::vector<std::string> found;
    while (find.Call("Execute").ToBool()) {
        auto paragraph = find.Get("Parent").Get("Paragraphs").Get("Item", {1});
        found.push_back(ParagraphText(paragraph));
        // The match has shrunk the range to the found paragraph, so both ends need setting. After
        // the first heading, at 0 to 4, the start becomes 4 and the end goes back to the end of
        // the story.
        range.Put("Start", paragraph.Get("Range").Get("End"));
        range.Put("End", end);
        if (found.size() > 100)
            break;
    }
    return found;
}

TEST_F(WordTest, FindByStyleVisitsEveryParagraphOfTheStyleInOrder)
{
    auto doc = Build(Headings());
    EXPECT_EQ(SearchStyle(doc, "标题 1"), (std::vector<std::string>{"第一章\r", "第二章\r", "第三章\r"}));
    // The same kind of style is found by its English name, and below by a style object instead of
    // a name.
    EXPECT_EQ(SearchStyle(doc, "heading 2"), (std::vector<std::string>{"第一节\r"}));
    auto styleObject = doc.Get("Styles").Call("Item", {-2});
    EXPECT_EQ(SearchStyle(doc, styleObject).size(), 3u);
}

TEST_F(WordTest, FindMovesItsParentAndFailsWhenNothingIsLeft)
{
    auto doc = Build(Headings());
    auto range = doc.Call("Range", {0, doc.Get("Content").Get("End")});
    auto find = range.Get("Find");
    find.Put("Style", "标题 2");
    find.Put("Format", true);
    ASSERT_TRUE(find.Call("Execute").ToBool());
    EXPECT_EQ(range.Get("Text").ToString(), "第一节\r");
    // Find's parent follows the same range, so a caller may read the match from either one.
    EXPECT_EQ(find.Get("Parent").Get("Start").ToInt64(), range.Get("Start").ToInt64());
    EXPECT_FALSE(find.Call("Execute").ToBool());
}

TEST_F(WordTest, RepeatedExecuteAdvancesEvenWhenTheRangeIsNotMoved)
{
    auto doc = Build(Headings());
    const auto end = doc.Get("Content").Get("End").ToInt64();
    auto range = doc.Call("Range", {0, end});
    auto find = range.Get("Find");
    find.Put("Style", "标题 1");
    find.Put("Format", true);
    int matches = 0;
    // The limit is tested after Execute, so a search that never ended would stop with 100 matches
    // instead of 3.
    while (find.Call("Execute").ToBool() && matches < 100)
        ++matches; // the range stays on the match
    EXPECT_EQ(matches, 3);

    // A caller that moves the range back to where it started (a position
    // that read as -1 and was clamped) still gets an ending search.
    auto again = doc.Call("Range", {0, end});
    // A new range and a new Find start without any progress left from the search above.
    auto f2 = again.Get("Find");
    f2.Put("Style", "标题 1");
    f2.Put("Format", true);
    matches = 0;
    while (f2.Call("Execute").ToBool() && matches < 100) {
        ++matches;
        // Going back to the start puts the first heading in range again; the search must still
        // continue behind the last match.
        again.Put("Start", -1);
        again.Put("End", end);
    }
    EXPECT_EQ(matches, 3);
}

TEST_F(WordTest, FindStyleErrorsAndNoCriteria)
{
    auto doc = Build(Headings());
    auto find = doc.Get("Content").Get("Find");
    // An unknown name fails when it is assigned, not at Execute. The criterion stays unset, which
    // the next check relies on.
    EXPECT_THROW(find.Put("Style", "没有这个样式"), automation::AutomationError);
    EXPECT_FALSE(find.Call("Execute").ToBool()) << "no style and no text: nothing to find";
}

} // namespace
} // namespace zantoro::wordproc::testing
