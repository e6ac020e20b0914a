/*
 * Rebuilds a grid's columns from a list of specifications: places and titles the listed ones, then
 * hides the rest and names them for a chooser.
 */
#include "windows/GridSupport.h"

#include "platform/widgets/DBGrid.h"

#include <algorithm>

namespace zantoro::windows {

void ArrangeColumns(widgets::DBGrid* grid, const std::vector<TColumnSpec>& columns,
                    const std::vector<std::pair<std::string, QString>>& hiddenCaptions)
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
        // Positions are filled from left to right, so when column i is set, 0 to i-1 already hold
        // their final columns.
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
        // Listed columns are recognised by address, so the grid must keep its column objects in
        // place during this call.
        if (std::find(placed.begin(), placed.end(), &c) == placed.end())
            c.SetVisible(false);
    }
    for (const auto& [field, caption] : hiddenCaptions) {
        // The visibility test keeps a listed column's own caption if its field also appears in
        // hiddenCaptions.
        if (widgets::GridColumn* c = grid->ColumnByFieldName(field); c && !c->Visible())
            c->Title().SetCaption(caption);
    }
}

} // namespace zantoro::windows
