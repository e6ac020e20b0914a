#pragma once

#include <Qt>

class QPainter;
class QStyleOptionViewItem;

namespace zantoro::widgets {

// Draws the check box of an item-view row or cell in the view's own text
// colour on its base colour, over what the style drew. Styles outline the box
// with a shade of the window colour, which a dark palette (or a popup that
// takes the grid's base colour as its window colour) leaves next to
// invisible; text on base is what every palette keeps readable. The option
// must be initialised for the index (its check indicator rectangle comes from
// the view's style).
void DrawCheckIndicator(QPainter& painter, const QStyleOptionViewItem& option, Qt::CheckState state);

} // namespace zantoro::widgets
