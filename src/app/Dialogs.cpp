/*
 * Translates the application's own box kinds and texts into calls to the widget layer's message
 * box, so that callers do not depend on its types.
 */
#include "app/Dialogs.h"

#include "platform/widgets/MessageBox.h"

#include <QApplication>

namespace zantoro::ui {

namespace {

widgets::MessageKind KindOf(BoxKind kind)
{
    switch (kind) {
    case BoxKind::Information:
        return widgets::MessageKind::Information;
    case BoxKind::Warning:
        return widgets::MessageKind::Warning;
    case BoxKind::Error:
        return widgets::MessageKind::Error;
    case BoxKind::Question:
        return widgets::MessageKind::Confirmation;
    }
    // Reached only by a value outside the enumeration; such a box is shown as plain information.
    return widgets::MessageKind::Information;
}

} // namespace

void ShowMessage(QWidget* parent, BoxKind kind, const QString& caption, const QString& text)
{
    widgets::MessageBoxRequest request;
    request.parent = parent;
    request.kind = KindOf(kind);
    request.caption = caption;
    request.text = text;
    request.buttons = {QStringLiteral("确定")};
    widgets::ShowMessageBox(request);
}

bool Confirm(QWidget* parent, BoxKind kind, const QString& caption, const QString& text, const QString& yesText,
             const QString& noText)
{
    return widgets::Confirm(parent, caption, text, yesText, noText, KindOf(kind));
}

QString AppTitle()
{
    // Qt answers with the executable's name when none was set, so the fallback is for an empty
    // answer.
    const QString title = QApplication::applicationName();
    return title.isEmpty() ? QStringLiteral("Zantoro") : title;
}

} // namespace zantoro::ui
