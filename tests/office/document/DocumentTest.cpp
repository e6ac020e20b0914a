/*
 * Drives TDocument against a fake word processor and checks the results, the recorded automation
 * calls and the logged messages. Chapters come from a chain of steps: load the outline styles, run
 * one search per style in use, drop false hits, sort by position, then link ancestors and build
 * path keys. Styles and chapters are cached, so several tests count calls to see whether a second
 * request reaches the fake again. The message checks compare order as well as text, and the
 * progress line of the chapter search comes first, which is why warnings are read from index 1.
 */
#include "office/Document.h"
#include "FakeWordDoc.h"
#include "support/support_LogCapture.h"

#include <gtest/gtest.h>

using namespace zantoro;
using namespace zantoro::test;

namespace {

// Entries are name, style type and outline level. Level 10 is body text, and the last entry is a
// character style that has to be ignored although its level is 1.
std::vector<FakeStyle> HeadingStyles()
{
    return {{"正文", 1, 10}, {"标题 1", 1, 1}, {"标题 2", 1, 2}, {"标题 3", 1, 3}, {"字符样式", 2, 1}};
}

// Keeps the style name and the paragraph's own level in step: level 2 gives style "标题 2" and
// outline level 2. Tests that need a mismatch write the paragraph out by hand.
FakePara H(const std::string& text, int level)
{
    return {text, "标题 " + std::to_string(level), level};
}

FakePara Body(const std::string& text)
{
    return {text, "正文", 10};
}

std::vector<std::string> Titles(TDocument& doc)
{
    std::vector<std::string> out;
    for (const auto& c : doc.GetChapters())
        out.push_back(c->GetTitle());
    return out;
}

} // namespace

TEST(Document, OutlineStylesSkipCharacterStylesAndCutAliases)
{
    // Three entries survive. The alias after the comma is cut, the blanks around a name are kept,
    // and level 9 still counts, while levels 0 and 10 and the character style are left out.
    FakeWordDoc fake({}, {{"正文", 1, 10},
                          {"标题 1,Heading 1", 1, 1},
                          {" 我的标题 ", 1, 2},
                          {"字符样式", 2, 1},
                          {"大纲 0", 1, 0},
                          {"Heading 9", 1, 9}});
    TDocument doc(fake.Doc());
    EXPECT_EQ(doc.GetOutlineStyleNames(), (std::vector<std::string>{"标题 1", " 我的标题 ", "Heading 9"}));
    ASSERT_EQ(doc.GetOutlineStyles().size(), 3u);
    EXPECT_EQ(doc.GetOutlineStyles()[1]->OutlineLevel, 2);
    const int styleReads = fake.log->Count("Document", "Styles");
    doc.GetOutlineStyleNames();
    EXPECT_EQ(fake.log->Count("Document", "Styles"), styleReads); // loaded once
    doc.ClearStyleCache();
    doc.GetOutlineStyleNames();
    EXPECT_GT(fake.log->Count("Document", "Styles"), styleReads);
}

TEST(Document, StyleLoadingFailureKeepsWhatWasLoaded)
{
    FakeWordDoc fake({}, {{"标题 1", 1, 1}, {"标题 2", 1, 2}});
    fake.styles.push_back({"坏样式", 1, 3});
    TDocument doc(fake.Doc());
    // Styles.Count claims one style more than Item answers.
    fake.styles.pop_back();
    // Count promises 3 styles, but Item(3) throws. The two styles read before that must stay
    // usable, and the error ends up in the log instead of reaching the caller.
    fake.doc->On("Styles", [&](InvokeKind, const Args&) {
        auto st = MakeFake("Styles", fake.log);
        st->Prop("Count", 3);
        st->On("Item", [&](InvokeKind, const Args& a) -> Variant {
            const int i = a[0].ToInt32();
            if (i == 3)
                throw automation::AutomationError("集合所要求的成员不存在。");
            auto s = MakeFake("Style", fake.log);
            auto pf = MakeFake("PF", fake.log);
            pf->Prop("OutlineLevel", i);
            s->Prop("Type", 1).Prop("ParagraphFormat", Variant(pf)).Prop("NameLocal", "标题 " + std::to_string(i));
            return Variant(s);
        });
        return Variant(st);
    });
    LogCapture capture;
    EXPECT_EQ(doc.GetOutlineStyleNames(), (std::vector<std::string>{"标题 1", "标题 2"}));
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"加载大纲样式缓存时出错: 集合所要求的成员不存在。"}));
}

