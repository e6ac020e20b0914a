#include "platform/widgets/MessageBox.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>

#include <utility>
#include <vector>

namespace zantoro::widgets {

namespace {

MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}

QMessageBox::Icon IconOf(MessageKind kind)
{
    switch (kind) {
    case MessageKind::Information:
        return QMessageBox::Information;
    case MessageKind::Warning:
        return QMessageBox::Warning;
    case MessageKind::Error:
        return QMessageBox::Critical;
    case MessageKind::Confirmation:
        return QMessageBox::Question;
    }
    return QMessageBox::NoIcon;
}

const QString kOk = QStringLiteral("确定");

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    return std::exchange(Handler(), std::move(handler));
}

int ShowMessageBox(const MessageBoxRequest& request)
{
    MessageBoxRequest req = request;
    if (req.buttons.isEmpty())
        req.buttons << kOk;
    const int last = static_cast<int>(req.buttons.size()) - 1;
    const int escape = (req.escapeButton >= 0 && req.escapeButton <= last) ? req.escapeButton : last;

    if (Handler()) {
        MessageBoxHandler h = Handler();
        const int answer = h(req);
        return (answer >= 0 && answer <= last) ? answer : escape;
    }

    QMessageBox box(IconOf(req.kind), req.caption, QString(), QMessageBox::NoButton, req.parent);
    box.setTextFormat(Qt::PlainText);
    box.setText(req.text);
    std::vector<QPushButton*> buttons;
    for (int i = 0; i <= last; ++i) {
        QPushButton* b = box.addButton(req.buttons[i], i == escape ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        buttons.push_back(b);
    }
    if (req.defaultButton >= 0 && req.defaultButton <= last)
        box.setDefaultButton(buttons[static_cast<size_t>(req.defaultButton)]);
    box.setEscapeButton(buttons[static_cast<size_t>(escape)]);
    box.exec();
    QAbstractButton* clicked = box.clickedButton();
    for (int i = 0; i <= last; ++i) {
        if (buttons[static_cast<size_t>(i)] == clicked)
            return i;
    }
    return escape;
}

void ShowInformation(QWidget* parent, const QString& caption, const QString& text)
{
    ShowMessageBox({parent, MessageKind::Information, caption, text, {kOk}, 0, 0});
}

void ShowWarningBox(QWidget* parent, const QString& caption, const QString& text)
{
    ShowMessageBox({parent, MessageKind::Warning, caption, text, {kOk}, 0, 0});
}

void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text)
{
    ShowMessageBox({parent, MessageKind::Error, caption, text, {kOk}, 0, 0});
}

bool Confirm(QWidget* parent, const QString& caption, const QString& text, const QString& yesCaption,
             const QString& noCaption, MessageKind kind)
{
    return ShowMessageBox({parent, kind, caption, text, {yesCaption, noCaption}, 0, 1}) == 0;
}

} // namespace zantoro::widgets
