#include "platform/widgets/MessageBox.h"
#include "platform/widgets/MessageBoxScript.h"

#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace zantoro::widgets {
namespace {

TEST(MessageBox, ScriptRecordsBoxesAndAnswersByCaption)
{
    MessageBoxScript script;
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
    Qt::TextFormat seenFormat = Qt::RichText;
    QStringList seenButtons;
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
    EXPECT_EQ(answer, 1);
    EXPECT_EQ(seenText, "<i>a</i>");
    EXPECT_EQ(seenFormat, Qt::PlainText);
    EXPECT_TRUE(seenButtons.contains("取消"));
    EXPECT_TRUE(seenButtons.contains("仍然继续"));
}

} // namespace
} // namespace zantoro::widgets
