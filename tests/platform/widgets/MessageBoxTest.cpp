/*
 * Checks the message box functions in two ways. With a MessageBoxScript alive, no box appears:
 * each request is recorded and answered from a queue by button caption. Without one, a real
 * QMessageBox opens, and a timer set beforehand inspects and closes it from within the box's own
 * event loop.
 */
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/MessageBoxScript.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace zantoro::widgets {
namespace {

TEST(MessageBox, ScriptRecordsBoxesAndAnswersByCaption)
{
    MessageBoxScript script;
    // Answers are used in the order they are queued: the first Confirm takes "打开" and returns
    // true, the second takes "取消" and returns false. The information box then finds the queue
    // empty.
    script.Answer("打开");
    script.Answer("取消");
    EXPECT_TRUE(Confirm(nullptr, "标题", "是否要打开检查结果文件？\r\n/x.xlsx", "打开", "取消"));
    EXPECT_FALSE(Confirm(nullptr, "标题", "再来", "打开", "取消", MessageKind::Warning));
    ShowInformation(nullptr, "标题", "<b>不是富文本</b>");

    ASSERT_EQ(script.Requests().size(), 3u);
    const MessageBoxRequest& first = script.Requests()[0];
    EXPECT_EQ(first.kind, MessageKind::Confirmation);
    EXPECT_EQ(first.caption, "标题");
    EXPECT_EQ(first.text, "是否要打开检查结果文件？\r\n/x.xlsx");
    EXPECT_EQ(first.buttons, (QStringList{"打开", "取消"}));
    EXPECT_EQ(script.Requests()[1].kind, MessageKind::Warning);
    EXPECT_EQ(script.Requests()[2].buttons, QStringList{"确定"});

    // An answer naming a button the box lacks presses the escape button.
    script.Answer("是");
    EXPECT_FALSE(Confirm(nullptr, "c", "t", "删除", "取消"));
    EXPECT_EQ(script.Mismatches(), QStringList{"是"});
}

TEST(MessageBox, ScriptsNestAndRestoreTheHandler)
{
    MessageBoxScript outer;
    {
        // The inner script takes over only for this block. Once it is destroyed, requests go to
        // the outer script again, which therefore sees just the error box.
        MessageBoxScript inner;
        ShowWarningBox(nullptr, "c", "inner");
        EXPECT_EQ(inner.Requests().size(), 1u);
    }
    ShowErrorBox(nullptr, "c", "outer");
    ASSERT_EQ(outer.Requests().size(), 1u);
    EXPECT_EQ(outer.Requests()[0].kind, MessageKind::Error);
}

TEST(MessageBox, RealBoxShowsPlainTextAndCaptionedButtons)
{
    QString seenText;
    // Starts as RichText, so the PlainText expected below can only have been read from the box.
    Qt::TextFormat seenFormat = Qt::RichText;
    QStringList seenButtons;
    // Must be queued before ShowMessageBox, which does not return until a button is pressed; the
    // zero timer fires while it waits.
    QTimer::singleShot(0, [&]() {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* box = qobject_cast<QMessageBox*>(w);
            if (!box || !box->isVisible())
                continue;
            seenText = box->text();
            seenFormat = box->textFormat();
            for (QAbstractButton* b : box->buttons())
                seenButtons << b->text();
            for (QAbstractButton* b : box->buttons()) {
                if (b->text() == "仍然继续")
                    b->click();
            }
        }
    });
    const int answer = ShowMessageBox({nullptr, MessageKind::Warning, "标题", "<i>a</i>", {"取消", "仍然继续"}, 0, 0});
    // The answer is the button's index in the list passed in: "仍然继续" comes second, so 1.
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(seenText, "<i>a</i>");
    EXPECT_EQ(seenFormat, Qt::PlainText);
    EXPECT_TRUE(seenButtons.contains("取消"));
    EXPECT_TRUE(seenButtons.contains("仍然继续"));
}

// A short text under a caption: the box is wide enough for the whole title
// the desktop shows (the caption and the program's name) in a bold face,
// with room for the title bar's icon and buttons.
TEST(MessageBox, BoxIsWideEnoughForItsTitle)
{
    // The display name is global to the application, so it is saved here and put back at the end
    // for the other tests.
    const QString savedName = QGuiApplication::applicationDisplayName();
    QGuiApplication::setApplicationDisplayName(QStringLiteral("Zantoro"));
    for (const char* caption : {"必填校验", "API地址格式错误", "警告：确认清空全部检查记录"}) {
        int width = 0;
        QTimer::singleShot(0, [&]() {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(w); box && box->isVisible()) {
                    width = box->width();
                    box->buttons().first()->click();
                }
            }
        });
        ShowMessageBox({nullptr, MessageKind::Error, QString::fromUtf8(caption), "请输入名称。", {"确定"}, 0, 0});
        QFont bold = QApplication::font();
        bold.setBold(true);
        const QString title = QString::fromUtf8(caption) + QStringLiteral(" \u2014 Zantoro");
        EXPECT_EQ(ShownWindowTitle(QString::fromUtf8(caption)), title);
        EXPECT_GE(width, QFontMetrics(bold).horizontalAdvance(title) + 120) << caption;
    }
    // A caption equal to the program's name is not extended with that name a second time.
    EXPECT_EQ(ShownWindowTitle(QStringLiteral("Zantoro")), QStringLiteral("Zantoro"));
    QGuiApplication::setApplicationDisplayName(savedName);
}

} // namespace
} // namespace zantoro::widgets
