/*
 * Draws the controller's small glyphs in code and hands them out by name. LoadControllerImage
 * checks the name against the fixed list, takes the current button text colour as ink, and calls
 * Draw the first time that pair is asked for; later requests get the stored pixmap. As these are
 * QPixmaps, a QGuiApplication must exist before the first load.
 */
#include "gridctl/ControllerImages.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>

#include <map>
#include <stdexcept>
#include <utility>

namespace zantoro {
namespace {

// This list decides what can be loaded. A name added here also needs a branch in Draw, or it
// yields a fully transparent pixmap.
const QStringList& Names()
{
    static const QStringList names = {
        "insert", "trash",      "first",       "prior",        "next",           "end",          "add",
        "delete", "edit",       "save",        "cancel",       "refresh",        "search",       "afilter",
        "down",   "up",         "up_down",     "have_afilter", "cancel_afilter", "clear_filter", "filter",
        "select", "select_all", "have_select", "menu",         "have_filter",    "sorting_asc",  "sorting_desc"};
    return names;
}

// Fills with the painter's current brush and draws no outline, so callers set the brush first.
void Triangle(QPainter& p, QPointF a, QPointF b, QPointF c)
{
    QPainterPath path(a);
    path.lineTo(b);
    path.lineTo(c);
    path.closeSubpath();
    p.fillPath(path, p.brush());
}

void DrawFunnel(QPainter& p, const QColor& color)
{
    p.setBrush(color);
    Triangle(p, {2, 3}, {14, 3}, {8, 9});
    // The stem is centred on x = 8 and starts at y = 9, right at the tip of the triangle above.
    p.fillRect(QRectF(7, 9, 2, 5), color);
}

// Simple line art: the names and sizes are what the controller relies on.
// The neutral ink is the palette's button text, so the glyphs read on the
// title row under a light or a dark palette alike.
QPixmap Draw(const QString& name, const QColor& ink)
{
    const int size = name == "search" ? 13 : 16;
    QPixmap pm(size, size);
    // A new pixmap has undefined content, so it must be cleared before drawing for the background
    // to show through.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor blue(40, 110, 200);
    const QColor red(200, 50, 50);
    // Default pen for the line glyphs; branches that need another colour or width replace it.
    p.setPen(QPen(ink, 1.5));
    if (name == "search") {
        p.drawEllipse(QRectF(1, 1, 7, 7));
        p.drawLine(QPointF(7.5, 7.5), QPointF(12, 12));
    } else if (name == "up" || name == "sorting_asc") {
        p.setBrush(blue);
        Triangle(p, {8, 3}, {13, 11}, {3, 11});
    } else if (name == "down" || name == "sorting_desc") {
        p.setBrush(blue);
        Triangle(p, {3, 5}, {13, 5}, {8, 13});
    } else if (name == "up_down") {
        p.setBrush(blue);
        Triangle(p, {8, 1}, {12, 6}, {4, 6});
        Triangle(p, {4, 10}, {12, 10}, {8, 15});
    } else if (name == "filter" || name == "afilter") {
        DrawFunnel(p, ink);
    } else if (name == "have_filter" || name == "have_afilter") {
        DrawFunnel(p, blue);
    } else if (name == "clear_filter" || name == "cancel_afilter" || name == "cancel" || name == "delete" ||
               name == "trash") {
        p.setPen(QPen(red, 2));
        p.drawLine(QPointF(4, 4), QPointF(12, 12));
        p.drawLine(QPointF(12, 4), QPointF(4, 12));
    } else if (name == "insert" || name == "add") {
        p.setPen(QPen(blue, 2));
        p.drawLine(QPointF(8, 3), QPointF(8, 13));
        p.drawLine(QPointF(3, 8), QPointF(13, 8));
    } else if (name == "first" || name == "prior") {
        p.setBrush(ink);
        // Points left, with the tip at x = 5; "first" adds a bar at x = 4 just beyond it. The
        // "next" and "end" branch mirrors this.
        Triangle(p, {11, 3}, {11, 13}, {5, 8});
        if (name == "first")
            p.drawLine(QPointF(4, 3), QPointF(4, 13));
    } else if (name == "next" || name == "end") {
        p.setBrush(ink);
        Triangle(p, {5, 3}, {5, 13}, {11, 8});
        if (name == "end")
            p.drawLine(QPointF(12, 3), QPointF(12, 13));
    } else if (name == "menu") {
        for (int y : {4, 8, 12})
            p.drawLine(QPointF(3, y), QPointF(13, y));
    } else if (name == "select" || name == "select_all" || name == "have_select" || name == "save") {
        // One tick shape serves all four names, and blue sets "have_select" apart from the rest.
        p.setPen(QPen(name == "have_select" ? blue : ink, 2));
        p.drawLine(QPointF(3, 8), QPointF(7, 12));
        p.drawLine(QPointF(7, 12), QPointF(13, 4));
    } else if (name == "edit") {
        p.drawLine(QPointF(3, 13), QPointF(13, 3));
    } else if (name == "refresh") {
        // Qt counts arc angles in sixteenths of a degree, anticlockwise from three o'clock.
        // Starting at 30 and spanning 300 degrees ends at 330, which leaves a 60 degree gap on the
        // right.
        p.drawArc(QRectF(3, 3, 10, 10), 30 * 16, 300 * 16);
    }
    return pm;
}

} // namespace

QStringList ControllerImageNames()
{
    return Names();
}

QPixmap LoadControllerImage(const QString& name)
{
    // Checked before the cache and Draw, so an unknown name throws instead of being stored as a
    // blank image.
    if (!Names().contains(name))
        throw std::out_of_range("no controller image named " + name.toStdString());
    const QColor ink = QGuiApplication::palette().color(QPalette::ButtonText);
    static std::map<std::pair<QRgb, QString>, QPixmap> registry;
    // The ink is part of the key, so after a palette change the glyph is drawn anew in the new
    // colour, while the earlier one stays stored for a switch back. Glyphs that don't use the ink
    // are also kept once per colour.
    const auto key = std::make_pair(ink.rgba(), name);
    auto it = registry.find(key);
    if (it == registry.end())
        it = registry.emplace(key, Draw(name, ink)).first;
    return it->second;
}

} // namespace zantoro
