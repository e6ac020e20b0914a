/*
 * Checks that WidestAdvance gives exactly the width found by measuring each text, on inputs where
 * a guess from character counts or single letter widths could go wrong. MeasureEach is the plain
 * reference, and both get the same metrics, texts and floor.
 */
#include "platform/widgets/WidestText.h"

#include <QApplication>
#include <QFont>

#include <gtest/gtest.h>

#include <algorithm>

namespace zantoro::test {
namespace {

int MeasureEach(const QFontMetrics& fm, const QStringList& texts, int atLeast)
{
    // Starting from the floor makes an empty list return atLeast itself, and narrower texts cannot
    // lower it.
    int widest = atLeast;
    for (const QString& t : texts)
        widest = std::max(widest, fm.horizontalAdvance(t));
    return widest;
}

TEST(WidestText, MatchesMeasuringEveryText)
{
    const QFontMetrics fm(QApplication::font());
    struct Case {
        const char* name;
        QStringList texts;
        int atLeast;
    };
    const QString many = QString(30, QChar(u'W'));
    // A floor of 0 lets the texts alone decide the result, while 214 and 5000 test the floor
    // itself.
    const Case cases[] = {
        {"empty list", {}, 214},
        {"short texts keep the floor", {"a", "bb", "ccc"}, 214},
        {"narrow letters before a wide one", {"iiiiiiiiiiiiiiiiiiii", "WWWWWWWW", "llllllllllllllll"}, 0},
        {"wide one first", {"WWWWWWWW", "iiiiiiiiiiiiiiiiiiii", "WWWWWWWV"}, 0},
        {"Chinese and Latin", {"第1章 检查项目说明", "第12章 检查项目说明 7", "chapter"}, 0},
        {"ligatures and kerning", {"office affluent", "AVAVAVAVAV", "To Ty Yo"}, 0},
        {"tab widens a text", {"abcdefgh", "a\tb"}, 0},
        {"line break", {"abcdefgh", QString("ab\ncdefghijklmnop")}, 0},
        {"outside the basic plane", {"abcd", QString::fromUcs4(U"\U0001F600\U0001F600\U0001F600")}, 0},
        {"combining marks", {"eeeeee", QString::fromUtf8("e\u0301e\u0301e\u0301e\u0301")}, 0},
        {"a long text over many short", {"x", "y", many, "z"}, 0},
        {"floor above every text", {"a", "b"}, 5000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(widgets::WidestAdvance(fm, c.texts, c.atLeast), MeasureEach(fm, c.texts, c.atLeast)) << c.name;
}

} // namespace
} // namespace zantoro::test
