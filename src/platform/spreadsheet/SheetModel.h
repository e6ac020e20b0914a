#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zantoro::spreadsheet {

inline constexpr int kMaxRows = 1048576;
inline constexpr int kMaxColumns = 16384;
inline constexpr double kDefaultColumnWidth = 8.43;
inline constexpr double kMaxColumnWidth = 255.0;
// Auto-fit never makes a column wider than this, so one long cell does not
// push the rest of the sheet out of sight.
inline constexpr double kAutoFitWidthCap = 80.0;
// The longest text a cell holds, in characters.
inline constexpr std::size_t kMaxCellTextLength = 32767;

// A block of cells, 1-based and inclusive on both ends.
struct CellRect {
    int firstRow = 1;
    int firstColumn = 1;
    int lastRow = 1;
    int lastColumn = 1;

    int RowCount() const { return lastRow - firstRow + 1; }
    int ColumnCount() const { return lastColumn - firstColumn + 1; }
    std::int64_t Area() const { return std::int64_t{RowCount()} * ColumnCount(); }
    // Entire columns: formatting goes to the columns themselves.
    bool IsWholeColumns() const { return firstRow == 1 && lastRow == kMaxRows; }
    bool operator==(const CellRect&) const = default;
};

// Cell formatting. An empty number format is the general format.
struct Style {
    bool bold = false;
    bool wrap = false;
    std::string numberFormat;
    bool operator==(const Style&) const = default;
};

using StyleId = std::uint16_t; // 0 is the default style

enum class CellKind : std::uint8_t {
    Absent, // never touched: takes its column's style
    Blank,  // touched (formatted or cleared) but without a value
    Text,
    Number,  // value kept as its shortest round-trip text
    Boolean, // value "1" or "0"
};

struct Cell {
    std::string value;
    StyleId style = 0;
    CellKind kind = CellKind::Absent;
};

struct ColumnInfo {
    double width = -1; // below 0: the default width
    StyleId style = 0;
};

struct PaneState {
    int splitRow = 0;
    int splitColumn = 0;
    bool frozen = false;
};

// One worksheet's content, kept sparse: rows that hold no cell cost nothing,
// and a row costs one small vector of cells up to its last touched column.
class SheetModel {
public:
    using Row = std::vector<Cell>;

    explicit SheetModel(std::string name);

    const std::string& Name() const { return name_; }
    void SetName(std::string name) { name_ = std::move(name); }

    // Values. An empty text clears the value (the cell stays touched).
    void SetText(int row, int column, std::string text);
    void SetNumber(int row, int column, double value);
    void SetBoolean(int row, int column, bool value);
    void ClearValue(int row, int column);
    const Cell* FindCell(int row, int column) const;

    // Formatting. ApplyStyle changes every cell of rect through change; for
    // whole columns it changes the columns' style, which cells never touched
    // take as theirs.
    const Style& StyleOf(StyleId id) const { return styles_[id]; }
    StyleId EffectiveStyle(int row, int column) const;
    void ApplyStyle(const CellRect& rect, const std::function<void(Style&)>& change);
    // The distinct styles in effect anywhere in rect.
    std::vector<StyleId> StylesIn(const CellRect& rect) const;
    const std::vector<Style>& Styles() const { return styles_; }

    // Columns.
    double ColumnWidth(int column) const;
    void SetColumnWidth(int firstColumn, int lastColumn, double width);
    StyleId ColumnStyle(int column) const;
    // Sets each column of rect to the width of its widest line among the
    // cells of rect's rows (wide characters count double), one unit of
    // padding added and capped at kAutoFitWidthCap. A column without text
    // there keeps its width.
    void AutoFitColumns(const CellRect& rect);
    const std::map<int, ColumnInfo>& Columns() const { return columns_; }

    // The smallest block that holds every touched cell; A1 on an empty sheet.
    CellRect UsedRange() const;
    const std::map<int, Row>& Rows() const { return rows_; }

    std::optional<CellRect> autoFilter;
    PaneState panes;

private:
    Cell& Touch(int row, int column);
    StyleId Intern(const Style& style);

    std::string name_;
    std::map<int, Row> rows_;
    std::map<int, ColumnInfo> columns_;
    std::vector<Style> styles_;
    bool hasCells_ = false;
    CellRect bounds_;
};

} // namespace zantoro::spreadsheet
