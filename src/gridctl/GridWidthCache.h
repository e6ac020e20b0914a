#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/Dataset.h"
#include "platform/widgets/DBGrid.h"

#include <QObject>
#include <QPointer>
#include <QStringList>

#include <memory>
#include <string>
#include <vector>

namespace zantoro {

namespace widgets {
class DBGrid;
}

// Room kept for a vertical scroll bar: the system's scroll-bar width + 4,
// or 24 when the system reports none.
int ScrollBarAllowance(const widgets::DBGrid& grid);

// The fitting rule on plain numbers, in column order. available is the
// width the visible columns are to fill; current holds the widths the
// columns have now (hidden ones keep theirs). When the natural widths of the
// visible columns need at least that room, every column gets its natural
// width; otherwise fixed columns keep theirs and the others are stretched in
// proportion (64-bit product, truncating division), the last of them taking
// the rounding remainder. Nothing visible: current is returned unchanged.
std::vector<int> FitColumnWidths(const std::vector<int>& natural, const std::vector<int>& current,
                                 const std::vector<bool>& visible, const std::vector<bool>& fixed, int available);

// Fits a grid's columns to the grid's width. The cache keeps the "natural"
// width of every column (measured once after the data is loaded) and the
// columns that keep their natural width; applying stretches the other
// visible columns in proportion so that together they fill the grid's client
// width less a vertical scroll bar, or gives every column its natural width
// when there is not enough room.
//
// The cache chains the dataset's AfterOpen so that a reopened dataset is
// measured again. It frees itself when its grid is destroyed.
class TGridWidthCache : public QObject {
    Q_OBJECT
public:
    explicit TGridWidthCache(widgets::DBGrid* grid);
    ~TGridWidthCache() override;

    widgets::DBGrid* Grid() const { return grid_; }
    bool IsValid() const;
    // The next AutoFitGridColumns measures the columns again (texts of rows
    // changed in place, without the dataset reopening).
    void Invalidate() { valid_ = false; }
    void Build();
    void Apply();
    void SetMinWidth(const std::string& fieldName, int minWidth);
    bool IsFixedColumn(const std::string& fieldName) const;
    void SetFixedColumns(const std::vector<std::string>& names);
    const std::vector<std::string>& FixedColumns() const { return fixed_; }
    const std::vector<int>& NaturalWidths() const { return widths_; }
    bool Hooked() const { return hooked_; }

    void Hook();
    void Unhook();

private:
    std::vector<std::string> ColumnOrder() const;
    void DataSetAfterOpen(db::Dataset& ds);
    void GridGone();

    QPointer<widgets::DBGrid> grid_;
    // Tells whether the hooked dataset still exists: a data source is left
    // empty when its dataset goes away.
    std::unique_ptr<db::DataSource> hookedSource_;
    db::Dataset::NotifyEvent previousAfterOpen_;
    bool valid_ = false;
    bool hooked_ = false;
    std::vector<int> widths_;
    int columnCount_ = -1;
    std::vector<std::string> order_; // field names of the columns when measured
    std::vector<std::string> fixed_;
};

// The program's width caches, at most one per grid.
void AutoFitGridColumns(widgets::DBGrid* grid);
void SetGridFixedColumns(widgets::DBGrid* grid, const std::vector<std::string>& fieldNames);
void SetGridColumnMinWidth(widgets::DBGrid* grid, const std::string& fieldName, int minWidth);
TGridWidthCache* GetGridWidthCache(widgets::DBGrid* grid);
TGridWidthCache* FindGridWidthCache(widgets::DBGrid* grid);
// Frees every cache, first to last (program end).
void FreeGridWidthCaches();

} // namespace zantoro
