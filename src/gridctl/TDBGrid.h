#pragma once

#include "platform/widgets/DBGrid.h"

namespace zantoro {

class TdxCustomDBGridController;

// The program's data grid: the platform grid plus a back-reference to the
// controller attached to it (null when none). Horizontal scrolling hides the
// controller's filter boxes, which are placed again when the titles are next
// drawn; the empty-grid hint is painted after the grid's own painting.
//
// The grid's cell-drawing and cell-hint events do not say which row they
// are for; the grid records the view row being painted or hovered so the
// controller can read that record's texts.
class TDBGrid : public widgets::DBGrid {
    Q_OBJECT
public:
    explicit TDBGrid(QWidget* parent = nullptr);
    ~TDBGrid() override;

    TdxCustomDBGridController* Controller() const { return controller_; }
    // Set by attaching, cleared by detaching and by destroying the controller.
    void SetController(TdxCustomDBGridController* controller) { controller_ = controller; }

    // 0-based view row whose cell is being painted (-1 outside painting).
    int PaintingRow() const { return paintingRow_; }
    // 0-based view row under the mouse when the last cell hint was asked
    // for (-1 when none).
    int HintRow() const { return hintRow_; }
    void SetPaintingRow(int row) { paintingRow_ = row; }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    void HorizontalScroll();

    TdxCustomDBGridController* controller_ = nullptr;
    int paintingRow_ = -1;
    int hintRow_ = -1;
};

// A hint text as a tooltip shows it literally (no rich-text guessing).
QString PlainTextHint(const QString& text);

} // namespace zantoro