TEST(Document, HeadingSearchCallsFindInOrderAndSortsByPosition)
{
    std::vector<FakeStyle> styles = HeadingStyles();
    // Takes "标题 3" out of use, so that its missing search can be told from a search without hits.
    styles[3].inUse = false;
    FakeWordDoc fake({H("第一章", 1), Body("x"), H("第一节", 2), Body("y"), H("第二章", 1)}, styles);
    TDocument doc(fake.Doc());
    doc.ReadOnly = true;
    LogCapture capture;
    // The searches run style by style and hit 第一章, 第二章, then 第一节. The expected order therefore
    // proves the sort by position.
    EXPECT_EQ(Titles(doc), (std::vector<std::string>{"第一章", "第一节", "第二章"}));
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"读取文档章节结构......"}));

    std::vector<std::string> findCalls;
    // Keeps the Find calls and the writes to a range's Start and End; reads of the range are left
    // out because they are not part of the search protocol.
    for (const auto& c : fake.log->Calls())
        if (c.object == "Find" ||
            (c.object == "Range" && (c.member == "Start" || c.member == "End") && c.kind == InvokeKind::Put))
            findCalls.push_back(c.Describe());
    const std::string e = std::to_string(fake.ContentEnd());
    // After a hit the range covers the found paragraph, so Start moves to that paragraph's end and
    // End goes back to the end of the document before the next Execute. Level 1 hits paragraphs 0
    // and 4, and its third Execute finds nothing.
    std::vector<std::string> expected = {"Find.Style=\"标题 1\"",
                                         "Find.Forward=True",
                                         "Find.Format=True",
                                         "Find.MatchCase=False",
                                         "Find.MatchWholeWord=False",
                                         "Find.Execute()",
                                         "Find.Parent",
                                         "Range.Start=" + std::to_string(fake.End(0)),
                                         "Range.End=" + e,
                                         "Find.Execute()",
                                         "Find.Parent",
                                         "Range.Start=" + std::to_string(fake.End(4)),
                                         "Range.End=" + e,
                                         "Find.Execute()"};
    std::vector<std::string> level2 = {"Find.Style=\"标题 2\"",
                                       "Find.Forward=True",
                                       "Find.Format=True",
                                       "Find.MatchCase=False",
                                       "Find.MatchWholeWord=False",
                                       "Find.Execute()",
                                       "Find.Parent",
                                       "Range.Start=" + std::to_string(fake.End(2)),
                                       "Range.End=" + e,
                                       "Find.Execute()"};
    expected.insert(expected.end(), level2.begin(), level2.end());
    // "标题 3" is an outline style but not in use: no search for it.
    EXPECT_EQ(findCalls, expected);
    // Three for level 1 (two hits and a miss) plus two for level 2 (one hit and a miss).
    EXPECT_EQ(fake.log->Count("Find", "Execute"), 5);
}

TEST(Document, NoHeadingsGivesEmptyChapterList)
{
    std::vector<FakeStyle> styles = HeadingStyles();
    // Takes "标题 1" out of use while the other heading styles remain, so both ways of finding
    // nothing are covered: a style that is not searched and a search without a hit.
    styles[1].inUse = false;
    FakeWordDoc fake({Body("只有正文"), Body("第二段")}, styles);
    TDocument doc(fake.Doc());
    LogCapture capture;
    EXPECT_TRUE(doc.GetChapters().empty());
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"读取文档章节结构......"}));
}

TEST(Document, SearchSetupFailureSkipsThatStyle)
{
    FakeWordDoc fake({H("甲", 1), H("乙", 2)}, HeadingStyles());
    // Setting this style on the search fails, so 甲 is lost, but the search for the next style must
    // still run and find 乙.
    fake.failFindStyle = "标题 1";
    TDocument doc(fake.Doc());
    LogCapture capture;
    EXPECT_EQ(Titles(doc), (std::vector<std::string>{"乙"}));
    EXPECT_EQ(capture.Messages()[1], "【提醒】设置查找样式失败，已跳过该样式 \"标题 1\": EOleException: 样式不可用");
}

