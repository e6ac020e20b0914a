#include "app/LogMemo.h"
#include "support/support_WaitUntil.h"

#include <QApplication>
#include <QScrollBar>
#include <QTabWidget>
#include <QTest>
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

// The memo on the first page of a tab control, as in the main window.
struct MemoOnPage {
    MemoOnPage()
    {
        auto* memoPage = new QWidget();
        memo = new TLogMemo(memoPage);
        memo->resize(400, 120);
        pages.addTab(memoPage, QStringLiteral("日志"));
        pages.addTab(new QWidget(), QStringLiteral("检查进度"));
        pages.resize(420, 180);
        pages.show();
        QApplication::processEvents();
    }
    QScrollBar* Bar() const { return memo->verticalScrollBar(); }
    bool AtEnd() const { return Bar()->maximum() > 0 && Bar()->value() == Bar()->maximum(); }
    void Append(int count, const std::string& prefix)
    {
        for (int i = 0; i < count; ++i)
            memo->AppendLine(prefix + std::to_string(i));
    }

    QTabWidget pages;
    TLogMemo* memo = nullptr;
};

// A memo that showed its end when its page was left shows its end again when
// the page comes back, however many lines came in the meantime; one the
// reader had scrolled up stays where it was.
TEST(LogMemo, FollowsItsEndAcrossAPageSwitch)
{
    struct Case {
        int gatheredAtSwitch; // lines that came just before the switch, not yet taken in
        int whileHidden;
    };
    for (const Case c : {Case{0, 0}, Case{0, 1}, Case{0, 500}, Case{5, 0}, Case{5, 500}}) {
        SCOPED_TRACE(std::to_string(c.gatheredAtSwitch) + " gathered, " + std::to_string(c.whileHidden) + " hidden");
        MemoOnPage ui;
        ui.Append(100, "前");
        ASSERT_TRUE(WaitUntil([&] { return ui.AtEnd(); }));
        // The reader clicked into the log (the text cursor stays on that
        // line), and more lines pushed that line out of view.
        QTest::mouseClick(ui.memo->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, 10));
        ui.Append(100, "中");
        ASSERT_TRUE(WaitUntil([&] { return ui.AtEnd() && ui.memo->Lines().back() == "中99"; }));
        ui.Append(c.gatheredAtSwitch, "切换前");
        ui.pages.setCurrentIndex(1);
        ui.Append(c.whileHidden, "隐藏时");
        QApplication::processEvents();
        ui.pages.setCurrentIndex(0);
        EXPECT_TRUE(WaitUntil([&] { return ui.AtEnd(); })) << ui.Bar()->value() << "/" << ui.Bar()->maximum();
        ui.Append(3, "后");
        EXPECT_TRUE(WaitUntil([&] { return ui.AtEnd() && ui.memo->Lines().back() == "后2"; }));
    }
    MemoOnPage ui;
    ui.Append(100, "前");
    ASSERT_TRUE(WaitUntil([&] { return ui.AtEnd(); }));
    ui.Bar()->setValue(5);
    ui.pages.setCurrentIndex(1);
    ui.Append(50, "隐藏时");
    ui.pages.setCurrentIndex(0);
    QApplication::processEvents();
    EXPECT_EQ(ui.Bar()->value(), 5);
}

// Ctrl+End brings a memo the reader scrolled up back to its last line, and
// Ctrl+Home to its first.
TEST(LogMemo, CtrlEndGoesToTheEnd)
{
    MemoOnPage ui;
    ui.Append(200, "行");
    ASSERT_TRUE(WaitUntil([&] { return ui.AtEnd(); }));
    ui.memo->setFocus();
    QTest::keyClick(ui.memo, Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(ui.Bar()->value(), 0);
    QTest::keyClick(ui.memo, Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(ui.AtEnd()) << ui.Bar()->value() << "/" << ui.Bar()->maximum();
    EXPECT_TRUE(ui.memo->isReadOnly());
}

} // namespace
} // namespace zantoro::test
