/*
 * Draws a percentage bar with a caption at its right end. The setters store a value and ask for a
 * repaint only when it really changed, so a caller may repeat them for every step at little cost.
 * The painting is all done in paintEvent from the stored values.
 */
#include "app/ProgressBarWithTextUnit.h"
#include "platform/widgets/Contrast.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>

namespace zantoro {

TProgressBarWithText::TProgressBarWithText(QWidget* parent) : QWidget(parent)
{
    resize(200, 20);
    setMinimumHeight(20);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    FBarColor = DefaultBarColor();
    FBgColor = palette().color(QPalette::Button);
    FTextColor = Qt::black;
}

void TProgressBarWithText::SetPosition(int value)
{
    // Clamped before the comparison, so 150 on a full bar counts as no change.
    value = std::clamp(value, 0, 100);
    if (value == FPosition)
        return;
    FPosition = value;
    update();
}

void TProgressBarWithText::SetBarText(const QString& value)
{
    if (value == FBarText)
        return;
    FBarText = value;
    update();
}

void TProgressBarWithText::SetBarColor(const QColor& value)
{
    if (value == FBarColor)
        return;
    FBarColor = value;
    update();
}

void TProgressBarWithText::SetBgColor(const QColor& value)
{
    if (value == FBgColor)
        return;
    FBgColor = value;
    update();
}

void TProgressBarWithText::SetTextColor(const QColor& value)
{
    if (value == FTextColor)
        return;
    FTextColor = value;
    update();
}

int TProgressBarWithText::FilledWidth(int width, int position)
{
    // Widened so that the product is not formed in int. Width 250 at 1 percent gives 2.5 and fills
    // 2 pixels; at 3 percent it gives 7.5 and fills 8.
    const long long product = static_cast<long long>(width) * position;
    // The default floating-point rounding mode rounds ties to even.
    return static_cast<int>(std::nearbyint(static_cast<double>(product) / 100.0));
}

void TProgressBarWithText::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    const int w = width();
    const int h = height();
    p.fillRect(0, 0, w, h, FBgColor);
    const int filled = FilledWidth(w, FPosition);
    if (filled > 0)
        p.fillRect(0, 0, filled, h, FBarColor);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(palette().color(QPalette::Dark), 1));
    // Drawn after the fill so that the frame stays visible over it. A one-pixel outline covers one
    // pixel more than the given size, hence the minus 1.
    p.drawRect(0, 0, w - 1, h - 1);
    if (FBarText.isEmpty())
        return;
    QFont f = font();
    f.setBold(true);
    p.setFont(f);
    // A named text colour that would vanish on a dark background face gives
    // way to the palette's text colour for that face.
    p.setPen(widgets::ReadableOn(FTextColor, FBgColor, palette().color(QPalette::ButtonText)));
    const QFontMetrics fm(f);
    // Leaves 4 pixels at the right: a 60-pixel caption on a 200-pixel bar starts at 136. A caption
    // wider than the bar gets a negative x and loses its beginning, not its end.
    const int x = w - fm.horizontalAdvance(FBarText) - 4;
    const int y = (h - fm.height()) / 2;
    p.drawText(QRect(x, y, fm.horizontalAdvance(FBarText) + 1, fm.height()),
               Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, FBarText);
}

} // namespace zantoro
