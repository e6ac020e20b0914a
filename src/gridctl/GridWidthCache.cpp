#include "gridctl/GridWidthCache.h"

#include <QFontMetrics>
#include <QStyle>

#include <algorithm>
#include <cctype>
#include <memory>

namespace zantoro::gridctl {

namespace {

std::vector<std::unique_ptr<TGridWidthCache>>& Caches()
{
    static std::vector<std::unique_ptr<TGridWidthCache>> caches;
    return caches;
}

bool EqualsIgnoreAsciiCase(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

} // namespace

TGridWidthCache::TGridWidthCache(widgets::DBGrid* grid) : grid_(grid)
{
    if (grid)
        gridGone_ = QObject::connect(grid, &QObject::destroyed, [this]() { GridDestroyed(); });
    watch_.OnStateChange = [this](db::DataSource& s) {
        if (hooked_ && !s.DataSet()) {
            // The hooked dataset went away: nothing to give back.
            dataset_ = nullptr;
            previousAfterOpen_ = nullptr;
            hooked_ = false;
        }
    };
}

TGridWidthCache::~TGridWidthCache()
{
    QObject::disconnect(gridGone_);
    if (hooked_)
        Unhook();
}

bool TGridWidthCache::IsValid() const
{
    return valid_ && grid_ && grid_->ColumnCount() == columnCount_;
}

void TGridWidthCache::Build()
{
    if (!grid_ || grid_->ColumnCount() == 0)
        return;
    db::Dataset* ds = grid_->DataSet();
    if (ds && ds->Active())
        grid_->AutoAdjustColumns();
    const QFontMetrics fm(grid_->font());
    widths_.assign(static_cast<size_t>(grid_->ColumnCount()), 0);
    for (int i = 0; i < grid_->ColumnCount(); ++i) {
        widgets::GridColumn& c = grid_->Columns(i);
        const int w = fm.horizontalAdvance(c.Title().Caption()) + 40;
        if (c.Width() < w)
            c.SetWidth(w);
        widths_[static_cast<size_t>(i)] = c.Width();
    }
    columnCount_ = grid_->ColumnCount();
    valid_ = true;
    if (!hooked_)
        Hook();
}

std::vector<int> FitColumnWidths(const std::vector<int>& natural, const std::vector<int>& current,
                                 const std::vector<bool>& visible, const std::vector<bool>& fixed, int available)
{
    std::vector<int> out = current;
    long long total = 0, fixedSum = 0, stretchSum = 0;
    for (size_t i = 0; i < natural.size(); ++i) {
        if (!visible[i])
            continue;
        total += natural[i];
        (fixed[i] ? fixedSum : stretchSum) += natural[i];
    }
    if (total == 0)
        return out;
    if (total >= available)
        return natural;
    int last = -1;
    long long used = 0;
    for (size_t i = 0; i < natural.size(); ++i) {
        if (!visible[i])
            continue;
        if (fixed[i]) {
            out[i] = natural[i];
            continue;
        }
        out[i] = stretchSum <= 0
                     ? natural[i]
                     : static_cast<int>(static_cast<long long>(natural[i]) * (available - fixedSum) / stretchSum);
        out[i] = std::max(0, out[i]);
        last = static_cast<int>(i);
        used += out[i];
    }
    if (last >= 0)
        out[static_cast<size_t>(last)] =
            std::max(0, static_cast<int>(available + out[static_cast<size_t>(last)] - fixedSum - used));
    return out;
}

int ScrollBarAllowance(const widgets::DBGrid& grid)
{
    const int extent = grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
    return extent > 0 ? extent + 4 : 24;
}

void TGridWidthCache::Apply()
{
    if (!grid_ || widths_.empty() || static_cast<int>(widths_.size()) != grid_->ColumnCount())
        return;
    const int client = grid_->ClientWidth();
    int available = client - ScrollBarAllowance(*grid_);
    if (available < 0)
        available = client;
    const size_t n = widths_.size();
    std::vector<int> current(n);
    std::vector<bool> visible(n), fixed(n);
    for (size_t i = 0; i < n; ++i) {
        widgets::GridColumn& c = grid_->Columns(static_cast<int>(i));
        current[i] = c.Width();
        visible[i] = c.Visible();
        fixed[i] = IsFixedColumn(c.FieldName());
    }
    const std::vector<int> fitted = FitColumnWidths(widths_, current, visible, fixed, available);
    for (size_t i = 0; i < n; ++i) {
        if (fitted[i] != current[i])
            grid_->Columns(static_cast<int>(i)).SetWidth(fitted[i]);
    }
}

bool TGridWidthCache::IsFixedColumn(const std::string& fieldName) const
{
    return std::any_of(fixedColumns_.begin(), fixedColumns_.end(),
                       [&](const std::string& f) { return EqualsIgnoreAsciiCase(f, fieldName); });
}

void TGridWidthCache::SetMinWidth(const std::string& fieldName, int minWidth)
{
    if (!grid_)
        return;
    for (int i = 0; i < grid_->ColumnCount(); ++i) {
        if (grid_->Columns(i).FieldName() != fieldName)
            continue;
        if (i < static_cast<int>(widths_.size()) && widths_[static_cast<size_t>(i)] < minWidth) {
            widths_[static_cast<size_t>(i)] = minWidth;
            Apply();
        }
        return;
    }
}

void TGridWidthCache::Hook()
{
    if (hooked_ || !grid_ || !grid_->DataSet())
        return;
    dataset_ = grid_->DataSet();
    previousAfterOpen_ = dataset_->AfterOpen;
    dataset_->AfterOpen = [this](db::Dataset& d) { DataSetAfterOpen(d); };
    watch_.SetDataSet(dataset_);
    hooked_ = true;
}

void TGridWidthCache::Unhook()
{
    if (!hooked_)
        return;
    if (dataset_)
        dataset_->AfterOpen = previousAfterOpen_;
    previousAfterOpen_ = nullptr;
    hooked_ = false; // before the watch lets go, so its notice is ignored
    watch_.SetDataSet(nullptr);
    dataset_ = nullptr;
}

void TGridWidthCache::DataSetAfterOpen(db::Dataset& dataset)
{
    valid_ = false;
    if (previousAfterOpen_) {
        db::Dataset::NotifyEvent previous = previousAfterOpen_;
        previous(dataset);
    }
}

void TGridWidthCache::GridDestroyed()
{
    if (hooked_)
        Unhook();
    grid_ = nullptr;
    auto& caches = Caches();
    auto it = std::find_if(caches.begin(), caches.end(), [this](const auto& c) { return c.get() == this; });
    if (it != caches.end()) {
        std::unique_ptr<TGridWidthCache> self = std::move(*it);
        caches.erase(it);
        // self goes out of scope here: the cache frees itself with its grid.
    }
}

TGridWidthCache* FindGridWidthCache(const widgets::DBGrid* grid)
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
    cache->Apply();
}

void SetGridFixedColumns(widgets::DBGrid* grid, const std::vector<std::string>& fieldNames)
{
    if (!grid)
        return;
    TGridWidthCache* cache = GetGridWidthCache(grid);
    cache->FixedColumns() = fieldNames;
    cache->Apply();
}

void SetGridColumnMinWidth(widgets::DBGrid* grid, const std::string& fieldName, int minWidth)
{
    if (TGridWidthCache* cache = FindGridWidthCache(grid))
        cache->SetMinWidth(fieldName, minWidth);
}

void FreeGridWidthCaches()
{
    auto& caches = Caches();
    while (!caches.empty()) {
        std::unique_ptr<TGridWidthCache> first = std::move(caches.front());
        caches.erase(caches.begin());
    }
}

} // namespace zantoro::gridctl
