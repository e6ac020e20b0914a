/*
 * Builds small .docx documents with numbering definitions, opens them through the engine and
 * checks the label that ListFormat.ListString gives for their paragraphs. The expected labels are
 * either written by hand beside the paragraphs or taken from a LibreOffice text export of the same
 * file. One larger sample document serves both kinds of check, so what it holds must stay within
 * what the two programs number alike. Rules on which they differ have small documents of their
 * own, and the number formats are also tested directly, without a document.
 */
#include "WordTestUtil.h"

#include "platform/wordproc/Numbering.h"
#include "platform/wordproc/OfficeConverter.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zantoro::wordproc::testing {
namespace {

using test::DocxLevel;
using test::DocxNum;
using test::DocxParagraph;
using test::DocxStyle;

// ilvl counts from 0, but the placeholders in the label text count from 1: "%2" stands for the
// number of ilvl 1. So the text for ilvl 1 is usually "%1.%2".
DocxLevel Level(int ilvl, std::string fmt, std::string text, int start = 1)
{
    DocxLevel l;
    l.ilvl = ilvl;
    l.numFmt = std::move(fmt);
    l.lvlText = std::move(text);
    l.start = start;
    return l;
}

// Puts the numbering on the paragraph itself. With a style given as well, the paragraph has two
// sources of numbering, which the override test depends on.
DocxParagraph Numbered(std::string text, int numId, int ilvl, std::string style = {})
{
    DocxParagraph p;
    p.text = std::move(text);
    p.numId = numId;
    p.ilvl = ilvl;
    p.style = std::move(style);
    return p;
}

// Holds bare pointers, so both strings must outlive the entry; the callers pass string literals.
struct Expected {
    const char* text;
    const char* listString;
};

// Headings numbered through their styles (numId 1), Chinese counting,
// roman numerals, a start override, a level that never restarts, an outline
// gap; all within what LibreOffice renders the same way.
DocxBuilder NumberedDocument(std::vector<Expected>& expected)
{
    DocxBuilder b;
    // Heading n is tied to list 1 at ilvl n - 1, so a paragraph that only names the style gets its
    // label from there.
    for (int level = 1; level <= 3; ++level) {
        DocxStyle s;
        s.id = "Heading" + std::to_string(level);
        s.name = "heading " + std::to_string(level);
        s.basedOn = "Normal";
        s.outlineLevel = level;
        s.numId = 1;
        s.ilvl = level - 1;
        b.AddStyle(s);
    }
    b.AddAbstractNum(1, {Level(0, "decimal", "%1."), Level(1, "decimal", "%1.%2"), Level(2, "decimal", "%1.%2.%3"),
                         Level(3, "lowerLetter", "(%4)")});
    b.AddAbstractNum(
        2, {Level(0, "chineseCounting", "%1、"), Level(1, "upperRoman", "%2."), Level(2, "lowerRoman", "%3)")});
    b.AddAbstractNum(4, {Level(0, "decimalZero", "%1)"), Level(1, "upperLetter", "%2")});
    b.AddAbstractNum(5, {Level(0, "decimal", "%1."), Level(1, "decimal", "%1.%2")});
    b.AddNum(1, 1);
    b.AddNum(2, 2);
    b.AddNum(4, 4);
    b.AddNum(5, 5);
    // List 6 shares its abstract definition with list 5 but overrides the start of ilvl 0 with 7.
    // After "1." in list 5, the first paragraph of list 6 therefore shows "7." and not "2.", and
    // its sublevel picks the 7 up as "7.1".
    DocxNum restarted;
    restarted.numId = 6;
    restarted.abstractNumId = 5;
    restarted.startOverrides = {{0, 7}};
    b.AddNum(restarted);

    // Both lambdas add the paragraph and its expected label together, which keeps the two in the
    // same order. A numbered paragraph added without them would shift every later comparison.
    auto heading = [&](int level, const char* text, const char* list) {
        b.AddParagraph(text, "Heading" + std::to_string(level));
        expected.push_back({text, list});
    };
    auto numbered = [&](const char* text, int numId, int ilvl, const char* list) {
        b.AddParagraph(Numbered(text, numId, ilvl));
        expected.push_back({text, list});
    };
    // A deeper level starts again after a higher one: "1.1.1" is followed by "1.2", and the next
    // third-level heading is "1.2.1". "2." resets the second level in the same way, giving "2.1".
    heading(1, "总则", "1.");
    heading(2, "范围", "1.1");
    heading(3, "细则", "1.1.1");
    heading(2, "定义", "1.2");
    heading(3, "术语", "1.2.1");
    heading(1, "实施", "2.");
    heading(2, "要求", "2.1");
    heading(1, "附录", "3.");
    // Has no label, so it gets no entry in the expected list; the test that walks the list
    // recognises it by its text.
    b.AddParagraph("正文段落不编号");
    const char* chinese[] = {"一、", "二、", "三、", "四、", "五、",   "六、",
                             "七、", "八、", "九、", "十、", "十一、", "十二、"};
    // Twelve items take the count past ten, where the numeral grows from "十" to "十一".
    for (int i = 0; i < 12; ++i)
        numbered("条目", 2, 0, chinese[i]);
    numbered("罗马一", 2, 1, "I.");
    numbered("罗马二", 2, 1, "II.");
    numbered("小罗马", 2, 2, "i)");
    // The sublevels in between leave the count of ilvl 0 alone, so it goes on from twelve to
    // "十三、". This paragraph in turn makes the Roman level below start again at "I.".
    numbered("中文续", 2, 0, "十三、");
    numbered("罗马重起", 2, 1, "I.");
    numbered("零一", 4, 0, "01)");
    numbered("甲", 4, 1, "A");
    numbered("乙", 4, 1, "B");
    numbered("零二", 4, 0, "02)");
    numbered("丙重起", 4, 1, "A");
    numbered("覆盖前", 5, 0, "1.");
    numbered("覆盖起点", 6, 0, "7.");
    numbered("覆盖下级", 6, 1, "7.1");
    return b;
}

// Walks the paragraphs with two indexes: i counts all of them from 1, k only the numbered ones.
// The unnumbered paragraph moves i but not k.
TEST_F(WordTest, ListStringsFollowTheNumberingDefinitions)
{
    std::vector<Expected> expected;
    auto doc = Build(NumberedDocument(expected));
    auto ps = doc.Get("Content").Get("Paragraphs");
    std::size_t k = 0;
    for (int i = 1; i <= ps.Get("Count").ToInt32(); ++i) {
        auto r = ps.Get("Item", {i}).Get("Range");
        const std::string list = r.Get("ListFormat").Get("ListString").ToString();
        const std::string text = r.Get("Text").ToString();
        if (text == "正文段落不编号\r") {
            EXPECT_EQ(list, "");
            continue;
        }
        // Stops the test before an index past the end if the document has more numbered paragraphs
        // than expected.
        ASSERT_LT(k, expected.size());
        EXPECT_EQ(text, std::string(expected[k].text) + "\r");
        EXPECT_EQ(list, expected[k].listString) << text;
        ++k;
    }
    // Catches the opposite case, a document that ends before all expected labels were seen.
    EXPECT_EQ(k, expected.size());
}

// The word processor shows a skipped level as its start value minus one;
// LibreOffice 7.4 shows its start value ("1.1.1"), so this case stays out of
// the comparison with LibreOffice.
TEST_F(WordTest, OutlineGapShowsTheUnusedLevelAsZero)
{
    DocxBuilder b;
    b.AddAbstractNum(1, {Level(0, "decimal", "%1."), Level(1, "decimal", "%1.%2."), Level(2, "decimal", "%1.%2.%3.")});
    b.AddNum(1, 1);
    b.AddParagraph(Numbered("一级", 1, 0));
    // Goes from ilvl 0 straight to ilvl 2. The unused ilvl 1 starts at 1 and so shows as 0, giving
    // "1.0.1."; its first real paragraph then counts to 1 and gives "1.1.".
    b.AddParagraph(Numbered("跳到三级", 1, 2));
    b.AddParagraph(Numbered("二级", 1, 1));
    auto ps = Build(b).Get("Content").Get("Paragraphs");
    EXPECT_EQ(ps.Get("Item", {2}).Get("Range").Get("ListFormat").Get("ListString").ToString(), "1.0.1.");
    EXPECT_EQ(ps.Get("Item", {3}).Get("Range").Get("ListFormat").Get("ListString").ToString(), "1.1.");
}

// w:lvlRestart: 0 never restarts, n restarts only after levels 1..n.
// (LibreOffice 7.4 ignores the element, so this follows the word processor.)
TEST_F(WordTest, LevelRestartRules)
{
    DocxBuilder b;
    auto never = Level(1, "upperLetter", "%2");
    never.restart = 0;
    auto afterFirst = Level(2, "decimal", "%3");
    afterFirst.restart = 1;
    b.AddAbstractNum(1, {Level(0, "decimal", "%1"), never, afterFirst});
    b.AddNum(1, 1);
    // The letters run A, B, C straight through the second "1" paragraph. The third level goes on
    // to "2" after "B", because ilvl 1 does not restart it, and falls back to "1" only once an
    // ilvl 0 paragraph has come between. The restart value counts levels from 1, so 1 means ilvl
    // 0.
    const std::pair<int, const char*> sequence[] = {{0, "1"}, {1, "A"}, {2, "1"}, {1, "B"},
                                                    {2, "2"}, {0, "2"}, {1, "C"}, {2, "1"}};
    // Each paragraph's text is its own expected label.
    for (const auto& [ilvl, list] : sequence)
        b.AddParagraph(Numbered(list, 1, ilvl));
    auto ps = Build(b).Get("Content").Get("Paragraphs");
    for (int i = 1; i <= 8; ++i)
        EXPECT_EQ(ps.Get("Item", {i}).Get("Range").Get("ListFormat").Get("ListString").ToString(),
                  sequence[i - 1].second)
            << i;
}

// The flag works for the level that carries it, not for the whole list. ilvl 1 has it and turns
// the chapter number "一" into "1.1", while ilvl 2 lacks it and shows the same chapter as "一.1.1".
TEST_F(WordTest, LegalNumberingShowsEveryLevelInArabicDigits)
{
    DocxBuilder b;
    auto legal = Level(1, "decimal", "%1.%2");
    legal.isLgl = true;
    auto plain = Level(2, "decimal", "%1.%2.%3");
    b.AddAbstractNum(1, {Level(0, "chineseCounting", "第%1章"), legal, plain});
    b.AddNum(1, 1);
    b.AddParagraph(Numbered("总则", 1, 0));
    b.AddParagraph(Numbered("范围", 1, 1));
    b.AddParagraph(Numbered("细节", 1, 2));
    b.AddParagraph(Numbered("附则", 1, 0));
    b.AddParagraph(Numbered("说明", 1, 1));
    auto ps = Build(b).Get("Content").Get("Paragraphs");
    const char* expected[] = {"第一章", "1.1", "一.1.1", "第二章", "2.1"};
    for (int i = 1; i <= 5; ++i)
        EXPECT_EQ(ps.Get("Item", {i}).Get("Range").Get("ListFormat").Get("ListString").ToString(), expected[i - 1]);
}

// The style alone gives "1.". A numId of 0 on the paragraph removes that label, and numId 2
// replaces it with "A." from a separate list. Neither paragraph advances list 1, so the last
// heading is "2.".
TEST_F(WordTest, OwnNumberingOverridesTheStyleAndZeroSwitchesItOff)
{
    DocxBuilder b;
    DocxStyle h;
    h.id = "Heading1";
    h.name = "heading 1";
    h.numId = 1;
    b.AddStyle(h);
    b.AddAbstractNum(1, {Level(0, "decimal", "%1.")});
    b.AddAbstractNum(2, {Level(0, "upperLetter", "%1.")});
    b.AddNum(1, 1);
    b.AddNum(2, 2);
    b.AddParagraph("一", "Heading1");
    b.AddParagraph(Numbered("无编号", 0, 0, "Heading1"));
    b.AddParagraph(Numbered("另一列表", 2, 0, "Heading1"));
    b.AddParagraph("二", "Heading1");
    auto ps = Build(b).Get("Content").Get("Paragraphs");
    const char* expected[] = {"1.", "", "A.", "2."};
    for (int i = 1; i <= 4; ++i)
        EXPECT_EQ(ps.Get("Item", {i}).Get("Range").Get("ListFormat").Get("ListString").ToString(), expected[i - 1]);
}

TEST(ListNumberFormat, RendersEachFormat)
{
    // The rows sit at the edges of each format. Letters repeat after z, so 28 is 26 + 2 and gives
    // "bb". Enclosed forms have characters for a limited range only, up to 20 or 10 here; 0 and
    // larger values fall back to plain digits, as does an unknown format name. "none" gives an
    // empty label. Ten is "十" in plain counting but "壹拾" in the legal form, and "ideographDigital"
    // writes digit by digit, so 12 is "一二".
    struct Case {
        int value;
        const char* fmt;
        const char* text;
    } cases[] = {
        {7, "decimal", "7"},
        {7, "decimalZero", "07"},
        {12, "decimalZero", "12"},
        {14, "upperRoman", "XIV"},
        {1994, "lowerRoman", "mcmxciv"},
        {3, "upperLetter", "C"},
        {28, "lowerLetter", "bb"},
        {10, "chineseCounting", "十"},
        {21, "chineseCounting", "二十一"},
        {105, "chineseCountingThousand", "一百零五"},
        {110, "chineseCountingThousand", "一百一十"},
        {3, "ideographTraditional", "丙"},
        {2, "ideographZodiac", "丑"},
        {3, "decimalEnclosedCircle", "③"},
        {1, "ideographLegalTraditional", "壹"},
        {2, "ideographLegalTraditional", "貳"},
        {3, "ideographLegalTraditional", "參"},
        {6, "ideographLegalTraditional", "陸"},
        {10, "ideographLegalTraditional", "壹拾"},
        {23, "ideographLegalTraditional", "貳拾參"},
        {105, "ideographLegalTraditional", "壹佰零伍"},
        {1, "decimalEnclosedParen", "⑴"},
        {20, "decimalEnclosedParen", "⒇"},
        {21, "decimalEnclosedParen", "21"},
        {1, "decimalEnclosedFullstop", "⒈"},
        {20, "decimalEnclosedFullstop", "⒛"},
        {21, "decimalEnclosedFullstop", "21"},
        {1, "ideographEnclosedCircle", "㊀"},
        {10, "ideographEnclosedCircle", "㊉"},
        {11, "ideographEnclosedCircle", "11"},
        {0, "decimalEnclosedParen", "0"},
        {12, "ideographDigital", "一二"},
        {5, "none", ""},
        {9, "someUnknownFormat", "9"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatListNumber(c.value, c.fmt), c.text) << c.fmt << " " << c.value;
}

// LibreOffice's plain-text export writes each list label in front of its
// paragraph; the engine's list strings must agree with it.
TEST_F(WordTest, ListStringsAgreeWithLibreOffice)
{
    const std::string soffice = OfficeConverter().ResolveProgram();
    if (soffice.empty())
        GTEST_SKIP() << "LibreOffice is not installed";
    std::vector<Expected> expected;
    const std::string path = dir.file("numbered.docx");
    NumberedDocument(expected).Save(path);
    const auto outDir = dir.path() / "txt";
    std::filesystem::create_directory(outDir);
    // A profile inside the test folder keeps this run apart from a LibreOffice the user may have
    // open, which could otherwise take over the request or block it.
    const std::string profile = "-env:UserInstallation=file://" + (dir.path() / "profile").string();
    // The argument list begins with the program itself, as argv does. The filter option asks for
    // UTF-8, so that the Chinese text can be compared byte for byte.
    const int rc = RunProcess(
        soffice,
        {soffice, profile, "--headless", "--convert-to", "txt:Text (encoded):UTF8", "--outdir", outDir.string(), path},
        std::chrono::seconds(180));
    ASSERT_EQ(rc, 0);
    std::ifstream in(outDir / "numbered.txt");
    // An exit code of 0 does not prove that a file was written, so this is checked separately.
    ASSERT_TRUE(in) << "LibreOffice wrote no text file";
    std::vector<std::string> lines;
    // Strips what only the export adds: the byte order mark, a carriage return left by getline,
    // and leading spaces. A line of nothing but spaces becomes empty and is kept, since lines and
    // paragraphs are matched by position.
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("\xEF\xBB\xBF", 0) == 0)
            line.erase(0, 3);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        // The export indents list paragraphs by their level.
        line.erase(0, line.find_first_not_of(' ') == std::string::npos ? line.size() : line.find_first_not_of(' '));
        lines.push_back(line);
    }

    auto ps = OpenReadOnly(path).Get("Content").Get("Paragraphs");
    // Must hold before the loop, which uses the paragraph number to index the lines.
    ASSERT_EQ(static_cast<int>(lines.size()), ps.Get("Count").ToInt32());
    for (int i = 1; i <= ps.Get("Count").ToInt32(); ++i) {
        auto r = ps.Get("Item", {i}).Get("Range");
        std::string text = r.Get("Text").ToString();
        // Drops the paragraph mark "\r" that ends the range text; the exported lines have none.
        text.pop_back();
        const std::string list = r.Get("ListFormat").Get("ListString").ToString();
        // The export puts one space between label and text, as in "1.1 范围"; a paragraph without a
        // label is its text alone.
        const std::string ours = list.empty() ? text : list + " " + text;
        EXPECT_EQ(lines[static_cast<std::size_t>(i - 1)], ours) << "paragraph " << i;
    }
}

} // namespace
} // namespace zantoro::wordproc::testing
