#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QWidget;

class QMessageBox;

namespace zantoro::widgets {

enum class MessageKind { Information, Warning, Error, Confirmation };

// One box as a window asks for it.
struct MessageBoxRequest {
    QWidget* parent = nullptr;
    MessageKind kind = MessageKind::Information;
    QString caption;
    QString text;
    QStringList buttons;   // captions, left to right
    int defaultButton = 0; // index into buttons
    int escapeButton = -1; // index answered by Esc / closing the box; -1: the last button
};

// Shows a modal box whose text is always plain text (never rich text) and
// whose buttons carry exactly the given captions. Returns the index of the
// pressed button; closing the box answers the escape button.
int ShowMessageBox(const MessageBoxRequest& request);

// The box ShowMessageBox shows for a request (buttons added in order, the
// last one, or the request's escape button, answering Esc), at least as
// wide as its title bar needs to show the whole title.
std::unique_ptr<QMessageBox> CreateMessageBox(const MessageBoxRequest& request);
// The title the desktop shows for a window caption: Qt adds the
// application's display name.
QString ShownWindowTitle(const QString& caption);

// The usual boxes. Info/Warning/Error have the single button "确定".
void ShowInformation(QWidget* parent, const QString& caption, const QString& text);
void ShowWarningBox(QWidget* parent, const QString& caption, const QString& text);
void ShowErrorBox(QWidget* parent, const QString& caption, const QString& text);
// Two buttons (yes first); true when the first was pressed. kind decides the
// icon: confirmations of dangerous actions use Warning.
bool Confirm(QWidget* parent, const QString& caption, const QString& text, const QString& yesCaption,
             const QString& noCaption, MessageKind kind = MessageKind::Confirmation);

// The seam tests use: while a handler is set, ShowMessageBox hands it the
// request and returns its answer instead of showing anything. Returns the
// previous handler.
using MessageBoxHandler = std::function<int(const MessageBoxRequest&)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

} // namespace zantoro::widgets
