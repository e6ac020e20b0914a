#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zantoro::test {

struct XlsxCell {
    std::string text; // shared or inline strings resolved
    std::string type; // the cell's t attribute ("s", "inlineStr", "str", "b", "" for a number)
    int style = 0;    // the cell's s attribute

    // A string cell, shared or inline.
    bool IsText() const { return type == "s" || type == "inlineStr" || type == "str"; }
};

struct XlsxColumn {
    int min = 0;
    int max = 0;
    double width = 0;
    int style = 0;
};

struct XlsxCellFormat {
    bool bold = false;
    bool wrap = false;
    int numFmtId = 0;
    std::string formatCode; // for custom number formats
};

struct XlsxPane {
    double xSplit = 0;
    double ySplit = 0;
    std::string topLeftCell;
    std::string state;
};

struct XlsxSheet {
    std::string name;
    std::map<std::string, XlsxCell> cells; // by reference, "A1"
    std::vector<XlsxColumn> columns;
    std::optional<XlsxPane> pane;
    std::string autoFilterRef;
    std::string dimension;

    const XlsxCell* Cell(const std::string& ref) const;
    // Width of a 1-based column, when the sheet sets one.
    std::optional<double> ColumnWidth(int column) const;
    std::optional<int> ColumnStyle(int column) const;
};

// Reads back what a test needs of an .xlsx file: sheet names, cells with
// their formats, column widths, panes and the auto filter. Raises
// std::runtime_error for a file that is not a readable workbook.
class XlsxFile {
public:
    explicit XlsxFile(const std::string& path);

    const std::vector<XlsxSheet>& Sheets() const { return sheets_; }
    XlsxCellFormat Format(int style) const;
    std::vector<std::string> EntryNames() const { return entries_; }

private:
    std::vector<XlsxSheet> sheets_;
    std::vector<XlsxCellFormat> formats_;
    std::vector<std::string> entries_;
};

// The width a file stores for a column shown as that many digits wide
// (digit width 7 pixels plus 5 pixels of padding, in 1/256 steps).
double StoredColumnWidth(double characters);

// "A1" for row 1, column 1.
std::string CellRef(int row, int column);

} // namespace zantoro::test
