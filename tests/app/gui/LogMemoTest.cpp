#include "app/LogMemo.h"

#include <QApplication>
#include <QScrollBar>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zantoro::test {
namespace {

// A shown memo that follows its end: lines appended in one go scroll the
// view once, when events run, and the view then shows the last line.
TEST(LogMemo, ShownMemoFollowsItsEndOnceEventsRun)
{
    TLogMemo memo;
    memo.resize(400, 120);
    memo.show();
    QApplication::processEvents();
    QScrollBar* bar = memo.verticalScrollBar();
    int scrolls = 0;
    QObject::connect(bar, &QScrollBar::valueChanged, [&] { ++scrolls; });
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        expected.push_back("第" + std::to_string(i) + "行");
        memo.AppendLine(expected.back());
    }
    EXPECT_EQ(scrolls, 0) << "no scroll per appended line";
    QApplication::processEvents();
    EXPECT_EQ(scrolls, 1);
    EXPECT_GT(bar->maximum(), 0);
    EXPECT_EQ(bar->value(), bar->maximum());
    EXPECT_EQ(memo.Lines(), expected);

    // Scrolled up by the reader: new lines leave the view where it is.
    bar->setValue(10);
    memo.AppendLine("more");
    memo.AppendLine("");
    memo.AppendLine("end");
    QApplication::processEvents();
    EXPECT_EQ(bar->value(), 10);
    expected.insert(expected.end(), {"more", "", "end"});
    EXPECT_EQ(memo.Lines(), expected);
}

// Lines appended to a shown memo in one go are taken in with one edit of
// its document (each edit lays out the lines it touches), and clearing the
// memo drops lines not yet taken in.
TEST(LogMemo, LinesAppendedInOneGoAreOneEdit)
{
    TLogMemo memo;
    memo.resize(400, 120);
    memo.show();
    QApplication::processEvents();
    int edits = 0;
    QObject::connect(memo.document(), &QTextDocument::contentsChange, [&] { ++edits; });
    std::vector<std::string> expected;
    for (int i = 0; i < 200; ++i) {
        expected.push_back("第" + std::to_string(i) + "行：内容");
        memo.AppendLine(expected.back());
    }
    QApplication::processEvents();
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(memo.Lines(), expected);

    memo.AppendLine("gone");
    memo.ClearLines();
    QApplication::processEvents();
    EXPECT_TRUE(memo.document()->isEmpty());
}

// Lines written before the memo is shown are all there, the empty ones too.
TEST(LogMemo, HiddenMemoKeepsEveryLine)
{
    TLogMemo memo;
    const std::vector<std::string> lines{"快速指引：", "", "x", ""};
    for (const auto& l : lines)
        memo.AppendLine(l);
    EXPECT_EQ(memo.Lines(), lines);
    memo.show();
    memo.AppendLine("after");
    QApplication::processEvents();
    EXPECT_EQ(memo.Lines().back(), "after");
    EXPECT_EQ(memo.Lines().size(), lines.size() + 1);
}

} // namespace
} // namespace zantoro::test
