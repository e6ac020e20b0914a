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

// Column fitting of the program's grids: the grid controller's width cache
// when that library is built in, else the grid's own fit to its contents.
void FitGridColumns(widgets::DBGrid* grid);
void FixGridColumns(widgets::DBGrid* grid, const std::vector<std::string>& fieldNames);
void SetGridMinWidth(widgets::DBGrid* grid, const std::string& fieldName, int minWidth);

} // namespace zantoro::windows
