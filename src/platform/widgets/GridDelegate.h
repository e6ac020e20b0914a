#pragma once

#include <QStyledItemDelegate>

namespace zantoro::widgets {

class DBGrid;

// Paints a data cell (default painting with a check box that reads under any
// palette, the ellipsis button of the current cell of an ellipsis column,
// then the grid's cell-drawing event).
class GridDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit GridDelegate(DBGrid& grid);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    DBGrid& grid_;
};

} // namespace zantoro::widgets
