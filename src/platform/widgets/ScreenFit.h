#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>

class QWidget;

namespace zantoro::widgets {

// Where a window of the given client size goes on a screen's available
// area: its design size when that fits with the frame, else shrunk to fit
// and centred there. The frame is the window manager's decoration around
// the client area.
struct ScreenPlacement {
    QSize client;
    bool fitted = false; // the design size did not fit and was shrunk
    QRect frame;         // the whole window, frame included, when fitted
};
ScreenPlacement PlaceOnScreen(const QSize& client, const QMargins& frame, const QRect& available);

// Keeps a top-level window within its screen's available area: when it is
// first shown, and again once the window manager has framed it, a window whose
// size with the frame does not fit is shrunk (below its fixed or minimum
// size if need be) and centred on the available area. Windows that fit are
// left where they are.
void FitToScreen(QWidget& window);

} // namespace zantoro::widgets
