#include "gridctl/TDBGrid.h"

#include "gridctl/DBGridController.h"
#include "platform/widgets/GridDelegate.h"

#include <QHelpEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

namespace zantoro {
namespace {

// The grid's own cell painting, with the painted row made known to the grid.
class RowTrackingDelegate : public widgets::GridDelegate {
public:
    explicit RowTrackingDelegate(TDBGrid& grid) : widgets::GridDelegate(grid), grid_(grid) {}
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        grid_.SetPaintingRow(index.row());
        widgets::GridDelegate::paint(painter, option, index);
        grid_.SetPaintingRow(-1);
    }

private:
    TDBGrid& grid_;
};

} // namespace

TDBGrid::TDBGrid(QWidget* parent) : widgets::DBGrid(parent)
{
    setItemDelegate(new RowTrackingDelegate(*this)); // owned by this grid (Qt parent)
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { HorizontalScroll(); });
}

TDBGrid::~TDBGrid()
{
    // A grid that goes first leaves its controller attached to nothing.
    if (controller_)
        controller_->GridDestroyed(*this);
}

void TDBGrid::HorizontalScroll()
{
    if (!controller_)
        return;
    controller_->HideColumnFilterEditors(true);
    viewport()->update();
}

void TDBGrid::paintEvent(QPaintEvent* event)
{
    widgets::DBGrid::paintEvent(event);
    if (controller_) {
        QPainter painter(viewport());
        controller_->PaintNoDataHint(painter);
    }
}

QString PlainTextHint(const QString& text)
{
    // A tooltip guesses rich text from its content; texts from the data are
    // shown as they are.
    return QStringLiteral("<p style='white-space:pre-wrap'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

bool TDBGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex idx = indexAt(help->pos());
        hintRow_ = idx.isValid() ? idx.row() : -1;
        if (OnGetCellHint) {
            const QString text = idx.isValid() ? model()->data(idx, Qt::ToolTipRole).toString() : QString();
            if (text.isEmpty())
                QToolTip::hideText();
            else
                QToolTip::showText(help->globalPos(), PlainTextHint(text), viewport());
            return true;
        }
    }
    return widgets::DBGrid::viewportEvent(event);
}

} // namespace zantoro
