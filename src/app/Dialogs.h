#pragma once

#include <QString>

class QWidget;

namespace zantoro::ui {

enum class BoxKind { Information, Warning, Error, Question };

// A modal box with the single button "确定". Texts are shown as plain text.
void ShowMessage(QWidget* parent, BoxKind kind, const QString& caption, const QString& text);

// A modal question with two buttons; true when the first (yesText) was chosen.
bool Confirm(QWidget* parent, BoxKind kind, const QString& caption, const QString& text, const QString& yesText,
             const QString& noText);

// The application's title, the caption of most boxes.
QString AppTitle();

} // namespace zantoro::ui
