#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPixmap>
#include <QPointer>

#include <functional>

#include "gridctl/ValueList.h"

class QAction;

namespace zantoro {

// The filter box of one grid column (a plain edit box).
class TdxColumnSearchEditor : public QLineEdit {
    Q_OBJECT
public:
    using QLineEdit::QLineEdit;
};

// A text box with a clear button that can filter a list box: while it has a
// text, the list shows only the items whose text contains it (any letter
// case). Hidden items keep their check state.
class TdxSearchEditor : public QLineEdit {
    Q_OBJECT
public:
    explicit TdxSearchEditor(QWidget* parent = nullptr);

    // Asked when Esc is pressed without modifiers: true when it handled the
    // key, which then goes no further. Otherwise (or unset) Esc goes on to
    // the window, so a popup's Esc still cancels the popup.
    std::function<bool()> OnEscape;

    void SetClearGlyph(const QPixmap& glyph);
    void SetFilteredListBox(QListWidget* list);
    // The same for a column's value list, whose model does the filtering.
    void SetFilteredValueList(TdxValueList* list);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void ApplyListFilter();

    QAction* clear_ = nullptr; // owned by this widget (Qt parent)
    QPointer<QListWidget> list_;
    QPointer<TdxValueList> values_;
};

} // namespace zantoro
