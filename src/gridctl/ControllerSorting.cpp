/*
 * Turns clicks on column titles, and the sort buttons of the popup, into a sort order on the
 * dataset. GridMouseDown records the modifiers, the button and the part of the title that was hit;
 * GridTitleClick runs afterwards and uses that record to choose between filter popup, sorting and
 * nothing. SortColumn flips the column's order and updates the property list, then
 * ApplySortToDataset hands the list's sort strings to the dataset and to the hooks. In SortOrder,
 * 2 stands for ascending and 0 for descending.
 */
#include "gridctl/ColumnProperty.h"
#include "gridctl/DBGridController.h"
#include "gridctl/FormLookup.h"
#include "gridctl/SearchEditors.h"
#include "gridctl/TDBGrid.h"
#include "platform/db/MemDataset.h"
#include "platform/db/QueryDataset.h"

#include <QPalette>

#include <algorithm>
#include <cctype>

namespace zantoro {
namespace {

// Sizes are compared first because std::equal reads as many characters from b as a has. The casts
// matter because tolower is undefined for negative char values.
bool SameNoCase(const std::string& a, const char* b)
{
    const std::string bs(b);
    return a.size() == bs.size() && std::equal(a.begin(), a.end(), bs.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// The range test depends on the declaration order of db::FieldType: a type placed between ftString
// and ftBytes becomes sortable without being named here. Types outside that range have to be
// listed.
bool IsSortableType(db::FieldType t)
{
    using namespace db;
    if (t >= ftString && t <= ftBytes)
        return true;
    switch (t) {
    case ftAutoInc:
    case ftFixedChar:
    case ftWideString:
    case ftLargeint:
    case ftGuid:
    case ftTimeStamp:
    case ftFMTBcd:
    case ftFixedWideChar:
        return true;
    default:
        return false;
    }
}

// Left and top edges count as inside, right and bottom edges do not, so adjoining zones never
// share a pixel.
bool Inside(const QRect& r, int x, int y)
{
    return r.left() <= x && x < r.left() + r.width() && r.top() <= y && y < r.top() + r.height();
}

} // namespace

// The list exists only while a grid is built up, so null can mean either no list or no such
// column.
TdxColumnProperty* TdxCustomDBGridController::FindProperty(const std::string& fieldName) const
{
    return properties_ ? properties_->Find(fieldName) : nullptr;
}

TdxColumnProperty* TdxCustomDBGridController::FindPropertyBySortIndex(int index) const
{
    return properties_ ? properties_->FindBySortIndex(index) : nullptr;
}

// Creates the property on first use and otherwise just refreshes it. The stored title rectangle is
// what GetTitleZone tests clicks against, so it has to follow the title when columns move or
// change width.
TdxColumnProperty* TdxCustomDBGridController::UpdateColumnProperty(widgets::GridColumn& column, const QRect& rect)
{
    if (!properties_)
        return nullptr;
    TdxColumnProperty* p = properties_->Find(column.FieldName());
    if (!p)
        p = &properties_->Add(std::make_unique<TdxColumnProperty>(*properties_, column.FieldName(), rect));
    p->TitleRect = rect;
    if (TdxColumnSearchEditor* box = p->FilterBox(); box && grid_) {
        QPalette pal = box->palette();
        pal.setColor(QPalette::Base, grid_->palette().color(QPalette::Base));
        box->setPalette(pal);
    }
    return p;
}

// Returns 0 for a point outside the known zones. A hit also stores the title's rectangle in
// popupAnchorRect_, which later places the filter popup, so the call has a side effect.
int TdxCustomDBGridController::GetTitleZone(int x, int y)
{
    if (!active_ || !grid_)
        return 0;
    const int ci = grid_->ColumnAt(x);
    if (ci < 0 || ci >= grid_->ColumnCount() || grid_->RowAt(y) >= 0)
        return 0;
    TdxColumnProperty* p = FindProperty(grid_->Columns(ci).FieldName());
    if (!p)
        return 0;
    const QRect r = p->TitleRect;
    const int g = GlyphSize();
    const int h = grid_->DefaultRowHeight();
    const int right = r.left() + r.width();
    int zone = 0;
    auto test = [&](int left, int top, int rgt, int bottom, int z) {
        if (Inside(QRect(left, top, rgt - left, bottom - top), x, y)) {
            zone = z;
            popupAnchorRect_ = r;
        }
    };
    // For a title at left 100, top 0 and width 80, with glyph size 16 and row height 20, zone 1
    // covers x 164 to 179 and zone 2 covers x 100 to 163, both at y 0 to 19. Zone 4 lies below
    // them, at x 100 to 115 and y 20 to 39.
    test(right - g, r.top(), right, r.top() + h, 1);
    test(r.left(), r.top(), std::max(0, right - g), r.top() + h, 2);
    test(r.left(), r.top() + h, r.left() + g, r.top() + 2 * h, 4);
    return zone;
}

void TdxCustomDBGridController::GridMouseDown(widgets::DBGrid& grid, Qt::MouseButton button,
                                              Qt::KeyboardModifiers shift, int x, int y)
{
    if (shadow_.OnMouseDown)
        shadow_.OnMouseDown(grid, button, shift, x, y);
    if (!active_)
        return;
    // The shift state of a press: modifier keys plus the pressed button.
    mouseShift_ = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    mouseButton_ = button;
    titleZone_ = GetTitleZone(x, y);
}

void TdxCustomDBGridController::GridTitleClick(widgets::DBGrid& grid, widgets::GridColumn& column)
{
    if (shadow_.OnTitleClick)
        shadow_.OnTitleClick(grid, column);
    if (!active_)
        return;
    TdxColumnProperty* p = FindProperty(column.FieldName());
    // If the filter editor option is off, a click in zone 1 falls through to SortColumn, which
    // ignores it because the zone is not 2.
    if (p && titleZone_ == 1 && HasOption(options_, coShowColumnFilterEditor)) {
        ShowColumnValueFilter(&column);
        return;
    }
    if (p && titleZone_ == 4)
        return;
    if (!HasOption(options_, coLockColumnSorting))
        SortColumn(&column, false, 1);
}

// With force, the caller's mode decides the direction; without it, a click has to have landed in
// zone 2 and the order toggles. The before-sort hook runs ahead of the other checks, so it can be
// called with a null column.
void TdxCustomDBGridController::SortColumn(widgets::GridColumn* column, bool force, int mode)
{
    bool allow = true;
    if (OnBeforeSortColumn) {
        auto hook = OnBeforeSortColumn;
        hook(*this, column, allow);
    }
    if (!allow || !column || !active_)
        return;
    TdxColumnProperty* p = FindProperty(column->FieldName());
    if (!p)
        return;
    if (!force && titleZone_ != 2)
        return;
    db::Dataset* ds = DataSet();
    db::Field* f = ds ? ds->FindField(column->FieldName()) : nullptr;
    if (!f || !IsSortableType(f->DataType()))
        return;
    if (force) {
        // A forced sort poses as a Ctrl+left click. The order is preset to the opposite of what is
        // wanted, because the toggle below flips it: mode 2 presets 0 and ends at 2, while mode 0
        // presets 2 and ends at 0.
        mouseShift_ = Qt::ControlModifier;
        mouseButton_ = Qt::LeftButton;
        p->SortOrder = mode == 0 ? 2 : (mode == 2 ? 0 : 1);
    }
    p->SortOrder = p->SortOrder == 2 ? 0 : 2;
    const bool ctrlLeft = mouseShift_ == Qt::KeyboardModifiers(Qt::ControlModifier) && mouseButton_ == Qt::LeftButton;
    // The property list must be updated before the sort is applied, since ApplySortToDataset reads
    // its strings.
    properties_->SetSortColumn(*p, !ctrlLeft);
    ApplySortToDataset(column);
}

void TdxCustomDBGridController::ApplySortToDataset(widgets::GridColumn* column)
{
    if (!active_)
        return;
    db::Dataset* ds = DataSet();
    TdxColumnPropertyList& list = *properties_;
    if (UseDatasetSorting && ds) {
        const std::string cls = ds->ClassName();
        if (SameNoCase(cls, "TZQuery") || SameNoCase(cls, "TZTable")) {
            if (auto* q = dynamic_cast<db::QueryDataset*>(ds))
                q->SetSortedFields(list.SQLOrderBy);
        } else if (SameNoCase(cls, "TMSQuery") || SameNoCase(cls, "TMSTable") || SameNoCase(cls, "TSQLQuery") ||
                   SameNoCase(cls, "TBufDataset")) {
            // No dataset of these kinds exists in this program's dataset
            // layer, so none has the properties these branches would set.
        } else if (auto* mem = dynamic_cast<db::MemDataset*>(ds); mem && column) {
            // An index field list cannot say descending.
            if (TdxColumnProperty* p = FindProperty(column->FieldName()))
                p->SortOrder = 2;
            mem->SetIndexFieldNames(list.IndexFieldNames);
        }
    }
    // The hook is copied before the call, so it may replace or clear OnSortColumn while it runs.
    // It is skipped when the list has no index name, whereas the after-sort hook runs regardless.
    if (OnSortColumn && !list.IndexName.empty()) {
        auto hook = OnSortColumn;
        hook(*this, column, list.IndexFieldNames, list.AscFieldNames, list.DescFieldNames, list.IndexName,
             list.SQLOrderBy);
    }
    RefreshData();
    // The cursor moves after the refresh. If both options were set, the first row would win.
    if (ds && ds->Active()) {
        if (HasOption(options_, coFirstRowAfterSort))
            ds->First();
        else if (HasOption(options_, coLastRowAfterSort))
            ds->Last();
    }
    if (OnAfterSortColumn) {
        auto hook = OnAfterSortColumn;
        hook(*this, column, list.IndexFieldNames, list.AscFieldNames, list.DescFieldNames, list.IndexName,
             list.SQLOrderBy);
    }
}

// Sorting is complete before the popup closes, so rejecting it undoes nothing; it merely ends the
// dialog without accepting a filter.
void TdxCustomDBGridController::SortAscendingClick(TdxFormLookup& popup)
{
    if (grid_)
        SortColumn(grid_->ColumnByFieldName(popup.FieldName), true, 2);
    popup.reject();
}

void TdxCustomDBGridController::SortDescendingClick(TdxFormLookup& popup)
{
    if (grid_)
        SortColumn(grid_->ColumnByFieldName(popup.FieldName), true, 0);
    popup.reject();
}

} // namespace zantoro
