/*
 * Checks text trimming, chapter-number extraction and the paragraph, range and chapter wrappers
 * against scripted automation objects instead of a real word processor. Many tests read a value,
 * change the fake behind the wrapper and read again, so the second answer reveals whether the
 * value was cached. Chapter tests run a FakeWordDoc through TDocument and use its ReadOnly flag to
 * switch caching on or off. Edits to fake texts need a call to Layout before positions are
 * compared.
 */
#include "FakeWordDoc.h"
#include "office/Chapter.h"
#include "office/Document.h"
#include "office/Paragraph.h"
#include "office/Range.h"
#include "platform/core/Ascii.h"
#include "support/support_LogCapture.h"

#include <gtest/gtest.h>

using namespace zantoro;
using namespace zantoro::test;

namespace {

// A paragraph object whose position and level answers are scripted.
struct ScriptedParagraph {
    // Must stay the first member, because the initializers of the two fakes below use it.
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    FakePtr paragraph = MakeFake("Paragraph", log);
    FakePtr range = MakeFake("Range", log);
    ScriptedParagraph(Variant start, Variant end, Variant level)
    {
        range->Prop("Start", start).Prop("End", end);
        // The paragraph hands out this same range object, so a test can change range later and the
        // wrapper sees the new answer on its next read.
        paragraph->Prop("Range", Variant(range)).Prop("OutlineLevel", level);
    }
};

} // namespace

TEST(TrimText, RemovesOnlyCodesBelow33)
{
    // Only the ends are cut: the bell code 7 and the line controls go, the space inside "标题 1"
    // stays.
    EXPECT_EQ(TrimText(" \t\r标题 1\r\a "), "标题 1");
    // The ideographic space is the bytes E3 80 80 in UTF-8, all above 32, so it survives trimming.
    EXPECT_EQ(TrimText("\xe3\x80\x80标题\xe3\x80\x80"), "\xe3\x80\x80标题\xe3\x80\x80");
    EXPECT_EQ(TrimText("  "), "");
}

TEST(Paragraph, PositionsAreCachedOnlyWithCacheEnabled)
{
    ScriptedParagraph s(5, 12, 2);
    TParagraph p(Variant(s.paragraph));
    EXPECT_EQ(p.GetStart(), 5);
    s.range->Prop("Start", 7);
    EXPECT_EQ(p.GetStart(), 7); // caching off: read again

    // From here a position that has been read is held separately for start and end: End stays 12
    // although the range says 20, and Start stays 7 although it says 9.
    p.CacheEnabled = true;
    EXPECT_EQ(p.GetEnd(), 12);
    s.range->Prop("End", 20);
    EXPECT_EQ(p.GetEnd(), 12); // cached
    EXPECT_EQ(p.GetStart(), 7);
    s.range->Prop("Start", 9);
    EXPECT_EQ(p.GetStart(), 7);
}

TEST(Paragraph, FailedPositionReadGivesMinusOneAndIsTriedAgain)
{
    ScriptedParagraph s(Variant::Null(), 3, 1);
    TParagraph p(Variant(s.paragraph));
    p.CacheEnabled = true;
    LogCapture capture;
    EXPECT_EQ(p.GetStart(), -1);
    // The fallback -1 is not cached even with caching on. The second read asks again and logs a
    // second message, and once the range answers 4 that value comes through.
    EXPECT_EQ(p.GetStart(), -1);
    ASSERT_EQ(capture.Messages().size(), 2u);
    EXPECT_EQ(capture.Messages()[0], "GetStart 赋值Integer异常: EVariantTypeCastError: Could not convert variant of "
                                     "type (Null) into type (Int64) ，已兜底为-1");
    s.range->Prop("Start", 4);
    EXPECT_EQ(p.GetStart(), 4);

    s.range->Prop("End", "abc");
    // Text that is not a number takes the same fallback path as Null.
    ScriptedParagraph t(0, "abc", 1);
    TParagraph q(Variant(t.paragraph));
    EXPECT_EQ(q.GetEnd(), -1);
    EXPECT_EQ(capture.Messages().back().rfind("GetEnd 赋值Integer异常: EVariantTypeCastError: ", 0), 0u);
}

