/*
 * Checks how tagged answer text is turned into finding rows, and the tag helpers below that
 * parsing. One table of answers is run through a small wrapper that starts from an empty row list,
 * and a second test calls the parser on a list that already has a row. The helper tests use
 * 1-based positions, with 0 for "not found". No state is shared between the tests.
 */
#include "app/workflow/AnswerParser.h"

#include <gtest/gtest.h>

namespace zantoro {
namespace {

using Rows = std::vector<TFindingRow>;

Rows Parse(const std::string& answer)
{
    Rows rows;
    ParseAnswer(answer, rows);
    return rows;
}

TEST(ParseAnswerTest, ReadsEveryAcceptedForm)
{
    // Expected rows hold four values in the fixed order CID, ORI, FIX, TYPE, whatever order the
    // answer gives them in. A tag that is absent leaves an empty string in its place.
    struct Case {
        const char* name;
        std::string answer;
        Rows expected;
    };
    // A value without a closing tag runs to the next known tag or the end of the answer, which is
    // why trailing prose joins an unclosed last value. Trimming takes spaces, tabs and line breaks
    // at both ends but leaves the three-byte ideographic space.
    const Case cases[] = {
        {"prompt form",
         "[@ITEM][@CID]3[/@CID][@ORI]错字[/@ORI][@FIX]应为\"措字\"，错别字[/@FIX][@TYPE]错别字[/@TYPE][/@ITEM]",
         {{"3", "错字", "应为\"措字\"，错别字", "错别字"}}},
        {"values trimmed, inner line breaks kept",
         "[@ITEM]\n[@CID] 3 [/@CID]\n[@ORI]\n第一行\n第二行\n[/@ORI][@FIX]\t改\r\n[/@FIX][@TYPE]其他错误 "
         "[/@TYPE]\n[/@ITEM]",
         {{"3", "第一行\n第二行", "改", "其他错误"}}},
        {"ideographic space kept at both ends",
         "[@ITEM][@CID]1[/@CID][@ORI]\xE3\x80\x80甲\xE3\x80\x80[/@ORI][@FIX]乙[/@FIX][@TYPE]t[/@TYPE]",
         {{"1", "\xE3\x80\x80甲\xE3\x80\x80", "乙", "t"}}},
        {"no closing tags at all",
         "[@ITEM][@CID]2[@ORI]原文[@FIX]建议[@TYPE]语法错误\n[@ITEM][@CID]4[@ORI]甲[@FIX]乙[@TYPE]错别字",
         {{"2", "原文", "建议", "语法错误"}, {"4", "甲", "乙", "错别字"}}},
        {"angle brackets, mixed brackets and case",
         "<@item><@Cid>5</@cid><@ori]甲[/@ORI><@fix>乙</fix][@Type>标点符号错误</@TYPE></@ITEM>",
         {{"5", "甲", "乙", "标点符号错误"}}},
        {"closing tags without @",
         "[@ITEM][@CID]1[/CID][@ORI]a[/ORI][@FIX]b[/FIX][@TYPE]c[/TYPE][/ITEM]",
         {{"1", "a", "b", "c"}}},
        {"prose before, between and after blocks",
         "好的，以下是结果：\n[@ITEM][@CID]1[/@CID][@ORI]a[/@ORI][@FIX]b[/@FIX][@TYPE]c[/@TYPE][/@ITEM]\n说明文字\n"
         "[@ITEM][@CID]2[/@CID][@ORI]d[/@ORI][@FIX]e[/@FIX][@TYPE]f[/@TYPE][/@ITEM]\n以上。",
         {{"1", "a", "b", "c"}, {"2", "d", "e", "f"}}},
        {"prose after an unclosed last value joins it",
         "[@ITEM][@CID]1[@ORI]a[@FIX]b[@TYPE]错别字\n\n希望对您有帮助。  ",
         {{"1", "a", "b", "错别字\n\n希望对您有帮助。"}}},
        {"values in any order, first of a repeated tag counts",
         "[@ITEM][@TYPE]t[/@TYPE][@FIX]f[/@FIX][@ORI]o1[/@ORI][@ORI]o2[/@ORI][@CID]9[/@CID][/@ITEM]",
         {{"9", "o1", "f", "t"}}},
        {"unknown tags and stray brackets stay in the value",
         "[@ITEM][@CID]1[/@CID][@ORI]见[@REF]与<b>和[1][/@ORI][@FIX]x[/@FIX][/@ITEM]",
         {{"1", "见[@REF]与<b>和[1]", "x", ""}}},
        {"a blank inside a tag makes it plain text",
         "[@ITEM][@CID]1[/@CID][@ORI]a[@ FIX]b[/@ORI][@FIX]c[/@FIX][/@ITEM]",
         {{"1", "a[@ FIX]b", "c", ""}}},
        {"an ITEM tag inside a value starts a new block",
         "[@ITEM][@CID]1[/@CID][@ORI]甲[@ITEM][@CID]2[/@CID][@FIX]乙[/@FIX][/@ITEM]",
         {{"1", "甲", "", ""}, {"2", "", "乙", ""}}},
        {"ORI only and FIX only give rows, neither gives none",
         "[@ITEM][@CID]1[@ORI]只有原文[/@ITEM][@ITEM][@CID]2[@FIX]只有建议[/@ITEM][@ITEM][@CID]3[@TYPE]错别字[/@ITEM]",
         {{"1", "只有原文", "", ""}, {"2", "", "只有建议", ""}}},
        {"no CID gives an empty CID", "[@ITEM][@ORI]a[/@ORI][@FIX]b[/@FIX][/@ITEM]", {{"", "a", "b", ""}}},
        {"no item at all", "原文正确，无需修改。", {}},
        {"answer ends right after an ITEM tag", "[@ITEM]", {}},
        {"unterminated ITEM tag", "[@ITEM", {}},
        {"empty answer", "", {}},
    };
    // The whole row list is compared, so a surplus or missing row fails the case as well as a
    // wrong value.
    for (const Case& c : cases)
        EXPECT_EQ(Parse(c.answer), c.expected) << c.name;
}

TEST(ParseAnswerTest, AppendsAndReportsWhetherThisCallAddedRows)
{
    // The row present beforehand must not make the first call return true: the result tells of
    // rows added by that call alone. The second call then appends behind row "7", and its missing
    // TYPE becomes an empty string.
    Rows rows = {{"7", "old", "old", "old"}};
    EXPECT_FALSE(ParseAnswer("没有发现问题", rows));
    EXPECT_TRUE(ParseAnswer("[@ITEM][@CID]1[@ORI]a[@FIX]b", rows));
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0][0], "7");
    EXPECT_EQ(rows[1], (TFindingRow{"1", "a", "b", ""}));
}

