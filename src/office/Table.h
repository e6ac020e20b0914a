#pragma once

#include "platform/automation/Variant.h"

#include <string>
#include <vector>

namespace zantoro {

// Indexed from 0, used from 1: sized rows + 1 by cols + 1, row 0 and
// column 0 stay empty.
using TBoolean2D = std::vector<std::vector<bool>>;
using TInteger2D = std::vector<std::vector<std::int32_t>>;
using TString2D = std::vector<std::vector<std::string>>;

// Reads the cell texts of one table as a rectangular grid of the counts the
// word processor reports. A position covered by a merged cell reads the text
// of the cell that covers it (its master). The whole table's text is fetched
// in one call and split at the cell marks; single cells are asked only where
// the grid has holes or where tables nested in cells add marks of their own
// (a nested table's text belongs to its outer cell). The table must not
// change while the reader lives.
class TTable {
public:
    explicit TTable(automation::Variant tableObj);
    virtual ~TTable();
    TTable(const TTable&) = delete;
    TTable& operator=(const TTable&) = delete;

    int GetRowCount();
    int GetColCount();
    // The cleaned text of a grid position.
    std::string GetCellValue(int row, int col) { return GetCellValueCommon(row, col); }

    // Steps of the reader, open for inspection.
    void PreloadValues();
    void SplitCellTexts(const std::string& text, int rows, int cols);
    static int CountCellMarks(const std::string& text);
    static bool HasVisibleText(const std::string& text);
    void InitMergeCache(bool fastMode, bool storeText, int expectedMissing);
    bool IsHorizontallyCovered(int row, int col) const;
    void FindParentCell(int row, int col, int& pRow, int& pCol) const;
    void FillCoveredTexts();
    std::string GetMergedCellValue(int row, int col);
    void SetCachedText(int row, int col, const std::string& text);
    void ClearMergeCache();
    void ClearTextCache() { TextCache.clear(); }

    bool IsMergeReady() const { return MergeReady; }
    bool IsMasterAt(int row, int col) const { return InMap(row, col) && IsMaster[row][col]; }
    int ColSpanAt(int row, int col) const { return InMap(row, col) ? ColSpan[row][col] : 0; }
    int RowSpanAt(int row, int col) const { return InMap(row, col) ? RowSpan[row][col] : 0; }
    int WordColAt(int row, int col) const { return InMap(row, col) ? WordCol[row][col] : 0; }
    const std::vector<double>& GetColWidths() const { return ColWidths; }
    bool HasTextCache() const { return !TextCache.empty(); }

private:
    std::string GetCellValueCommon(int row, int col);
    bool InTextCache(int row, int col) const;
    bool InMap(int row, int col) const;
    void SizeMap(int rows, int cols);
    void BuildFastMap(int rows, int cols, int expectedMissing);
    bool BuildWidthMap(int rows, int cols, bool storeText);
    void ComputeRowSpans(int rows, int cols);
    // For each column of a row, the nearest master at or left of it (0: none).
    std::vector<std::int32_t> NearestMasters(int row) const;
    int FindBaseRow(int rows, int cols);
    // Whether the word processor lists tables inside this table's cells.
    bool HasNestedTables();
    // Every position's text from its own cell, for a table without holes
    // whose whole text cannot be split.
    void ReadEachCell(int rows, int cols);
    [[noreturn]] void ThrowOutOfRange(const char* who, int row, int col);

    automation::Variant TableObj;
    int CachedRowCount = -1;
    int CachedColCount = -1;
    bool MergeReady = false;
    std::vector<double> ColWidths;
    TBoolean2D IsMaster;
    TInteger2D ColSpan;
    TInteger2D RowSpan;
    TInteger2D WordCol;
    bool PreloadEnabled = true;
    TString2D TextCache;
};

} // namespace zantoro
