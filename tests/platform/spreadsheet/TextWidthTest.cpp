#include "platform/spreadsheet/TextWidth.h"

#include <gtest/gtest.h>

#include <string>

using namespace zantoro::spreadsheet;

TEST(TextWidth, WideCharactersCountDouble)
{
    struct Case {
        const char* text;
        double width;
    };
    const Case cases[] = {
        {"", 0},
        {"1.10", 4},
        {"章节编号", 8},
        {"第1章 总则", 10},
        {"（全角）", 8},         // full-width brackets
        {"한글", 4},             // Hangul syllables
        {"\xF0\xA0\x80\x80", 2}, // U+20000, CJK extension B
        {"caf\xC3\xA9", 4},      // é is narrow
        {"\xFF\xFE", 2},         // invalid bytes count one each
        {"\xE4\xB8", 2},         // a cut-off sequence as well
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayWidth(c.text), c.width) << c.text;
}

TEST(TextWidth, LongestLineDecides)
{
    EXPECT_EQ(LongestLineWidth("ab\n中文中文\r\nabc"), 8);
    EXPECT_EQ(LongestLineWidth("abcdef\n"), 6);
    EXPECT_EQ(LongestLineWidth("\n\n"), 0);
}

TEST(TextWidth, CodePointCount)
{
    EXPECT_EQ(CodePointCount("a中\xF0\xA0\x80\x80"), 3u);
    EXPECT_EQ(CodePointCount("\xFF"), 1u);
}

TEST(TextWidth, ValidUtf8ReplacesWhatXmlCannotCarry)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const std::string bad = "\xEF\xBF\xBD";
    const Case cases[] = {
        {"校对 ok \t\n", "校对 ok \t\n"},
        {"a\xFF"
         "b",
         "a" + bad + "b"},
        {"\xC0\xAF", bad + bad},                     // overlong form of "/"
        {"\xED\xA0\x80", bad + bad + bad},           // a UTF-16 surrogate
        {"\xEF\xBF\xBF", bad + bad + bad},           // U+FFFF
        {"\xE4\xB8", bad + bad},                     // cut off
        {"\xF0\x9F\x98\x80", "\xF0\x9F\x98\x80"},    // U+1F600 stays
        {"\xF4\x90\x80\x80", bad + bad + bad + bad}, // beyond U+10FFFF
    };
    for (const Case& c : cases)
        EXPECT_EQ(ValidUtf8(c.in), c.out) << c.in;
}
