#include "windows/GridSupport.h"

#include "platform/widgets/DBGrid.h"

#include <algorithm>

#if defined(ZANTORO_HAVE_GRIDCTL) && __has_include("gridctl/GridWidthCache.h")
#include "gridctl/GridWidthCache.h"
#define ZANTORO_WIDTH_CACHE 1
#endif

namespace zantoro::windows {

void ArrangeColumns(widgets::DBGrid* grid, const std::vector<TColumnSpec>& columns)
{
    if (!grid)
        return;
    grid->ClearColumns();
    std::vector<widgets::GridColumn*> placed;
    for (std::size_t i = 0; i < columns.size(); ++i) {
        const TColumnSpec& spec = columns[i];
        widgets::GridColumn* c = grid->ColumnByFieldName(spec.field);
        if (!c)
            c = &grid->AddColumn(spec.field);
        c->SetIndex(static_cast<int>(i));
        c->Title().SetCaption(spec.caption);
        c->SetVisible(true);
        if (spec.centreCells)
            c->SetAlignment(Qt::AlignCenter);
        placed.push_back(c);
    }
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        widgets::GridColumn& c = grid->Columns(i);
        c.Title().SetAlignment(Qt::AlignCenter);
        if (std::find(placed.begin(), placed.end(), &c) == placed.end())
            c.SetVisible(false);
    }
}

void FitGridColumns(widgets::DBGrid* grid)
{
    if (!grid || grid->ColumnCount() == 0)
        return;
#ifdef ZANTORO_WIDTH_CACHE
    AutoFitGridColumns(grid);
#else
    grid->AutoAdjustColumns();
#endif
}

void FixGridColumns(widgets::DBGrid* grid, const std::vector<std::string>& fieldNames)
{
#ifdef ZANTORO_WIDTH_CACHE
    SetGridFixedColumns(grid, fieldNames);
#else
    (void)grid;
    (void)fieldNames;
#endif
}

void SetGridMinWidth(widgets::DBGrid* grid, const std::string& fieldName, int minWidth)
{
#ifdef ZANTORO_WIDTH_CACHE
    SetGridColumnMinWidth(grid, fieldName, minWidth);
#else
    if (!grid)
        return;
    if (widgets::GridColumn* c = grid->ColumnByFieldName(fieldName); c && c->Width() < minWidth)
        c->SetWidth(minWidth);
#endif
}

} // namespace zantoro::windows
