#include "platform/widgets/ScreenFit.h"

#include <QEvent>
#include <QGuiApplication>
#include <QObject>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace zantoro::widgets {
namespace {

// Room for a title bar and borders before the window manager has told the
// real frame; a window without decorations loses these few pixels at most.
const QMargins kAssumedFrame(4, 30, 4, 4);

QMargins FrameOf(QWidget& window)
{
    if (window.isWindow() && window.windowHandle()) {
        const QMargins m = window.windowHandle()->frameMargins();
        if (!m.isNull())
            return m;
        if (window.windowFlags() & Qt::FramelessWindowHint)
            return {};
    }
    return kAssumedFrame;
}

void Fit(QWidget& window)
{
    QScreen* screen = window.screen() ? window.screen() : QGuiApplication::primaryScreen();
    if (!screen || window.isMaximized() || window.isFullScreen())
        return;
    const ScreenPlacement place = PlaceOnScreen(window.size(), FrameOf(window), screen->availableGeometry());
    if (!place.fitted)
        return;
    window.setMinimumSize(window.minimumSize().boundedTo(place.client));
    window.resize(place.client);
    window.move(place.frame.topLeft());
}

class ScreenFitter : public QObject {
public:
    explicit ScreenFitter(QWidget& window) : QObject(&window), window_(&window) { window.installEventFilter(this); }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == window_ && event->type() == QEvent::Show && window_ && !shown_) {
            shown_ = true;
            Fit(*window_);
            // The real frame is known once the window manager has mapped the
            // window; check again then, only when it differs from the one
            // assumed, so a size the program sets afterwards stays.
            const QMargins assumed = FrameOf(*window_);
            QTimer::singleShot(150, this, [this, assumed] {
                if (window_ && window_->isVisible() && FrameOf(*window_) != assumed)
                    Fit(*window_);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<QWidget> window_;
    bool shown_ = false;
};

} // namespace

ScreenPlacement PlaceOnScreen(const QSize& client, const QMargins& frame, const QRect& available)
{
    ScreenPlacement p;
    const QSize room(available.width() - frame.left() - frame.right(),
                     available.height() - frame.top() - frame.bottom());
    p.client = client;
    if (client.width() <= room.width() && client.height() <= room.height())
        return p;
    p.fitted = true;
    p.client = client.boundedTo(room).expandedTo(QSize(1, 1));
    const QSize whole(p.client.width() + frame.left() + frame.right(),
                      p.client.height() + frame.top() + frame.bottom());
    const QPoint topLeft(available.x() + std::max(0, (available.width() - whole.width()) / 2),
                         available.y() + std::max(0, (available.height() - whole.height()) / 2));
    p.frame = QRect(topLeft, whole);
    return p;
}

void FitToScreen(QWidget& window)
{
    new ScreenFitter(window); // owned by the window (Qt parent)
}

} // namespace zantoro::widgets
