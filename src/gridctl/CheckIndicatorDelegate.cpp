/*
 * Paints an item in its normal style first, then draws the program's own check indicator over it.
 */
#include "gridctl/CheckIndicatorDelegate.h"

#include "platform/widgets/CheckIndicator.h"

namespace zantoro {

void TdxCheckIndicatorDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const
{
    QStyledItemDelegate::paint(painter, option, index);
    const QVariant state = index.data(Qt::CheckStateRole);
    // Items without a check state keep just what the style drew.
    if (!state.isValid())
        return;
    QStyleOptionViewItem opt(option);
    initStyleOption(&opt, index);
    widgets::DrawCheckIndicator(*painter, opt, static_cast<Qt::CheckState>(state.toInt()));
}

} // namespace zantoro
