#include "platform/widgets/GridHeader.h"

#include "platform/widgets/DBGrid.h"

#include <QPainter>

namespace zantoro::widgets {

GridHeader::GridHeader(DBGrid& grid) : QHeaderView(Qt::Horizontal, &grid), grid_(grid)
{
    setSectionsClickable(true);
    setHighlightSections(false);
    setSortIndicatorShown(false);
    setMouseTracking(true);
}

void GridHeader::SetTitleHeight(int height)
{
    height_ = std::max(0, height);
    updateGeometry();
    if (height_ > 0)
        setFixedHeight(height_);
    else {
        setMinimumHeight(0);
        setMaximumHeight(QWIDGETSIZE_MAX);
    }
}

QSize GridHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    if (height_ > 0)
        s.setHeight(height_);
    return s;
}

void GridHeader::DrawDefaultSection(QPainter& painter, const QRect& rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    painter.save();
    if (logicalIndex >= 0 && logicalIndex < grid_.ColumnCount()) {
        // The base class's painting, not ours: no title-drawing event again.
        QHeaderView::paintSection(&painter, rect, logicalIndex);
    } else {
        QStyleOptionHeader opt;
        initStyleOption(&opt);
        opt.rect = rect;
        opt.section = logicalIndex;
        opt.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
    }
    painter.restore();
}

void GridHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    if (grid_.DefaultDrawing || !grid_.OnDrawColumnTitle) {
        // The style's header drawing does not leave the painter as it found
        // it: it puts back the clip region it read, and a painter without a
        // clip of its own reads an empty one, which clips away everything
        // painted afterwards. The title-drawing event gets the painter the
        // section started with.
        painter->save();
        QHeaderView::paintSection(painter, rect, logicalIndex);
        painter->restore();
    }
    if (!grid_.OnDrawColumnTitle || logicalIndex < 0 || logicalIndex >= grid_.ColumnCount())
        return;
    // The handler works in grid coordinates, like every other grid event.
    const QPoint offset = mapTo(&grid_, QPoint(0, 0));
    painter->save();
    painter->translate(-offset);
    auto hook = grid_.OnDrawColumnTitle;
    hook(grid_, *painter, rect.translated(offset), logicalIndex, &grid_.Columns(logicalIndex), gdFixed);
    painter->restore();
}

} // namespace zantoro::widgets
