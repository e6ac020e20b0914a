/*
 * Stretches grid columns to fill the grid, using one cache object per grid held in a static list.
 * AutoFitGridColumns finds or creates the cache, lets Build measure natural widths when they are
 * stale, and then has Apply compute and set the final ones through FitColumnWidths. Widths are
 * stored by column position, so they count only while the column order is the one measured. The
 * cache also hooks the dataset's AfterOpen, which marks the widths stale without fitting anything
 * itself. It must unhook before it dies, since the hook points back at it.
 */
#include "gridctl/GridWidthCache.h"

#include "platform/widgets/DBGrid.h"

#include <QApplication>
#include <QFontMetrics>
#include <QStyle>

#include <algorithm>
#include <cctype>

namespace zantoro {
namespace {

std::vector<std::unique_ptr<TGridWidthCache>>& Caches()
{
    static std::vector<std::unique_ptr<TGridWidthCache>> caches;
    return caches;
}

bool SameAsciiNoCase(const std::string& a, const std::string& b)
{
    // The casts matter: std::tolower is undefined for negative char values, which bytes above 127
    // can be.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

int ScrollBarAllowance(const widgets::DBGrid& grid)
{
    const int w = grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
    // A 17-pixel scroll bar reserves 21 pixels; a reported width of 0 or less reserves 24.
    return w <= 0 ? 24 : w + 4;
}

std::vector<int> FitColumnWidths(const std::vector<int>& natural, const std::vector<int>& current,
                                 const std::vector<bool>& visible, const std::vector<bool>& fixed, int available)
{
    const size_t n = natural.size();
    std::vector<int> out = current;
    // Starting from the current widths is what lets hidden columns keep theirs, as the loops below
    // skip them.
    out.resize(n);
    long long total = 0;
    long long fixedSum = 0;
    long long stretchSum = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!visible[i])
            continue;
        total += natural[i];
        (fixed[i] ? fixedSum : stretchSum) += natural[i];
    }
    if (total == 0)
        return out;
    // Equality counts as full too. The whole natural vector is returned, so hidden columns get
    // their natural widths here as well.
    if (total >= available)
        return natural;
    int last = -1;
    long long used = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!visible[i])
            continue;
        if (fixed[i]) {
            out[i] = natural[i];
            continue;
        }
        // With 401 available, a fixed column of 100 and others of 70 and 80, the stretch sum is
        // 150 and 301 is shared out: 70 * 301 / 150 gives 140 and 80 * 301 / 150 gives 160. The
        // zero test avoids dividing by zero when the stretchable columns have no natural width.
        const long long w =
            stretchSum <= 0 ? natural[i] : static_cast<long long>(natural[i]) * (available - fixedSum) / stretchSum;
        out[i] = static_cast<int>(w);
        last = static_cast<int>(i);
        used += out[i];
    }
    // Gives the last stretched column what truncation left over: in the example above 401 + 160 -
    // 100 - 300 = 161, and 100 + 140 + 161 fills 401. When all visible columns are fixed, last
    // stays -1 and the spare room stays empty.
    if (last >= 0)
        out[static_cast<size_t>(last)] = static_cast<int>(available + out[static_cast<size_t>(last)] - fixedSum - used);
    return out;
}

TGridWidthCache::TGridWidthCache(widgets::DBGrid* grid) : grid_(grid)
{
    if (grid)
        connect(grid, &QObject::destroyed, this, [this] { GridGone(); });
}

TGridWidthCache::~TGridWidthCache()
{
    if (hooked_)
        Unhook();
}

std::vector<std::string> TGridWidthCache::ColumnOrder() const
{
    std::vector<std::string> order;
    if (grid_) {
        for (int i = 0; i < grid_->ColumnCount(); ++i)
            order.push_back(grid_->Columns(i).FieldName());
    }
    return order;
}

bool TGridWidthCache::IsValid() const
{
    // The widths are kept by column position: columns that were moved since
    // (a window arranging its columns after the first fitting) need them
    // measured again, as a changed column count does.
    return valid_ && grid_ && grid_->ColumnCount() == columnCount_ && ColumnOrder() == order_;
}

void TGridWidthCache::Build()
{
    if (!grid_ || grid_->ColumnCount() == 0)
        return;
    widgets::DBGrid& grid = *grid_;
    db::Dataset* ds = grid.DataSet();
    // Without an open dataset there is nothing to fit to, so the columns are measured from their
    // present widths and titles alone.
    if (ds && ds->Active())
        grid.AutoAdjustColumns();
    const QFontMetrics fm(grid.font());
    widths_.assign(static_cast<size_t>(grid.ColumnCount()), 0);
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        widgets::GridColumn& c = grid.Columns(i);
        // The title sets a lower limit: a caption 60 pixels wide raises a column of 80 to 100 and
        // leaves one of 120 as it is.
        const int w = fm.horizontalAdvance(c.Title().Caption()) + 40;
        if (c.Width() < w)
            c.SetWidth(w);
        widths_[static_cast<size_t>(i)] = c.Width();
    }
    columnCount_ = grid.ColumnCount();
    order_ = ColumnOrder();
    valid_ = true;
    // Tried again at each Build until it succeeds, because a grid may get its dataset after the
    // first fitting.
    if (!hooked_)
        Hook();
}

bool TGridWidthCache::IsFixedColumn(const std::string& fieldName) const
{
    return std::any_of(fixed_.begin(), fixed_.end(),
                       [&](const std::string& f) { return SameAsciiNoCase(f, fieldName); });
}

void TGridWidthCache::SetFixedColumns(const std::vector<std::string>& names)
{
    fixed_ = names;
}

