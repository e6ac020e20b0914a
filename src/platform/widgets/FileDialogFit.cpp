#include "platform/widgets/FileDialogFit.h"

#include "platform/widgets/ScreenFit.h"

#include <QEvent>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QObject>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTreeView>

#include <algorithm>

namespace zantoro::widgets {

namespace {

// Room for a file name of this many Chinese characters.
constexpr int kNameChars = 32;
// Space around a cell's text, each side.
constexpr int kCellMargin = 6;

class FileDialogFitter : public QObject {
public:
    explicit FileDialogFitter(QFileDialog& dialog) : QObject(&dialog), dialog_(dialog) {}

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &dialog_ && event->type() == QEvent::Show && !fitted_) {
            fitted_ = true;
            Fit();
        }
        return false;
    }

private:
    void Fit()
    {
        auto* tree = dialog_.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!tree)
            return;
        QHeaderView* header = tree->header();
        const int icon = tree->style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, tree);
        const int nameWidth =
            QFontMetrics(tree->font()).horizontalAdvance(QString(kNameChars, QChar(0x4E2D)) + QStringLiteral(".docx")) +
            icon + 2 * kCellMargin;
        header->resizeSection(0, std::max(header->sectionSize(0), nameWidth));
        int columns = 0;
        for (int i = 0; i < header->count(); ++i) {
            if (!header->isSectionHidden(i))
                columns += header->sectionSize(i);
        }
        // What the view lacks for every column, with room for its scroll bar.
        const int missing = columns + tree->verticalScrollBar()->sizeHint().width() - tree->viewport()->width();
        QSize size = dialog_.size();
        if (missing > 0)
            size.setWidth(size.width() + missing);
        size.setHeight(std::max(size.height(), size.width() * 2 / 3));
        if (const QScreen* screen = dialog_.screen())
            size = size.boundedTo(screen->availableGeometry().size());
        dialog_.resize(size);
    }

    QFileDialog& dialog_;
    bool fitted_ = false;
};

} // namespace

void FitFileDialog(QFileDialog& dialog)
{
    dialog.installEventFilter(new FileDialogFitter(dialog)); // owned by the dialog
    FitToScreen(dialog);
}

} // namespace zantoro::widgets
