#pragma once

#include <QFontMetrics>
#include <QStringList>

namespace zantoro::widgets {

// The largest of atLeast and the advance width of each text in the font,
// as QFontMetrics::horizontalAdvance measures them. Shaping a text is
// costly, so a text is measured only when the sum of its characters' own
// widths leaves it a chance of being the widest; texts with tabs, line
// breaks or characters outside the basic plane are always measured.
int WidestAdvance(const QFontMetrics& fm, const QStringList& texts, int atLeast);

} // namespace zantoro::widgets