TEST(Paragraph, OutlineLevelIsReadOnceAndFallsBackToBodyText)
{
    ScriptedParagraph s(0, 1, 3);
    TParagraph p(Variant(s.paragraph));
    EXPECT_EQ(p.GetOutlineLevel(), 3);
    s.paragraph->Prop("OutlineLevel", 5);
    // The level is kept after the first read although CacheEnabled was never set. Only
    // RefreshOutlineLevel fetches the new value and replaces the kept one.
    EXPECT_EQ(p.GetOutlineLevel(), 3);
    EXPECT_EQ(p.RefreshOutlineLevel(), 5);
    EXPECT_EQ(p.GetOutlineLevel(), 5);

    ScriptedParagraph bad(0, 1, Variant::Null());
    TParagraph q(Variant(bad.paragraph));
    LogCapture capture;
    EXPECT_EQ(q.GetOutlineLevel(), 10);
    bad.paragraph->Prop("OutlineLevel", 2);
    // Unlike a failed position, the fallback level 10 is kept. The later answer 2 is not picked
    // up, and just one message is logged.
    EXPECT_EQ(q.GetOutlineLevel(), 10);
    ASSERT_EQ(capture.Messages().size(), 1u);
    EXPECT_NE(capture.Messages()[0].find(" ，已兜底为10"), std::string::npos);
    EXPECT_EQ(capture.Messages()[0].rfind("GetOutlineLevel 赋值Integer异常: EVariantTypeCastError: ", 0), 0u);
}

TEST(Paragraph, AutomationErrorsOfPositionReadsPropagate)
{
    ScriptedParagraph s(0, 1, 1);
    // A failing automation call is not a conversion error, so it must reach the caller and not
    // turn into -1.
    s.paragraph->Fail("Range", "文档已关闭");
    TParagraph p(Variant(s.paragraph));
    EXPECT_THROW(p.GetStart(), automation::AutomationError);
}

TEST(Range, MovesTheSharedRangeObject)
{
    auto log = std::make_shared<CallLog>();
    auto range = MakeFake("Range", log);
    range->Prop("Start", 0).Prop("End", 10);
    TRange r{Variant(range)};
    Variant v;
    // The handle is taken before the moves, so seeing 4 and 8 through it proves that the setters
    // act on the same object and not on a copy.
    r.GetComRange(v);
    r.SetStart(4);
    r.SetEnd(8);
    EXPECT_EQ(v.Get("Start").ToInt32(), 4);
    EXPECT_EQ(v.Get("End").ToInt32(), 8);
    EXPECT_EQ(log->Trace()[0], "Range.Start=4");
    range->Fail("Start", "已删除");
    EXPECT_THROW(r.SetStart(1), automation::AutomationError);
}

