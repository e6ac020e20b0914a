#pragma once

#include <QPoint>
#include <QTest>
#include <QWidget>
#include <QWindow>

namespace zantoro::test {

// A user's double click at pos (in widget's coordinates) of a shown window.
// It goes through the window system as a real mouse does: two presses and
// releases close together, from which Qt itself makes the widget's press,
// release, double-click and release events. (QTest's widget overload sends
// the double-click event alone, without the press that moves a view's
// current cell first, so it tests a sequence no user can produce.)
inline void UserDoubleClick(QWidget* widget, QPoint pos)
{
    QWindow* window = widget->window()->windowHandle();
    QTest::mouseDClick(window, Qt::LeftButton, {}, window->mapFromGlobal(widget->mapToGlobal(pos)));
}

} // namespace zantoro::test
