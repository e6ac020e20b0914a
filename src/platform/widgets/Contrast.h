#pragma once

#include <QColor>

namespace zantoro::widgets {

// Contrast ratio of two colours by relative luminance (1 = none, 21 = black
// on white).
double ContrastRatio(const QColor& a, const QColor& b);

// The preferred text colour when it reads on the background, else the
// fallback (normally the palette's text role for that background). Named
// colours stay as they are on a light desktop; on a dark one, a fixed dark
// text colour gives way to the palette's instead of vanishing.
QColor ReadableOn(const QColor& preferred, const QColor& background, const QColor& fallback);

} // namespace zantoro::widgets
