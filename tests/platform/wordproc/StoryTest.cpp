/*
 * Checks how the engine lays a document out as character positions and derives ranges, paragraphs
 * and tables from them. Most tests open the same small document, a heading, a 2 × 2 table and a
 * tail paragraph, and query it through Range, Paragraphs and Tables. The last two build their own
 * documents, for outline levels and for an empty body. Positions count from 0 with an exclusive
 * end, while Item counts from 1.
 */
#include "WordTestUtil.h"

namespace zantoro::wordproc::testing {
namespace {

using test::DocxTable;

// 标题 (2 chars + mark), then a 2 × 2 table, then "尾".
DocxBuilder DocumentWithTable()
{
    DocxBuilder b;
    b.AddHeadingStyles(1);
    b.AddParagraph("标题", "Heading1");
    b.AddTable(DocxTable::Grid({2000, 3000}, {{"a", "b"}, {"c", "d"}}));
    b.AddParagraph("尾");
    return b;
}

TEST_F(WordTest, StoryPositionsCountMarksOfParagraphsCellsAndRows)
{
    auto doc = Build(DocumentWithTable());
    // "标题\r" 0..3, cells "a\r\a" 3..6, "b\r\a" 6..9, row end 9..11,
    // "c\r\a" 11..14, "d\r\a" 14..17, row end 17..19, "尾\r" 19..21.
    EXPECT_EQ(doc.Get("Content").Get("End").ToInt64(), 21);
    auto content = doc.Get("Content");
    EXPECT_EQ(content.Get("Text").ToString(), "标题\ra\r\ab\r\a\r\ac\r\ad\r\a\r\a尾\r");

    auto paragraphs = content.Get("Paragraphs");
    ASSERT_EQ(paragraphs.Get("Count").ToInt32(), 8); // 2 body + 4 cells + 2 row ends
    // The ranges join without gaps, and a row end is a paragraph of its own, two positions long.
    const std::pair<int, int> expected[] = {{0, 3}, {3, 6}, {6, 9}, {9, 11}, {11, 14}, {14, 17}, {17, 19}, {19, 21}};
    for (int i = 1; i <= 8; ++i) {
        auto r = paragraphs.Get("Item", {i}).Get("Range");
        EXPECT_EQ(r.Get("Start").ToInt64(), expected[i - 1].first) << i;
        EXPECT_EQ(r.Get("End").ToInt64(), expected[i - 1].second) << i;
    }
    // Position 5 lies between the "\r" and "\a" of the first cell, so a range may split a cell
    // mark.
    EXPECT_EQ(doc.Call("Range", {3, 5}).Get("Text").ToString(), "a\r");
    // Positions count characters, not UTF-8 bytes: 标题 takes 6 bytes but 2 positions.
    EXPECT_EQ(doc.Call("Range", {1, 2}).Get("Text").ToString(), "题");
}

TEST_F(WordTest, TableParagraphCountSkipsExactlyTheTable)
{
    auto doc = Build(DocumentWithTable());
    // A chapter's range from the heading end to the document end, read the
    // way the chunk packer reads it.
    auto chapter = doc.Call("Range", {3, 21});
    auto paragraphs = chapter.Get("Paragraphs");
    ASSERT_EQ(paragraphs.Get("Count").ToInt32(), 7);
    // Indexes are relative to the range, so item 1 is cell "a" and not the heading.
    auto first = paragraphs.Get("Item", {1}).Get("Range");
    ASSERT_EQ(first.Get("Tables").Get("Count").ToInt32(), 1);
    auto table = first.Get("Tables").Get("Item", {1});
    const int tableParagraphs = table.Get("Range").Get("Paragraphs").Get("Count").ToInt32();
    EXPECT_EQ(tableParagraphs, 6);
    // Four cells and two row ends make 6, so item 7 is the tail. Without the row ends, the index
    // would land on item 5, still inside the table.
    auto after = paragraphs.Get("Item", {1 + tableParagraphs});
    EXPECT_EQ(ParagraphText(after), "尾\r");
    EXPECT_EQ(after.Get("Range").Get("Tables").Get("Count").ToInt32(), 0);
}

TEST_F(WordTest, RangeMembershipIsOverlap)
{
    auto doc = Build(DocumentWithTable());
    // Touching is not overlapping: 0-3 ends where the table begins and does not include it. A
    // collapsed range takes the paragraph holding its position, or the last one at the document's
    // end.
    struct Case {
        int start, end, paragraphs, tables;
    } cases[] = {
        {0, 3, 1, 0},   // exactly the heading
        {2, 4, 2, 1},   // heading's last char and first cell
        {0, 0, 1, 0},   // collapsed at the start
        {9, 9, 1, 1},   // collapsed on a row-end mark
        {21, 21, 1, 0}, // collapsed at the end: the last paragraph
        {19, 21, 1, 0}, // the tail paragraph
        {0, 21, 8, 1},
    };
    for (const auto& c : cases) {
        auto r = doc.Call("Range", {c.start, c.end});
        EXPECT_EQ(r.Get("Paragraphs").Get("Count").ToInt32(), c.paragraphs) << c.start << "-" << c.end;
        EXPECT_EQ(r.Get("Tables").Get("Count").ToInt32(), c.tables) << c.start << "-" << c.end;
    }
}

TEST_F(WordTest, RangeStartAndEndMoveAndClamp)
{
    auto doc = Build(DocumentWithTable());
    auto r = doc.Call("Range", {0, 3});
    r.Put("Start", 19);
    EXPECT_EQ(r.Get("End").ToInt64(), 19) << "End follows a Start moved past it";
    r.Put("End", 1000);
    EXPECT_EQ(r.Get("End").ToInt64(), 21);
    EXPECT_EQ(r.Get("Text").ToString(), "尾\r");
    // A negative start is refused with an error, unlike the End beyond the document above, which
    // is clamped to 21.
    EXPECT_THROW(doc.Call("Range", {-1, 3}), automation::AutomationError);
}

TEST_F(WordTest, ParagraphOutlineLevelsFromStyleAndOwnProperty)
{
    DocxBuilder b;
    b.AddHeadingStyles(2);
    b.AddParagraph("一", "Heading1");
    test::DocxParagraph own;
    own.text = "自定义";
    own.outlineLevel = 3;
    b.AddParagraph(own);
    test::DocxParagraph demoted;
    demoted.text = "降为正文";
    demoted.style = "Heading2";
    // Level 10 is body text, and the paragraph's own value wins over the style's heading level.
    demoted.outlineLevel = 10;
    b.AddParagraph(demoted);
    b.AddParagraph("正文");
    auto ps = Build(b).Get("Content").Get("Paragraphs");
    const int expected[] = {1, 3, 10, 10};
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(ps.Get("Item", {i}).Get("OutlineLevel").ToInt32(), expected[i - 1]) << i;
}

TEST_F(WordTest, AnEmptyBodyStillHasOneParagraph)
{
    DocxBuilder b;
    auto doc = Build(b);
    // The single position is the mark of the one paragraph that even an empty body has.
    EXPECT_EQ(doc.Get("Content").Get("End").ToInt64(), 1);
    EXPECT_EQ(doc.Get("Content").Get("Paragraphs").Get("Count").ToInt32(), 1);
}

} // namespace
} // namespace zantoro::wordproc::testing
