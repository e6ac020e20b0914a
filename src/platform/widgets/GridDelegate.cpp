#include "platform/widgets/GridDelegate.h"

#include "platform/widgets/CheckIndicator.h"
#include "platform/widgets/DBGrid.h"

#include <QPainter>

namespace zantoro::widgets {

GridDelegate::GridDelegate(DBGrid& grid) : QStyledItemDelegate(&grid), grid_(grid) {}

void GridDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const bool current = index.row() == grid_.currentIndex().row() && index.column() == grid_.currentIndex().column();
    if (grid_.DefaultDrawing || !grid_.OnDrawColumnCell) {
        QStyledItemDelegate::paint(painter, option, index);
        // A Boolean column's box in the text colour: the style's own fades
        // into the cell under a dark palette.
        if (const QVariant check = index.data(Qt::CheckStateRole); check.isValid()) {
            QStyleOptionViewItem opt(option);
            initStyleOption(&opt, index);
            DrawCheckIndicator(*painter, opt, static_cast<Qt::CheckState>(check.toInt()));
        }
    }
    if (index.column() < 0 || index.column() >= grid_.ColumnCount())
        return;
    GridColumn& column = grid_.Columns(index.column());
    if (current && column.ButtonStyle() == ColumnButtonStyle::Ellipsis && !grid_.ReadOnly()) {
        const QRect b = grid_.EditButtonRect(option.rect);
        painter->save();
        painter->fillRect(b, option.palette.button());
        painter->setPen(option.palette.color(QPalette::ButtonText));
        painter->drawRect(b.adjusted(0, 0, -1, -1));
        painter->drawText(b, Qt::AlignCenter, QStringLiteral("…"));
        painter->restore();
    }
    if (!grid_.OnDrawColumnCell)
        return;
    GridDrawState state = 0;
    if (option.state & QStyle::State_Selected)
        state |= gdSelected;
    if (current)
        state |= gdFocused;
    const QPoint offset = grid_.viewport()->mapTo(&grid_, QPoint(0, 0));
    painter->save();
    painter->translate(-offset);
    auto hook = grid_.OnDrawColumnCell;
    hook(grid_, *painter, option.rect.translated(offset), index.column(), &column, state);
    painter->restore();
}

} // namespace zantoro::widgets
