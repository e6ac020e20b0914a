/*
 * Chooses text colours that stand out from their background, measured with the WCAG contrast
 * formula. The choosers share one threshold: ReadableOn switches to a fallback, while
 * ReadableShade shifts the lightness step by step.
 */
#include "platform/widgets/Contrast.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace zantoro::widgets {
namespace {

double Channel(double c)
{
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double Luminance(const QColor& c)
{
    return 0.2126 * Channel(c.redF()) + 0.7152 * Channel(c.greenF()) + 0.0722 * Channel(c.blueF());
}

// Below this, text is hard to read; large-text legibility begins at 3.
constexpr double kMinimumContrast = 3.0;

} // namespace

double ContrastRatio(const QColor& a, const QColor& b)
{
    const double la = Luminance(a);
    const double lb = Luminance(b);
    // The larger luminance goes on top, so argument order does not matter, and 0.05 keeps the
    // divisor above zero for black.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& preferred, const QColor& background, const QColor& fallback)
{
    return ContrastRatio(preferred, background) >= kMinimumContrast ? preferred : fallback;
}

QColor ReadableShade(const QColor& named, const QColor& background)
{
    if (ContrastRatio(named, background) >= kMinimumContrast)
        return named;
    // Around 0.18 black and white text contrast about equally, so this picks the direction with
    // more room.
    const bool darkBackground = Luminance(background) < 0.18;
    QColor shade = named.toHsl();
    // Twenty steps of 13 cover 260 levels, enough to reach full white or black from any starting
    // lightness.
    for (int step = 0; step < 20 && ContrastRatio(shade, background) < kMinimumContrast; ++step) {
        const int l = shade.lightness();
        shade.setHsl(shade.hslHue(), shade.hslSaturation(),
                     darkBackground ? std::min(255, l + 13) : std::max(0, l - 13));
    }
    return shade.toRgb();
}

void SetNamedTextColor(QWidget& widget, const QColor& named)
{
    QPalette pal = widget.palette();
    const QColor shade = ReadableShade(named, pal.color(widget.backgroundRole()));
    pal.setColor(QPalette::WindowText, shade);
    pal.setColor(QPalette::Text, shade);
    widget.setPalette(pal);
}

} // namespace zantoro::widgets
