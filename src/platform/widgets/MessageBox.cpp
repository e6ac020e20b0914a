#include "platform/widgets/MessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include <utility>
#include <vector>

namespace zantoro::widgets {

namespace {

// The static is created on first use, so a handler can be set even while other globals are being
// initialised.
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

// The window icon and the minimise, maximise and close buttons of a title
// bar, with the margins between them.
constexpr int kTitleBarRoom = 160;

// Each button's position in the request, as the answer to return.
constexpr const char* kButtonIndex = "zantoroButtonIndex";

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
    // With three buttons, an escapeButton of -1 or 7 both give 2. This local value is not written
    // back, so a handler still sees the requested one.
    const int escape = (req.escapeButton >= 0 && req.escapeButton <= last) ? req.escapeButton : last;

    if (Handler()) {
        // The copy keeps the callable alive if the handler installs another one while it runs.
        MessageBoxHandler h = Handler();
        const int answer = h(req);
        return (answer >= 0 && answer <= last) ? answer : escape;
    }

    const std::unique_ptr<QMessageBox> box = CreateMessageBox(req);
    box->exec();
    const QAbstractButton* clicked = box->clickedButton();
    // No clicked button means the box ended without a choice, which counts as the escape answer.
    const int answer = clicked ? clicked->property(kButtonIndex).toInt() : escape;
    return answer >= 0 && answer <= last ? answer : escape;
}

QString ShownWindowTitle(const QString& caption)
{
    const QString name = QGuiApplication::applicationDisplayName();
    // A caption equal to the display name is not doubled.
    if (name.isEmpty() || caption == name)
        return caption;
    return caption + QStringLiteral(" \u2014 ") + name;
}

std::unique_ptr<QMessageBox> CreateMessageBox(const MessageBoxRequest& request)
{
    MessageBoxRequest req = request;
    if (req.buttons.isEmpty())
        req.buttons << kOk;
    const int last = static_cast<int>(req.buttons.size()) - 1;
    const int escape = (req.escapeButton >= 0 && req.escapeButton <= last) ? req.escapeButton : last;
    auto box =
        std::make_unique<QMessageBox>(IconOf(req.kind), req.caption, QString(), QMessageBox::NoButton, req.parent);
    box->setTextFormat(Qt::PlainText);
    box->setText(req.text);
    // A path or a technical detail in a box is there to be copied.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    std::vector<QPushButton*> buttons;
    for (int i = 0; i <= last; ++i) {
        QPushButton* b =
            box->addButton(req.buttons[i], i == escape ? QMessageBox::RejectRole : QMessageBox::AcceptRole);
        b->setProperty(kButtonIndex, i);
        buttons.push_back(b);
    }
    if (req.defaultButton >= 0 && req.defaultButton <= last)
        box->setDefaultButton(buttons[static_cast<size_t>(req.defaultButton)]);
    box->setEscapeButton(buttons[static_cast<size_t>(escape)]);
    // A message box sizes itself to its text; a short text under a long
    // caption would leave the title cut. The title bar needs the title's
    // width in a bold face plus room for the window icon and its buttons.
    QFont titleFont = QApplication::font("QWorkspaceTitleBar");
    titleFont.setBold(true);
    const int needed = QFontMetrics(titleFont).horizontalAdvance(ShownWindowTitle(req.caption)) + kTitleBarRoom;
    if (auto* grid = qobject_cast<QGridLayout*>(box->layout()))
        grid->addItem(new QSpacerItem(needed, 0, QSizePolicy::Minimum, QSizePolicy::Minimum), grid->rowCount(), 0, 1,
                      grid->columnCount()); // owned by the layout
    return box;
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
    // The first button is the default and the second answers Esc, so closing the box counts as a
    // refusal.
    return ShowMessageBox({parent, kind, caption, text, {yesCaption, noCaption}, 0, 1}) == 0;
}

} // namespace zantoro::widgets
