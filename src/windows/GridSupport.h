#pragma once

#include <QString>
#include <Qt>

#include <string>
#include <vector>

namespace zantoro::widgets {
class DBGrid;
class GridColumn;
} // namespace zantoro::widgets

namespace zantoro::windows {

struct TColumnSpec {
    std::string field;
    QString caption;
    bool centreCells = false;
};
// Shows exactly these columns first, in this order, with centred titles;
// every other column of the grid is hidden (titles centred too).
void ArrangeColumns(widgets::DBGrid* grid, const std::vector<TColumnSpec>& columns);

} // namespace zantoro::windows
