#pragma once

#include <QColor>

class QWidget;

namespace zantoro::widgets {

// Contrast ratio of two colours by relative luminance (1 = none, 21 = black
// on white).
double ContrastRatio(const QColor& a, const QColor& b);

// The preferred text colour when it reads on the background, else the
// fallback (normally the palette's text role for that background). Named
// colours stay as they are on a light desktop; on a dark one, a fixed dark
// text colour gives way to the palette's instead of vanishing.
QColor ReadableOn(const QColor& preferred, const QColor& background, const QColor& fallback);

// A named colour made readable on the background with its hue kept: the
// colour itself when it reads, else the nearest lighter (on a dark
// background) or darker (on a light one) shade that does.
QColor ReadableShade(const QColor& named, const QColor& background);

// Gives a label or similar widget a named text colour, in the shade that
// reads on the widget's own background.
void SetNamedTextColor(QWidget& widget, const QColor& named);

} // namespace zantoro::widgets
