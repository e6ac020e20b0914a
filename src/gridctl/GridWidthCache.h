#pragma once

#include "platform/db/DataSource.h"
#include "platform/widgets/DBGrid.h"

#include <QMetaObject>
#include <QPointer>

#include <string>
#include <vector>

namespace zantoro::gridctl {

// Fits a grid's columns to the grid's width. Keeps the natural width of
// every column, measured once after the data is loaded, and the columns that
// keep their natural width; fitting stretches the other visible columns so
// that together they fill the available width, or falls back to the natural
// widths (and a horizontal scroll) when those need more room.
// One cache per grid, kept in a process-wide list; a cache goes away with
// its grid. Reopening the grid's dataset marks the widths for measuring
// again (the dataset's AfterOpen handler is chained, not replaced).
class TGridWidthCache {
public:
    explicit TGridWidthCache(widgets::DBGrid* grid);
    ~TGridWidthCache();
    TGridWidthCache(const TGridWidthCache&) = delete;
    TGridWidthCache& operator=(const TGridWidthCache&) = delete;

    widgets::DBGrid* Grid() const { return grid_; }
    bool IsValid() const;
    bool Hooked() const { return hooked_; }
    const std::vector<int>& NaturalWidths() const { return widths_; }
    std::vector<std::string>& FixedColumns() { return fixedColumns_; }

    void Build();
    void Apply();
    void SetMinWidth(const std::string& fieldName, int minWidth);
    // Field names compare ignoring ASCII case.
    bool IsFixedColumn(const std::string& fieldName) const;

    void Hook();
    void Unhook();

private:
    void DataSetAfterOpen(db::Dataset& dataset);
    void GridDestroyed();

    QPointer<widgets::DBGrid> grid_;
    QMetaObject::Connection gridGone_;
    db::Dataset* dataset_ = nullptr;
    db::DataSource watch_; // tells when the hooked dataset goes away
    db::Dataset::NotifyEvent previousAfterOpen_;
    bool valid_ = false;
    bool hooked_ = false;
    std::vector<int> widths_;
    int columnCount_ = -1;
    std::vector<std::string> fixedColumns_;
};

// The arithmetic of Apply: new widths for every column (hidden ones keep
// theirs, given in current), or the natural widths when they need at least
// the available width. The last stretched column takes the rounding
// remainder so the visible columns fill available exactly.
std::vector<int> FitColumnWidths(const std::vector<int>& natural, const std::vector<int>& current,
                                 const std::vector<bool>& visible, const std::vector<bool>& fixed, int available);

// Room kept for a vertical scroll bar: the style's scroll-bar width + 4, or
// 24 when the style reports none.
int ScrollBarAllowance(const widgets::DBGrid& grid);

// Nothing for null or a grid without columns; builds the grid's cache when
// needed, then applies it.
void AutoFitGridColumns(widgets::DBGrid* grid);
// Replaces the grid's fixed columns (creating its cache) and applies.
void SetGridFixedColumns(widgets::DBGrid* grid, const std::vector<std::string>& fieldNames);
// Only when the grid has a cache: raises the natural width of the column
// whose field name is exactly fieldName to minWidth, and applies.
void SetGridColumnMinWidth(widgets::DBGrid* grid, const std::string& fieldName, int minWidth);
TGridWidthCache* GetGridWidthCache(widgets::DBGrid* grid);
TGridWidthCache* FindGridWidthCache(const widgets::DBGrid* grid);
// Program end: frees every cache, first to last.
void FreeGridWidthCaches();

} // namespace zantoro::gridctl