void TGridWidthCache::Apply()
{
    // Checks that the stored widths still match the columns by count and order, but not valid_:
    // widths marked stale can still be applied until Build replaces them.
    if (!grid_ || widths_.empty() || static_cast<int>(widths_.size()) != grid_->ColumnCount() ||
        ColumnOrder() != order_)
        return;
    widgets::DBGrid& grid = *grid_;
    const int client = grid.ClientWidth();
    int available = client - ScrollBarAllowance(grid);
    // In a very narrow grid the reserve is dropped: a client width of 15 less 21 would be -6, so
    // 15 is used.
    if (available < 0)
        available = client;
    const size_t n = widths_.size();
    std::vector<int> current(n);
    std::vector<bool> visible(n);
    std::vector<bool> fixed(n);
    for (size_t i = 0; i < n; ++i) {
        widgets::GridColumn& c = grid.Columns(static_cast<int>(i));
        current[i] = c.Width();
        visible[i] = c.Visible();
        fixed[i] = IsFixedColumn(c.FieldName());
    }
    const std::vector<int> fitted = FitColumnWidths(widths_, current, visible, fixed, available);
    for (size_t i = 0; i < n; ++i) {
        widgets::GridColumn& c = grid.Columns(static_cast<int>(i));
        if (c.Width() != fitted[i])
            c.SetWidth(fitted[i]);
    }
}

void TGridWidthCache::SetMinWidth(const std::string& fieldName, int minWidth)
{
    if (!grid_)
        return;
    for (int i = 0; i < grid_->ColumnCount(); ++i) {
        // Names are compared exactly here, whereas IsFixedColumn ignores letter case.
        if (grid_->Columns(i).FieldName() != fieldName)
            continue;
        if (i < static_cast<int>(widths_.size()) && widths_[static_cast<size_t>(i)] < minWidth) {
            // The minimum is written over the natural width, so it lasts until Build measures
            // again. A larger natural width is kept.
            widths_[static_cast<size_t>(i)] = minWidth;
            Apply();
        }
        return;
    }
}

void TGridWidthCache::Hook()
{
    if (hooked_ || !grid_ || !grid_->DataSource() || !grid_->DataSet())
        return;
    db::Dataset* ds = grid_->DataSet();
    hookedSource_ = std::make_unique<db::DataSource>(ds);
    previousAfterOpen_ = ds->AfterOpen;
    ds->AfterOpen = [this](db::Dataset& d) { DataSetAfterOpen(d); };
    hooked_ = true;
}

void TGridWidthCache::DataSetAfterOpen(db::Dataset& ds)
{
    valid_ = false;
    if (previousAfterOpen_) {
        // Calls a copy, because the earlier handler might lead to Unhook, which clears the stored
        // one while it runs.
        auto previous = previousAfterOpen_;
        previous(ds);
    }
}

void TGridWidthCache::Unhook()
{
    if (!hooked_)
        return;
    // Putting the earlier handler back also removes the lambda that captures this cache. A dataset
    // that is already gone needs neither.
    if (hookedSource_ && hookedSource_->DataSet())
        hookedSource_->DataSet()->AfterOpen = std::move(previousAfterOpen_);
    previousAfterOpen_ = nullptr;
    hookedSource_.reset();
    hooked_ = false;
}

void TGridWidthCache::GridGone()
{
    if (hooked_)
        Unhook();
    grid_ = nullptr;
    auto& caches = Caches();
    // A cache outside the list belongs to whoever made it and is not deleted here.
    auto it = std::find_if(caches.begin(), caches.end(), [this](const auto& c) { return c.get() == this; });
    if (it != caches.end()) {
        // Leaves the list and frees itself once the notification is over.
        (void)it->release();
        caches.erase(it);
        deleteLater();
    }
}

TGridWidthCache* FindGridWidthCache(widgets::DBGrid* grid)
{
    if (!grid)
        return nullptr;
    for (const auto& c : Caches()) {
        if (c->Grid() == grid)
            return c.get();
    }
    return nullptr;
}

TGridWidthCache* GetGridWidthCache(widgets::DBGrid* grid)
{
    if (!grid)
        return nullptr;
    if (TGridWidthCache* c = FindGridWidthCache(grid))
        return c;
    Caches().push_back(std::make_unique<TGridWidthCache>(grid));
    return Caches().back().get();
}

void AutoFitGridColumns(widgets::DBGrid* grid)
{
    if (!grid || grid->ColumnCount() == 0)
        return;
    TGridWidthCache* cache = GetGridWidthCache(grid);
    if (!cache->IsValid())
        cache->Build();
    // Runs even when nothing was measured, since the grid's own width may have changed.
    cache->Apply();
}

void SetGridFixedColumns(widgets::DBGrid* grid, const std::vector<std::string>& fieldNames)
{
    if (!grid)
        return;
    TGridWidthCache* cache = GetGridWidthCache(grid);
    cache->SetFixedColumns(fieldNames);
    // On a new cache this does nothing, as no widths are measured yet; the names wait for the
    // first AutoFitGridColumns.
    cache->Apply();
}

void SetGridColumnMinWidth(widgets::DBGrid* grid, const std::string& fieldName, int minWidth)
{
    // Looks up without creating, so a minimum set before the grid has a cache is ignored.
    if (TGridWidthCache* cache = FindGridWidthCache(grid))
        cache->SetMinWidth(fieldName, minWidth);
}

void FreeGridWidthCaches()
{
    auto& caches = Caches();
    // Reset one by one because clear() does not promise an order of destruction.
    for (auto& c : caches)
        c.reset();
    caches.clear();
}

} // namespace zantoro