TEST(Document, ParagraphWithOtherOutlineLevelIsNoHeading)
{
    // The middle paragraph has a heading style but outline level 10, so it is dropped with a
    // warning. The warning shows its text without the surrounding blanks and tab.
    FakeWordDoc fake({H("真标题", 1), {"  伪标题\t", "标题 2", 10}, H("后续", 1)}, HeadingStyles());
    TDocument doc(fake.Doc());
    LogCapture capture;
    EXPECT_EQ(Titles(doc), (std::vector<std::string>{"真标题", "后续"}));
    EXPECT_EQ(capture.Messages()[1], "【提醒】跳过非标题段落（样式 \"标题 2\" 但段落大纲级别=10 "
                                     "与样式的大纲级别不符，可能手工修改错了段落的大纲级别）：伪标题");
}

TEST(Document, SearchThatDoesNotAdvanceStops)
{
    FakeWordDoc fake({H("甲", 1), Body("x"), H("乙", 1)}, {{"标题 1", 1, 1}});
    // The search keeps returning the first hit. The second Execute ends at the position where it
    // started, which counts as no progress, so 甲 is listed once and the loop ends after two calls.
    fake.findIgnoresStart = true;
    TDocument doc(fake.Doc());
    LogCapture capture;
    EXPECT_EQ(Titles(doc), (std::vector<std::string>{"甲"}));
    EXPECT_EQ(fake.log->Count("Find", "Execute"), 2);
    ASSERT_EQ(capture.Messages().size(), 2u);
    EXPECT_EQ(capture.Messages()[1],
              "【提醒】样式 \"标题 1\" 的查找未能前进（段落结束位置=" + std::to_string(fake.End(0)) +
                  "，查找起点=" + std::to_string(fake.End(0)) + "），已停止该样式的查找");

    // An end that reads as -1 stops the search the same way.
    FakeWordDoc broken({H("甲", 1), H("乙", 1)}, {{"标题 1", 1, 1}});
    // A Null end cannot be read as an integer and becomes -1. That is not beyond the start 0, so
    // the search stops at the first hit, before the chapter is added.
    broken.paras[0].endOverride = Variant::Null();
    TDocument doc2(broken.Doc());
    capture.Clear();
    EXPECT_TRUE(doc2.GetChapters().empty());
    ASSERT_EQ(capture.Messages().size(), 3u);
    // Compares just the beginning, since the rest of the message is the conversion error's own
    // text.
    EXPECT_EQ(capture.Messages()[1].rfind("GetEnd 赋值Integer异常: ", 0), 0u);
    EXPECT_EQ(capture.Messages()[2],
              "【提醒】样式 \"标题 1\" 的查找未能前进（段落结束位置=-1，查找起点=0），已停止该样式的查找");
}

TEST(Document, GapsInTheOutlineWarnPerMissingLevel)
{
    {
        FakeWordDoc fake({H("总", 1), H("细", 3)}, HeadingStyles());
        TDocument doc(fake.Doc());
        LogCapture capture;
        const auto& ch = doc.GetChapters();
        ASSERT_EQ(ch.size(), 2u);
        ASSERT_EQ(ch[1]->GetAncestors().size(), 1u);
        EXPECT_EQ(ch[1]->GetAncestors()[0], ch[0].get());
        // The two blanks before 细 surround an empty chapter number; in the next block "4.1" fills
        // that place.
        EXPECT_EQ(capture.Messages(),
                  (std::vector<std::string>{"读取文档章节结构......",
                                            "【提醒】章节  细 存在层级断层！其大纲级别为 3，往上第 2 "
                                            "级没有找到有效的上级章节，当前章节的样式设置可能不正确！"}));
    }
    {
        // B has level 2 but lies under A, and C starts a new branch after it. D must therefore
        // hang under C with a warning for level 2, and not under B.
        FakeWordDoc fake({H("A", 1), H("B", 2), H("C", 1), H("4.1 D", 3)}, HeadingStyles());
        TDocument doc(fake.Doc());
        LogCapture capture;
        const auto& ch = doc.GetChapters();
        ASSERT_EQ(ch.size(), 4u);
        ASSERT_EQ(ch[3]->GetAncestors().size(), 1u);
        EXPECT_EQ(ch[3]->GetAncestors()[0], ch[2].get());
        EXPECT_EQ(ch[0]->GetDescendants().size(), 1u);
        EXPECT_EQ(ch[2]->GetDescendants().size(), 1u);
        ASSERT_EQ(capture.Messages().size(), 2u);
        EXPECT_EQ(capture.Messages()[1], "【提醒】章节 4.1 D 存在层级断层！其大纲级别为 3，往上第 2 "
                                         "级没有找到有效的上级章节，当前章节的样式设置可能不正确！");
        // The number "4.1" is not part of the title used in the path.
        EXPECT_EQ(ch[3]->GetFullPath(), "C/D");
    }
}

