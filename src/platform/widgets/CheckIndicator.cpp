/*
 * Paints an item-view check box with plain painter calls, taking its rectangle from the widget's
 * style (or the application's, without a widget) and its colours from the option's palette.
 */
#include "platform/widgets/CheckIndicator.h"

#include <QApplication>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>
#include <QStyleOptionViewItem>

namespace zantoro::widgets {

void DrawCheckIndicator(QPainter& painter, const QStyleOptionViewItem& option, Qt::CheckState state)
{
    const QWidget* widget = option.widget;
    const QStyle* style = widget ? widget->style() : QApplication::style();
    const QRect box = style->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, widget);
    if (box.width() < 4 || box.height() < 4)
        return;
    // A one-pixel pen makes drawRect cover one pixel more than the rectangle each way: a 16 by 16
    // box gives a 13 by 13 inner and a 14 by 14 outline, one pixel clear on every side.
    const QRect inner = box.adjusted(1, 1, -2, -2);
    const QColor text = option.palette.color(QPalette::Text);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.fillRect(inner, option.palette.color(QPalette::Base));
    painter.setPen(QPen(text, 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(inner);
    // Qt::PartiallyChecked draws no mark, so it looks the same as unchecked.
    if (state == Qt::Checked) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(QPen(text, 2));
        const QRectF r = QRectF(inner).adjusted(2.5, 2.5, -2.5, -2.5);
        QPainterPath mark;
        mark.moveTo(r.left(), r.center().y());
        mark.lineTo(r.left() + r.width() * 0.4, r.bottom());
        mark.lineTo(r.right(), r.top());
        painter.drawPath(mark);
    }
    painter.restore();
}

} // namespace zantoro::widgets
