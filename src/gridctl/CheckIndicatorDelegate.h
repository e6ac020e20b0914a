#pragma once

#include <QStyledItemDelegate>

namespace zantoro {

// Draws the check box of a checkable list row so that it reads under every
// palette (see widgets::DrawCheckIndicator), over what the style drew.
class TdxCheckIndicatorDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

} // namespace zantoro