TEST(ExtractChapterNumber, FirstMatchWithAsciiWordBoundaries)
{
    // A number must begin and end at an ASCII word boundary. Chinese characters are not word
    // characters, so "1.2概述" gives "1.2", while "12abc" gives nothing. In "V2.0" the V blocks the
    // 2, but the dot opens a boundary before the 0, hence "0". A trailing dot is left out, and the
    // second dot in "1..2" ends the match at "1".
    struct Case {
        std::string text, number;
    } cases[] = {
        {"1.2 概述", "1.2"},         {"1.2概述", "1.2"},   {"1.2. 概述", "1.2"}, {"2024年工作总结", "2024"},
        {"V2.0 说明", "0"},          {"12abc", ""},        {"第一章 总则", ""},  {"", ""},
        {"3.1.4.1 细节", "3.1.4.1"}, {"附录A 1.5", "1.5"}, {"1..2 x", "1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ExtractChapterNumber(c.text), c.number) << c.text;
}

namespace {

// The level serves twice: it picks the style name and is the paragraph's own outline level, so the
// two agree.
struct Heading {
    std::string text;
    int level;
    std::string listString;
};

// A read-only document of headings in style "标题 <level>", each followed by
// one body paragraph.
struct ChapterDoc {
    explicit ChapterDoc(const std::vector<Heading>& headings, bool readOnly = true)
        : fake(MakeParas(headings), {{"标题 1", 1, 1}, {"标题 2", 1, 2}, {"标题 3", 1, 3}, {"正文", 1, 10}}),
          doc(fake.Doc())
    {
        doc.ReadOnly = readOnly;
    }
    // Heading i becomes paragraph 2*i of the fake and its body paragraph 2*i+1. Tests that edit
    // fake.paras depend on this.
    static std::vector<FakePara> MakeParas(const std::vector<Heading>& headings)
    {
        std::vector<FakePara> paras;
        for (const auto& h : headings) {
            paras.push_back({h.text, "标题 " + std::to_string(h.level), h.level, h.listString});
            paras.push_back({"正文内容", "正文", 10});
        }
        return paras;
    }
    TChapter& At(std::size_t i) { return *doc.GetChapters().at(i); }
    // Declared before doc, since doc is constructed from the object that fake hands out and its
    // calls go back to fake.
    FakeWordDoc fake;
    TDocument doc;
};

} // namespace

TEST(Chapter, NumberTitleAndCodeName)
{
    // A number in the text counts only at its beginning, so "V2.0 说明" has none although
    // ExtractChapterNumber finds "0". The title is the rest after the number with blanks trimmed,
    // which leaves the dot in ". 概述". A list string is trimmed and takes the number's place, and
    // the code name joins it to the raw text without a space.
    struct Case {
        std::string text, list, number, title, code;
    } cases[] = {
        {"1.2 概述", "", "1.2", "概述", "1.2 概述"},
        {"1.2概述", "", "1.2", "概述", "1.2概述"},
        {"1.2. 概述", "", "1.2", ". 概述", "1.2. 概述"},
        {"2024年工作总结", "", "2024", "年工作总结", "2024年工作总结"},
        {"V2.0 说明", "", "", "V2.0 说明", "V2.0 说明"},
        {"12abc", "", "", "12abc", "12abc"},
        {"第一章 总则", "", "", "第一章 总则", "第一章 总则"},
        {"概述", "1.1", "1.1", "概述", "1.1概述"},
        {"总则", " 第一章\t", "第一章", "总则", "第一章总则"},
    };
    for (const auto& c : cases) {
        ChapterDoc d({{c.text, 1, c.list}});
        TChapter& ch = d.At(0);
        EXPECT_EQ(ch.GetNumber(), c.number) << c.text;
        EXPECT_EQ(ch.GetTitle(), c.title) << c.text;
        EXPECT_EQ(ch.GetFullCodeNamePath(), c.code) << c.text;
    }
}

TEST(Chapter, EndsPathsAndEmptiness)
{
    // A (1) with A1, A2 (2), then B (1) whose heading is followed by C (1).
    FakeWordDoc fake({{"A", "标题 1", 1},
                      {"A1", "标题 2", 2},
                      {"a1 text", "正文", 10},
                      {"A2", "标题 2", 2},
                      {"a2 text", "正文", 10},
                      {"B", "标题 1", 1},
                      {"C", "标题 1", 1},
                      {"c text", "正文", 10}},
                     {{"标题 1", 1, 1}, {"标题 2", 1, 2}});
    TDocument doc(fake.Doc());
    doc.ReadOnly = true;
    const auto& ch = doc.GetChapters();
    ASSERT_EQ(ch.size(), 5u);
    TChapter& a = *ch[0];
    TChapter& a2 = *ch[2];
    TChapter& b = *ch[3];
    TChapter& c = *ch[4];
    EXPECT_EQ(a.GetHeadingEnd(), fake.End(0));
    // The own content stops at the next heading of whatever level, the full extent at the next
    // heading of the same level. In offsets, A's heading and content both end at 2, while its full
    // end is 24, where B starts.
    EXPECT_EQ(a.GetContentEnd(), fake.Start(1));
    EXPECT_EQ(a.GetFullEnd(), fake.Start(5));
    // A has no text of its own but has subchapters, so it is heading-only without being empty. B
    // has neither, so it is both.
    EXPECT_TRUE(a.IsHeadingOnly());
    EXPECT_FALSE(a.IsEmpty());
    EXPECT_EQ(a2.GetFullEnd(), a2.GetContentEnd());
    EXPECT_FALSE(a2.IsEmpty());
    EXPECT_TRUE(b.IsEmpty());
    EXPECT_TRUE(b.IsHeadingOnly());
    // The last chapter has no following heading and runs to the end of the document.
    EXPECT_EQ(c.GetContentEnd(), fake.ContentEnd());
    EXPECT_EQ(c.GetFullEnd(), fake.ContentEnd());
    EXPECT_EQ(a2.GetFullPath(), "A/A2");
    EXPECT_EQ(a2.GetAncestorPath(), "A");
    EXPECT_EQ(a.GetAncestorPath(), "");
    ASSERT_EQ(a.GetDescendants().size(), 2u);
    // Descendants are pointers to the chapters in the document's own list, not copies.
    EXPECT_EQ(a.GetDescendants()[1], &a2);
    EXPECT_EQ(a.GetLevel(), 1);
    EXPECT_EQ(a2.GetLevel(), 2);
}

TEST(Chapter, CodeNamePathUsesListStringsAndRawTexts)
{
    // The first and third headings get their number from the list string, the second has it typed
    // in the text. The code name path keeps both forms, whereas the full path uses bare titles.
    ChapterDoc d({{"总则", 1, "1"}, {"1.1 范围", 2, ""}, {"目的", 3, "1.1.1"}});
    EXPECT_EQ(d.At(1).GetFullCodeNamePath(), "1总则/1.1 范围");
    EXPECT_EQ(d.At(2).GetFullCodeNamePath(), "1总则/1.1 范围/1.1.1目的");
    EXPECT_EQ(d.At(2).GetFullPath(), "总则/范围/目的");
}

TEST(Chapter, CachingFollowsTheDocumentReadOnlyFlag)
{
    for (const bool readOnly : {true, false}) {
        ChapterDoc d({{"1 旧", 1, ""}, {"2 下一", 1, ""}}, readOnly);
        TChapter& first = d.At(0);
        EXPECT_EQ(first.GetTitle(), "旧");
        // Reading the end now lets a read-only document cache it. The longer heading then moves it
        // from 19 to 25 in UTF-8 bytes, and only the editable document reports 25.
        const int contentEnd = first.GetContentEnd();
        d.fake.paras[0].text = "1 新标题";
        d.fake.paras[0].level = 2;
        // Without this the offsets would still describe the old text and the content end would not
        // move.
        d.fake.Layout();
        EXPECT_EQ(first.GetTitle(), readOnly ? "旧" : "新标题") << readOnly;
        EXPECT_EQ(first.GetContentEnd(), readOnly ? contentEnd : d.fake.Start(2)) << readOnly;
        // Makes sure the edit really shifted the position, as otherwise the cached and the fresh
        // case could not be told apart.
        EXPECT_NE(contentEnd, d.fake.Start(2));
        EXPECT_EQ(first.GetLevel(), readOnly ? 1 : 2) << readOnly;
    }
}

TEST(Chapter, ListStringFailurePropagates)
{
    ChapterDoc d({{"A", 1, ""}});
    TChapter& ch = d.At(0);
    d.doc.ReadOnly = false;
    auto log = std::make_shared<CallLog>();
    // A chapter over a paragraph whose Range fails.
    auto para = MakeFake("Paragraph", log);
    // The level can be read, so the error below comes from the range access needed for the number.
    para->Prop("OutlineLevel", 1).Fail("Range", "RPC 服务器不可用。");
    TParagraph p{Variant(para)};
    TChapter broken(&p);
    broken.SetDocument(&d.doc);
    // The error must surface instead of passing for a chapter without a number.
    EXPECT_THROW(broken.GetNumber(), automation::AutomationError);
    EXPECT_EQ(ch.GetTitle(), "A");
}
