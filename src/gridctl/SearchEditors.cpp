/*
 * Filters up to two attached lists by the text typed. Every text change shows or hides the clear
 * button and runs ApplyListFilter, which hands the text to the value list's model but hides list
 * box items one by one. Attaching a list filters it at once by the text already there.
 */
#include "gridctl/SearchEditors.h"

#include <QAction>
#include <QIcon>
#include <QKeyEvent>
#include <QListWidget>

namespace zantoro {

TdxSearchEditor::TdxSearchEditor(QWidget* parent) : QLineEdit(parent)
{
    clear_ = addAction(QIcon(), QLineEdit::TrailingPosition);
    clear_->setVisible(false);
    connect(clear_, &QAction::triggered, this, [this] { clear(); });
    connect(this, &QLineEdit::textChanged, this, [this](const QString& text) {
        clear_->setVisible(!text.isEmpty());
        ApplyListFilter();
    });
}

void TdxSearchEditor::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && OnEscape) {
        // The copy keeps the running function alive even if the handler replaces or clears
        // OnEscape during the call.
        auto handler = OnEscape;
        if (handler()) {
            event->accept();
            return;
        }
    }
    QLineEdit::keyPressEvent(event);
}

void TdxSearchEditor::SetClearGlyph(const QPixmap& glyph)
{
    clear_->setIcon(QIcon(glyph));
}

void TdxSearchEditor::SetFilteredListBox(QListWidget* list)
{
    list_ = list;
    ApplyListFilter();
}

void TdxSearchEditor::SetFilteredValueList(TdxValueList* list)
{
    values_ = list;
    ApplyListFilter();
}

void TdxSearchEditor::ApplyListFilter()
{
    if (values_)
        values_->Values().SetFilterText(text());
    if (!list_)
        return;
    const QString needle = text();
    for (int i = 0; i < list_->count(); ++i) {
        QListWidgetItem* item = list_->item(i);
        item->setHidden(!needle.isEmpty() && !item->text().contains(needle, Qt::CaseInsensitive));
    }
}

} // namespace zantoro
