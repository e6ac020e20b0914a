#pragma once

#include "platform/automation/Variant.h"

#include <string>
#include <vector>

namespace zantoro {

// One worksheet of the spreadsheet application: row writing and the
// formatting steps of a result sheet. Automation errors pass to the caller.
class TWorkSheet {
public:
    explicit TWorkSheet(automation::Variant sheet) : Sheet(std::move(sheet)) {}
    virtual ~TWorkSheet() = default;
    TWorkSheet(const TWorkSheet&) = delete;
    TWorkSheet& operator=(const TWorkSheet&) = delete;

    void SetName(const std::string& Name);
    // The cell object Cells(Row, Col), for the caller's own formatting.
    automation::Variant GetCell(int Row, int Col);

    // Writes each non-empty value as text into Row from StartCol on, one call
    // per cell; an empty value leaves its cell untouched.
    void WriteRow(int Row, int StartCol, const std::vector<std::string>& Values);
    // WriteRow(NextRow, 1, Values); NextRow then moves on by one, also when
    // every value was empty.
    void AppendRow(const std::vector<std::string>& Values);
    int GetNextRow() const { return NextRow; }

    int FirstUsedColumn();
    int LastUsedColumn();
    void AutoFitColumns();
    void WrapUsedColumns();
    void SetColumnWidth(int Col, int Width);
    void SetColumnFormat(int Col, const std::string& Format);
    // Freezes the panes above Row and left of Col; (1, 0) keeps the first row
    // in view.
    void FreezePanes(int Row, int Col);
    void EnableAutoFilterOnUsed(int HeaderRow);
    // Replaces any filter of the sheet by one on row HeaderRow from StartCol
    // to EndCol. Raises Exception for a row or column below 1 or
    // EndCol < StartCol, before any call on the sheet.
    void EnableAutoFilter(int HeaderRow, int StartCol, int EndCol);

    const automation::Variant& GetSheet() const { return Sheet; }

private:
    automation::Variant Sheet;
    int NextRow = 1;
};

} // namespace zantoro
