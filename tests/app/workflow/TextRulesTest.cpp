/*
 * Checks the text rules behind a task: the prompt in front of each chunk, the chunk size for a
 * given context size, the cutting of UTF-8 text, and the chapter tags and control characters.
 * Sizes, limits and cut positions are bytes, and the Chinese characters used here take three each.
 * The cutting tests build on one another: whole characters first, then the choice of a break, then
 * the splitting of a long text. The tests share no state.
 */
#include "app/workflow/ChunkSize.h"
#include "app/workflow/CidTags.h"
#include "app/workflow/ProofreadPrompt.h"
#include "app/workflow/Utf8Cut.h"

#include <gtest/gtest.h>

#include <numeric>

namespace zantoro {
namespace {

// Counts the bytes that don't have the form 10xxxxxx, which in UTF-8 only continue a character:
// "a中" has four bytes and gives 2.
std::size_t CodePoints(std::string_view s)
{
    return static_cast<std::size_t>(
        std::count_if(s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

TEST(ProofreadPromptTest, HasItsFixedSizeAndEndsWithTheMarkerOnlyOnce)
{
    // Bytes and characters are both pinned, so a change to the prompt's wording shows up here and
    // needs new numbers.
    EXPECT_EQ(ProofreadPrompt.size(), 1635u);
    EXPECT_EQ(CodePoints(ProofreadPrompt), 693u);
    EXPECT_EQ(ProofreadPrompt.find('\n'), std::string_view::npos);
    EXPECT_EQ(kPromptMarker.size(), 36u);
    EXPECT_TRUE(ProofreadPrompt.ends_with(kPromptMarker));
    // find returns the first match; since that is the one at the end, the marker doesn't occur
    // earlier.
    EXPECT_EQ(ProofreadPrompt.find(kPromptMarker), ProofreadPrompt.size() - kPromptMarker.size());
    EXPECT_NE(ProofreadPrompt.find("如\"错别字,标点符号错误\"；"), std::string_view::npos);
    EXPECT_NE(ProofreadPrompt.find("也不要输出\"原文正确\"\"无需修改\"\"未发现错误\"之类的文字。"),
              std::string_view::npos);
}

TEST(ProofreadPromptTest, TaskTextIsPromptFollowedByChunk)
{
    const std::string chunk = "[@CID]1[/@CID]\n正文\n";
    const std::string text = BuildTaskText(chunk);
    EXPECT_EQ(text.size(), ProofreadPrompt.size() + chunk.size());
    EXPECT_TRUE(text.starts_with(ProofreadPrompt));
    EXPECT_TRUE(text.ends_with(chunk));
}

TEST(RecommendedChunkBytesTest, MatchesTheTable)
{
    // Up to 4 the result stays at 10240, and large contexts stop at 512000. The value of two
    // billion also shows that the calculation doesn't overflow, and a negative one counts as
    // small.
    const std::pair<int, int> cases[] = {{0, 10240},    {4, 10240},     {8, 12270},    {16, 25626},
                                         {32, 52339},   {64, 105765},   {128, 212617}, {256, 426322},
                                         {512, 512000}, {1000, 512000}, {-5, 10240},   {2000000000, 512000}};
    for (const auto& [k, bytes] : cases)
        EXPECT_EQ(RecommendedChunkBytes(k), bytes) << "contextK=" << k;
}

TEST(Utf8CutTest, CharLenByLeadByte)
{
    // Positions count from 1: "a" at 1, é at 2, 中 at 4, the emoji at 7, then a stray continuation
    // byte at 11 and an invalid byte at 12. Those two, the middle of é at 3 and the positions
    // outside the text, 0 and 13, give length 1, so a scan always moves on.
    const std::string s = "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80\x80\xFF";
    const std::pair<int, int> cases[] = {{0, 1}, {1, 1}, {2, 2}, {3, 1}, {4, 3}, {7, 4}, {11, 1}, {12, 1}, {13, 1}};
    for (const auto& [pos, len] : cases)
        EXPECT_EQ(Utf8CharLen(s, pos), len) << "pos=" << pos;
    EXPECT_EQ(Utf8DecodeAt(s, 4, 3), 0x4E2Du);
    EXPECT_EQ(Utf8DecodeAt(s, 7, 4), 0x1F600u);
    EXPECT_EQ(Utf8DecodeAt(s, 2, 2), 0xE9u);
    // 63 is "?", the result for bytes that can't be decoded; no character is 5 bytes long.
    EXPECT_EQ(Utf8DecodeAt(s, 1, 5), 63u);
    EXPECT_EQ(Utf8DecodeAt(s, 11, 3), 63u); // runs past the end
}

TEST(Utf8CutTest, FloorCutNeverEndsInsideACharacter)
{
    // 中 takes bytes 3 to 5, so limits of 3 and 4 fall back to 2. Limits beyond the text give its
    // whole length, negative ones 0.
    const std::string s = "ab中文"; // 2 + 3 + 3 bytes
    const std::pair<int, int> cases[] = {{-1, 0}, {0, 0}, {1, 1}, {2, 2}, {3, 2},  {4, 2},
                                         {5, 5},  {6, 5}, {7, 5}, {8, 8}, {100, 8}};
    for (const auto& [n, cut] : cases)
        EXPECT_EQ(Utf8FloorCut(s, n), cut) << "n=" << n;
}

TEST(FindBreakPosTest, PrefersSentenceThenSemicolonThenCommaThenBlank)
{
    // `expected` is the number of bytes in front of the cut, the break character included. In
    // "甲乙；丙，丁…" the semicolon ends at byte 9, and it wins over the later comma and blank because
    // the kind of break counts before its position.
    struct Case {
        std::string text;
        int max;
        int expected;
    };
    const Case cases[] = {
        {"甲。乙；丙，丁 戊己庚", 100, 6},            // whole text fits: still the last sentence end
        {"甲乙；丙，丁 戊己庚辛壬癸", 24, 9},         // semicolon beats comma and blank
        {"甲乙丙，丁 戊己庚辛壬癸", 24, 12},          // comma beats a later blank
        {"甲乙丙丁 戊己庚辛壬癸", 24, 13},            // blank
        {"甲乙丙丁\xE3\x80\x80戊己庚辛壬癸", 24, 15}, // ideographic space is a blank
        {"ab!cd?ef;gh,ij kl", 17, 6},                 // ASCII sentence ends
        {"one. two\nthree four", 12, 5},              // full stop and LF are no breaks
        {"甲乙丙丁戊己庚辛壬癸", 10, 9},              // no break: last whole character
        {"中文", 1, 3},                               // at least one whole character
        {"中文", 0, 3},
        {"甲！乙？丙", 100, 12},    // full-width ! and ?
        {"甲乙丙丁戊。己", 18, 18}, // 。 ending exactly at the limit
        {"甲乙丙丁戊。己", 17, 15}, // limit inside the 。
    };
    for (const Case& c : cases)
        EXPECT_EQ(FindBreakPos(c.text, c.max), c.expected) << c.text << " max=" << c.max;
}

TEST(SplitTextByBytesTest, CutsAtSentenceEndsWithinTheLimit)
{
    // 30000 bytes with a "。" ending every 100th byte, plus the paragraph's LF.
    std::string sentence(97, 'x');
    // 97 letters and the three bytes of 。 make 100, so sentence ends fall on multiples of 100.
    sentence += "。";
    std::string text;
    while (text.size() < 30000)
        text += sentence;
    text += "\n";
    ASSERT_EQ(text.size(), 30001u);

    const std::vector<std::string> pieces = SplitTextByBytes(text, 10240);
    ASSERT_EQ(pieces.size(), 3u);
    // The last sentence end within 10240 is at 10200. After two such pieces 30001 - 20400 = 9601
    // bytes remain; they fit the limit and stay whole, so the final LF isn't split off behind the
    // last 。.
    EXPECT_EQ(pieces[0].size(), 10200u);
    EXPECT_EQ(pieces[1].size(), 10200u);
    EXPECT_EQ(pieces[2].size(), 9601u);
    EXPECT_TRUE(pieces[0].ends_with("。"));
    EXPECT_TRUE(pieces[1].ends_with("。"));
    // The pieces joined give the text back: cutting neither drops nor adds a byte.
    EXPECT_EQ(std::accumulate(pieces.begin(), pieces.end(), std::string()), text);
}

TEST(SplitTextByBytesTest, EdgeCases)
{
    EXPECT_TRUE(SplitTextByBytes("", 10).empty());
    EXPECT_EQ(SplitTextByBytes("短", 10), std::vector<std::string>{"短"});
    // No break: cut at the last whole character within the limit.
    EXPECT_EQ(SplitTextByBytes("甲乙丙丁", 7), (std::vector<std::string>{"甲乙", "丙丁"}));
    // A limit below one character still takes whole characters.
    EXPECT_EQ(SplitTextByBytes("甲乙", 2), (std::vector<std::string>{"甲", "乙"}));
    // Even a limit of 0 takes one character at a time, so the splitting still comes to an end.
    EXPECT_EQ(SplitTextByBytes("ab", 0), (std::vector<std::string>{"a", "b"}));
}

TEST(CidTagsTest, ExtractsEveryWellFormedTagInOrder)
{
    EXPECT_EQ(ExtractCids("[@CID]3[/@CID]\na[@CID]12[/@CID]\n[@CID]3[/@CID]"),
              (std::vector<std::string>{"3", "12", "3"}));
    // Tags that are empty or hold a letter or a blank are passed over. After a doubled opening tag
    // the inner one counts.
    EXPECT_EQ(ExtractCids("[@CID][/@CID] [@CID]x1[/@CID] [@CID]1 [/@CID] [@CID][@CID]7[/@CID]"),
              std::vector<std::string>{"7"});
    EXPECT_TRUE(ExtractCids("").empty());
    EXPECT_EQ(CidTagLine(7), "[@CID]7[/@CID]\n");
}

TEST(CidTagsTest, CidToIntReadsDecimalOrZero)
{
    // Leading blanks and a sign are accepted; trailing letters or a number too large for int give
    // 0, the same as no number at all.
    const std::pair<const char*, int> cases[] = {{"3", 3},   {"  12", 12},       {"", 0},  {"x", 0}, {"3a", 0},
                                                 {"-2", -2}, {"99999999999", 0}, {"+4", 4}};
    for (const auto& [text, value] : cases)
        EXPECT_EQ(CidToInt(text), value) << text;
}

TEST(CidTagsTest, ParagraphControlsGoTabAndLineFeedStay)
{
    // The literals are split because a hex escape takes in all hex digits that follow: "\x0Bc"
    // would be a single character. Vertical tab, CR, 7, 1 and 127 go, which leaves 5 of the 11
    // bytes.
    EXPECT_EQ(StripParagraphControls(std::string("a\tb\x0B"
                                                 "c\r\x07\x01\n\x7F"
                                                 "d",
                                                 11)),
              "a\tbc\nd");
    EXPECT_EQ(StripParagraphControls("\r"), "");
    // A non-breaking hyphen (30) is sent as U+2011, an optional one (31) goes.
    EXPECT_EQ(StripParagraphControls("期限：2024\x1e"
                                     "2025年，自动\x1f"
                                     "断行\r"),
              "期限：2024\u20112025年，自动断行");
}

} // namespace
} // namespace zantoro