TEST(AnswerTagHelpersTest, RecogniseOnlyKnownWellFormedTags)
{
    // Two bytes precede the tag, so it is found at 3. In the next line the closing tag fills bytes
    // 1 to 8 and the opening one starts at 9.
    EXPECT_EQ(FindTag("xx<@item]", "ITEM", 1), 3);
    EXPECT_EQ(FindTag("[/@ITEM][@ITEM]", "ITEM", 1), 9); // a closing tag never matches
    EXPECT_EQ(FindTag("[@ITEM]", "ITEM", 2), 0);
    EXPECT_EQ(FindTag("[@ITE", "ITEM", 1), 0);
    // "[@ORI]" takes six bytes, so the value starts at 7. Without the closing bracket there is no
    // such position and the result is 0.
    EXPECT_EQ(PosAfterTag("[@ORI]x", 1), 7);
    EXPECT_EQ(PosAfterTag("[@ORI", 1), 0);
    // A closing tag may lack the @, an opening one may not: "[/ori>" is known, "[ORI]" further
    // down is plain text.
    EXPECT_TRUE(IsKnownTagAt("[/ori>", 1));
    EXPECT_TRUE(IsKnownTagAt("<@Type]", 1));
    EXPECT_FALSE(IsKnownTagAt("[@REF]", 1));
    EXPECT_FALSE(IsKnownTagAt("[@ORI1]", 1));
    EXPECT_FALSE(IsKnownTagAt("[@]", 1));
    EXPECT_FALSE(IsKnownTagAt("[@ORI", 1));
    EXPECT_FALSE(IsKnownTagAt("[ORI]", 1));
    // The bracketed b at 2 and the unknown tag at 5 are passed over. A closing tag counts here,
    // unlike in FindTag.
    EXPECT_EQ(FindNextKnownTag("a[b]<@c>[/FIX]", 1), 9);
    EXPECT_EQ(GetTagValue("[@FIX] 值 ", "FIX", 1), "值");
    EXPECT_EQ(GetTagValue("[@FIX] 值 ", "ORI", 1), "");
}

} // namespace
} // namespace zantoro
