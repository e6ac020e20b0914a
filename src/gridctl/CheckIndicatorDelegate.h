#pragma once

#include <QStyledItemDelegate>

namespace zantoro {

// Draws the check box of a checkable list row in the view's own text colour
// on its base colour, over what the style drew. Styles outline the box with
// a shade of the window colour, which a dark palette (or a popup that takes
// the grid's base colour as its window colour) leaves next to invisible on
// the row; text on base is what every palette keeps readable.
class TdxCheckIndicatorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace zantoro