TEST(Document, DuplicatePathsGetNumberedKeys)
{
    // Chapters with the same path are all kept. The first B has the plain key "A/B", the second
    // gets "(1)" and the third "(2)", so the suffix is one less than the occurrence named in the
    // warning.
    FakeWordDoc fake({H("A", 1), H("B", 2), H("B", 2), H("B", 2)}, HeadingStyles());
    TDocument doc(fake.Doc());
    LogCapture capture;
    EXPECT_EQ(doc.GetChapters().size(), 4u);
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{
                  "读取文档章节结构......",
                  "警告: 章节全路径重复 \"A/B\"，第2次出现已缓存为 \"A/B(1)\"（文档章节命名不规范，建议检查）",
                  "警告: 章节全路径重复 \"A/B\"，第3次出现已缓存为 \"A/B(2)\"（文档章节命名不规范，建议检查）"}));
}

TEST(Document, ClearCacheSearchesAgain)
{
    FakeWordDoc fake({H("甲", 1)}, HeadingStyles());
    TDocument doc(fake.Doc());
    EXPECT_EQ(doc.GetChapters().size(), 1u);
    const int executes = fake.log->Count("Execute");
    doc.GetChapters();
    // The second request is answered from the cache, without a new search.
    EXPECT_EQ(fake.log->Count("Execute"), executes);
    fake.paras.push_back(H("乙", 1));
    fake.Layout();
    // Without this the cached list with one chapter would be returned and the added paragraph
    // would stay unseen.
    doc.ClearCache();
    EXPECT_EQ(doc.GetChapters().size(), 2u);
}

TEST(Document, CloseNeverRaisesAndSecondCloseDoesNothing)
{
    FakeWordDoc fake({}, {});
    // The failing call is logged but not passed on, and the document counts as closed all the
    // same. That is why the second Close makes no call.
    fake.doc->Fail("Close", "RPC 服务器不可用。");
    TDocument doc(fake.Doc());
    LogCapture capture;
    doc.Close();
    EXPECT_TRUE(doc.IsClosed());
    doc.Close();
    EXPECT_EQ(fake.log->Count("Close"), 1);
    EXPECT_EQ(fake.log->Calls()[0].Describe(), "Document.Close(0)");
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"Close: COM调用失败(Word进程可能已退出): RPC 服务器不可用。"}));
    doc.SaveAs("/tmp/x.docx"); // closed: no call
    EXPECT_EQ(fake.log->Count("SaveAs"), 0);
}

