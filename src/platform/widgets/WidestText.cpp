#include "platform/widgets/WidestText.h"

#include <QHash>

#include <algorithm>
#include <climits>

namespace zantoro::widgets {

int WidestAdvance(const QFontMetrics& fm, const QStringList& texts, int atLeast)
{
    int widest = atLeast;
    QHash<char16_t, int> charWidth;
    for (const QString& text : texts) {
        // Sum of the characters' widths: shaping moves a text's width from
        // it by kerning and ligatures, far less than the quarter allowed here.
        long long sum = 0;
        for (const QChar ch : text) {
            if (ch.unicode() < 0x20 || ch.isSurrogate()) {
                sum = LLONG_MAX / 2;
                break;
            }
            auto it = charWidth.constFind(ch.unicode());
            if (it == charWidth.constEnd())
                it = charWidth.insert(ch.unicode(), fm.horizontalAdvance(ch));
            sum += std::max(0, *it);
        }
        if (sum + sum / 4 + 2 > widest)
            widest = std::max(widest, fm.horizontalAdvance(text));
    }
    return widest;
}

} // namespace zantoro::widgets
