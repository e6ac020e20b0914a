#pragma once

#include <QString>
#include <Qt>

#include <string>
#include <utility>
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
// every other column of the grid is hidden (titles centred too). Hidden
// columns named in hiddenCaptions get those titles, so that a column chooser
// lists them by name instead of by field name.
void ArrangeColumns(widgets::DBGrid* grid, const std::vector<TColumnSpec>& columns,
                    const std::vector<std::pair<std::string, QString>>& hiddenCaptions = {});

} // namespace zantoro::windows