// The four cases cover the choice of style: an empty or blank name takes the local name of the
// built-in style -2, a given name is trimmed, and an unreadable built-in style leads to "标题 1"
// with a log entry.
TEST(Document, InsertHeadingTypesAtSelectionAndSetsStyle)
{
    struct Case {
        std::string styleName;
        bool builtInReadable;
        std::string expectedStyle;
        std::vector<std::string> logs;
    } cases[] = {
        {"", true, "标题 1", {}},
        {" ", true, "标题 1", {}},
        {" 自定义 ", true, "自定义", {}},
        {"", false, "标题 1", {"GetBuiltInStyleLocalName: 获取样式索引 -2 的本地名称失败: 内置样式不存在"}},
    };
    for (const auto& c : cases) {
        FakeWordDoc fake({Body("正文")}, {});
        if (!c.builtInReadable)
            fake.builtIn.clear();
        else
            fake.builtIn[-2] = "标题 1";
        auto selection = MakeFake("Selection", fake.log);
        int start = 0;
        selection->On("Start", [&](InvokeKind, const Args&) { return Variant(start); });
        // Moves the selection by the number of bytes typed. The four characters of "整篇文档" take
        // three bytes each in UTF-8, which gives the expected end of 12.
        selection->On("TypeText", [&](InvokeKind, const Args& a) {
            start += static_cast<int>(a[0].ToString().size());
            return Variant();
        });
        // The paragraph mark moves the selection to 13, but the end was read before it, so the
        // heading range stays 0 to 12.
        selection->On("TypeParagraph", [&](InvokeKind, const Args&) {
            ++start;
            return Variant();
        });
        auto app = MakeFake("Application", fake.log);
        app->Prop("Selection", Variant(selection));
        fake.doc->Prop("Application", Variant(app));
        FakePtr headingRange;
        fake.doc->On("Range", [&](InvokeKind, const Args& a) {
            headingRange = MakeFake("Range", fake.log);
            headingRange->Prop("ParagraphFormat", Variant(MakeFake("ParagraphFormat", fake.log)));
            return Variant(headingRange);
        });
        TDocument doc(fake.Doc());
        LogCapture capture;
        int s = -1, e = -1;
        EXPECT_TRUE(doc.InsertHeadingEx(1, "整篇文档", c.styleName, s, e));
        EXPECT_EQ(s, 0);
        EXPECT_EQ(e, 12);
        EXPECT_EQ(capture.Messages(), c.logs);
        std::vector<std::string> tail;
        // Style lookups differ between the cases, so they are left out and one expected trace fits
        // all four. What remains fixes the order: type, read the end, break the paragraph, then
        // format the range.
        for (const auto& call : fake.log->Calls())
            if (call.object != "Styles" && call.object != "Style" && call.object != "Application" &&
                !(call.object == "Document" && call.member == "Styles"))
                tail.push_back(call.Describe());
        EXPECT_EQ(tail, (std::vector<std::string>{"Document.Application", "Selection.Start",
                                                  "Selection.TypeText(\"整篇文档\")", "Selection.Start",
                                                  "Selection.TypeParagraph()", "Document.Range(0,12)",
                                                  "Range.ParagraphFormat", "ParagraphFormat.Alignment=3",
                                                  "Range.Style=\"" + c.expectedStyle + "\""}))
            << c.styleName;
    }
}

TEST(Document, SmallOperations)
{
    FakeWordDoc fake({Body("abc")}, HeadingStyles());
    TDocument doc(fake.Doc());
    // Three characters plus the paragraph mark.
    EXPECT_EQ(doc.GetContentEnd(), 4);
    EXPECT_TRUE(doc.StyleInUse("标题 1"));
    EXPECT_FALSE(doc.StyleInUse("不存在"));
    EXPECT_FALSE(doc.StyleInUse(""));
    EXPECT_EQ(doc.GetHeadingStyleName(2), "标题 2");
    // Levels outside 1 to 9 give an empty name instead of an error.
    EXPECT_EQ(doc.GetHeadingStyleName(0), "");
    EXPECT_EQ(doc.GetHeadingStyleName(10), "");
    // Drops the calls made so far, so the trace below holds just those of SaveAs and SelectAt.
    fake.log->Clear();
    doc.SaveAs("/tmp/copy.docx");
    doc.SelectAt(7);
    EXPECT_EQ(fake.log->Trace(), (std::vector<std::string>{"Document.SaveAs(\"/tmp/copy.docx\")", "Document.Range(7,7)",
                                                           "Range.Select()"}));
    // The handler installed here wins over whatever Content answered before. Unlike Close,
    // GetContentEnd lets the error through to the caller.
    fake.doc->Fail("Content", "文档已关闭");
    EXPECT_THROW(doc.GetContentEnd(), automation::AutomationError);
}
