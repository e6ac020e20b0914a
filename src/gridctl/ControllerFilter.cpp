/*
 * Filters the rows of a controller's grid. FilterRecord judges one record against the column
 * conditions and the search box, and ApplyFilter makes the dataset run its test over the records
 * again. ShowColumnValueFilter fills a popup list through ReloadValueList, stores the accepted
 * check marks in the column property and starts searchTimer_ instead of filtering on the spot.
 * UpdateFilterEditors and HideColumnFilterEditors show and hide the filter boxes in the column
 * titles and share hotFilterBox_, the box last shown under the mouse.
 */
#include "gridctl/ColumnProperty.h"
#include "gridctl/DBGridController.h"
#include "gridctl/FormLookup.h"
#include "gridctl/SearchEditors.h"
#include "gridctl/TDBGrid.h"
#include "platform/db/Dataset.h"
#include "platform/widgets/WidestText.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>

#include <algorithm>

namespace zantoro {
namespace {

// Restores the grid's options and the cursor, and balances the dataset's
// DisableControls, however the re-filtering ends.
class FilterScope {
public:
    // The options are saved on construction, so the scope must exist before ApplyFilter takes
    // dgAlwaysShowEditor away; otherwise the reduced set would be restored.
    FilterScope(widgets::DBGrid& grid, db::Dataset& ds) : grid_(grid), ds_(ds), options_(grid.Options())
    {
        ds_.DisableControls();
        QApplication::setOverrideCursor(Qt::WaitCursor);
    }
    ~FilterScope()
    {
        EnableControls();
        grid_.SetOptions(options_);
        QApplication::restoreOverrideCursor();
    }
    // May be called early and again by the destructor: disabled_ is cleared before the call, so
    // the dataset is enabled once per scope even if that call throws.
    void EnableControls()
    {
        if (disabled_) {
            disabled_ = false;
            ds_.EnableControls();
        }
    }
    FilterScope(const FilterScope&) = delete;
    FilterScope& operator=(const FilterScope&) = delete;

private:
    widgets::DBGrid& grid_;
    db::Dataset& ds_;
    widgets::GridOptions options_;
    bool disabled_ = true;
};

// The needle must already be lower case, because only the haystack is converted here.
bool ContainsLower(const QString& haystack, const QString& lowerNeedle)
{
    return haystack.toLower().contains(lowerNeedle);
}

} // namespace

// Column conditions are joined by AND, while the search box needs just one visible field. With
// "an" as a column's filter text and "ber" in the search box, a record passes if that column
// contains "an" and at least one visible field contains "ber".
bool TdxCustomDBGridController::FilterRecord()
{
    if (!active_ || !properties_)
        return false;
    const TdxColumnPropertyList& list = *properties_;
    // When both flags are false the columns are not looked at, so the flags have to match the
    // filter texts and value sets before records are tested.
    if (list.AnyFilterText || list.AnyValueFilter) {
        for (int i = 0; i < list.Count(); ++i) {
            const TdxColumnProperty& p = list.Item(i);
            const QString t = p.FilterText().toLower();
            if (t.isEmpty() && p.ValueFilter.isEmpty())
                continue;
            db::Field* f = p.Field();
            // A column without a field counts as empty text, so a filter text on it rejects the
            // record.
            const QString c = f ? GetCellText(*f) : QString();
            if (!t.isEmpty() && !ContainsLower(c, t))
                return false;
            // A checked cell text that contains t also puts t into the
            // joined filter text, so membership is the whole value test.
            if (!p.ValueFilter.isEmpty() && !p.CheckedSet.contains(c))
                return false;
        }
    }
    if (list.SearchActive && searchBox_) {
        const QString s = searchBox_->text().toLower();
        db::Dataset* ds = DataSet();
        bool found = false;
        for (int i = 0; ds && i < ds->FieldCount() && !found; ++i) {
            db::Field& f = ds->Fields(i);
            if (f.Visible && ContainsLower(GetCellText(f), s))
                found = true;
        }
        if (!found)
            return false;
    }
    filterPassed_ = true;
    return true;
}

void TdxCustomDBGridController::ApplyFilter()
{
    if (!active_)
        return;
    db::Dataset* ds = DataSet();
    if (!ds)
        return;
    const int recNo = ds->RecNo();
    FilterScope scope(*grid_, *ds);
    properties_->UpdateFilterState();
    grid_->SetOptions(grid_->Options() & ~widgets::dgAlwaysShowEditor);
    // Lets pending paints and timers run before the long part, but holds back clicks and keys that
    // could start another action halfway through.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    // Switching the filter off and on makes the dataset test every record
    // again; from the first filter on the dataset stays filtered.
    ds->SetFiltered(false);
    ds->SetFiltered(true);
    GotoRecNo(recNo);
    // The controls come back before RefreshData and the First or Last move, so these act on an
    // enabled dataset. The options and cursor stay as they are until the scope ends, after the
    // hook.
    scope.EnableControls();
    RefreshData();
    if (ds->Active()) {
        if (HasOption(options_, coFirstRowAfterFilter))
            ds->First();
        else if (HasOption(options_, coLastRowAfterFilter))
            ds->Last();
    }
    if (OnAfterFilterGrid) {
        // Calling a copy keeps the function alive if the handler replaces or clears
        // OnAfterFilterGrid while it runs.
        auto hook = OnAfterFilterGrid;
        hook(*this);
    }
    if (hintTimer_) {
        if (DrawNoDataHint())
            hintTimer_->start();
        else
            hintTimer_->stop();
    }
}

void TdxCustomDBGridController::ReloadValueList(TdxColumnProperty& property, TdxFormLookup& popup)
{
    TdxValueListModel& list = property.ValueList()->Values();
    list.Clear();
    db::Field* f = property.Field();
    db::Dataset* ds = f ? &f->DataSet() : nullptr;
    if (!ds || !ds->Active())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Read through the view by position: the values of the records shown
    // now, without moving the cursor or running the window's scroll handlers.
    QStringList values;
    const int n = ds->RecordCount();
    values.reserve(n);
    const int fi = f->Index();
    const bool memo = db::IsMemoType(f->DataType());
    for (int pos = 0; pos < n; ++pos) {
        values << (memo ? ds->CellAt(pos, fi).toString() : QString::fromStdString(ds->DisplayTextAt(pos, fi)));
    }
    // Case-sensitive distinct values: the value filter compares exactly, so
    // "Tom" and "tom" are two values.
    std::sort(values.begin(), values.end(), [](const QString& a, const QString& b) {
        // Case is ignored first and breaks ties second, which puts equal strings side by side as
        // std::unique needs. The values tom, Tom, anna, Tom sort to anna, Tom, Tom, tom and end as
        // anna, Tom, tom.
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    values.erase(std::unique(values.begin(), values.end()), values.end());
    const QFontMetrics fm(grid_->font());
    const int margin = 2 * ControlSpacing + 30;
    // The width must be measured before SetItems, which receives the strings by move.
    popup.resize(widgets::WidestAdvance(fm, values, popup.width() - margin) + margin, popup.height());
    list.SetItems(std::move(values));
    QApplication::restoreOverrideCursor();
}

void TdxCustomDBGridController::ShowColumnValueFilter(widgets::GridColumn* column)
{
    if (!active_ || !column)
        return;
    TdxColumnProperty* p = FindProperty(column->FieldName());
    std::unique_ptr<TdxFormLookup> popup = CreatePopupForm(column, TdxFormLookup::ValueFilterMode);
    if (!p || !popup)
        return;
    TdxValueListModel& list = p->ValueList()->Values();
    // A list with check marks is kept: the view may already be narrowed to the checked values, and
    // reloading from it would lose the others. If only "Tom" is filtered in, a reload would offer
    // nothing but "Tom".
    if (!list.AnyChecked())
        ReloadValueList(*p, *popup);
    const QSet<QString> checked(p->CheckedValues.begin(), p->CheckedValues.end());
    for (int i = 0; i < list.Count(); ++i) {
        if (checked.contains(list.Text(i)))
            list.SetChecked(i, true);
    }
    popup->SelectAllButton()->setEnabled(list.Count() <= columnSelectAllLimit_);
    popup->ClearSelectionButton()->setEnabled(true);
    // ReloadValueList may have widened the popup to fit a long value, so the width is capped
    // afterwards.
    popup->resize(std::min(popup->width(), 400), popup->height());
    if (popup->Execute() == QDialog::Accepted) {
        p->CheckedValues = list.CheckedTexts();
        if (searchTimer_)
            searchTimer_->start();
    }
}

// Changes only the marks in the list; CheckedValues follows when the popup is accepted.
void TdxCustomDBGridController::ClearSelectionClick(TdxFormLookup& popup)
{
    if (TdxValueList* list = popup.ValueList())
        list->Values().SetAllChecked(false);
}

void TdxCustomDBGridController::SelectAllClick(TdxFormLookup& popup)
{
    if (TdxValueList* list = popup.ValueList())
        list->Values().SetAllChecked(true);
}

void TdxCustomDBGridController::UpdateFilterEditors(int x, int y)
{
    if (!active_ || !grid_ || !properties_ || !HasOption(options_, coShowColumnFilter))
        return;
    const int under = grid_->ColumnAt(x);
    const bool resizing = QApplication::mouseButtons() & Qt::LeftButton;
    for (int i = 0; i < properties_->Count(); ++i) {
        TdxColumnProperty& p = properties_->Item(i);
        TdxColumnSearchEditor* box = p.FilterBox();
        widgets::GridColumn* col = p.Column();
        if (!box || !col)
            continue;
        const QRect r = p.TitleRect;
        const int rRight = r.left() + r.width();
        // Both side edges count as inside, so neighbouring titles can share a pixel: with left 100
        // and width 80, x from 100 to 180 matches. Comparing the column under the mouse then picks
        // one of the two.
        const bool onCell = r.left() <= x && x <= rRight && under == col->Index() && r.left() > 5 && box->x() >= 0;
        const bool inRow = r.top() < y && y < r.top() + r.height();
        if (grid_->Options() & widgets::dgHeaderHotTracking)
            grid_->SetOptions(grid_->Options() & ~widgets::dgHeaderHotTracking);
        // isHidden() reads the box's own flag, so a box on an invisible parent is not mistaken for
        // a hidden one. While the left button is down no box appears, but one the mouse has left
        // is still hidden.
        if (box->isHidden() && onCell && inRow) {
            if (!resizing) {
                box->setVisible(true);
                box->raise();
                hotFilterBox_ = box;
                if (HasOption(options_, coAutoFocusColumnFilter))
                    box->setFocus();
            }
        } else if (!box->isHidden() && inRow && !onCell) {
            box->setVisible(false);
            if (hotFilterBox_ == box)
                hotFilterBox_ = nullptr;
        }
    }
}

// Without force, the focused box and the hot one stay visible, so typing is not interrupted. With
// force the hot pointer is cleared first and every visible box goes.
void TdxCustomDBGridController::HideColumnFilterEditors(bool force)
{
    if (!active_ || !properties_)
        return;
    if (force)
        hotFilterBox_ = nullptr;
    for (int i = 0; i < properties_->Count(); ++i) {
        TdxColumnSearchEditor* box = properties_->Item(i).FilterBox();
        if (box && !box->isHidden() && (force || (!box->hasFocus() && box != hotFilterBox_)))
            box->setVisible(false);
    }
}

} // namespace zantoro
