/*
 * Drives one worksheet through late-bound automation calls, so member names are resolved at run
 * time and a failing call surfaces as an exception. Rows are written cell by cell, with the next
 * free row counted in the object, while formatting acts on columns, the used range or the window.
 * Steps based on the used range cover what it holds at that moment, so rows have to be written
 * first.
 */
#include "office/WorkSheet.h"

#include "platform/core/Exception.h"

#include <cstdio>

namespace zantoro {

void TWorkSheet::SetName(const std::string& Name)
{
    Sheet.Put("Name", Name);
}

automation::Variant TWorkSheet::GetCell(int Row, int Col)
{
    return Sheet.Get("Cells", {Row, Col});
}

void TWorkSheet::WriteRow(int Row, int StartCol, const std::vector<std::string>& Values)
{
    for (std::size_t i = 0; i < Values.size(); ++i) {
        if (Values[i].empty())
            continue;
        // The offset counts skipped values too: with StartCol 2 the third value lands in column 4
        // even if the second was empty.
        Sheet.Put("Cells", {Row, StartCol + static_cast<int>(i)}, Values[i]);
    }
}

void TWorkSheet::AppendRow(const std::vector<std::string>& Values)
{
    WriteRow(NextRow, 1, Values);
    // Not reached when a write throws, so the next append starts on the same row again.
    ++NextRow;
}

int TWorkSheet::FirstUsedColumn()
{
    return Sheet.Get("UsedRange").Get("Column").ToInt32();
}

int TWorkSheet::LastUsedColumn()
{
    const automation::Variant used = Sheet.Get("UsedRange");
    const int count = used.Get("Columns").Get("Count").ToInt32();
    // The used range need not start at column 1: starting at 3 with 4 columns, it ends at 3 + 4 -
    // 1 = 6.
    return used.Get("Column").ToInt32() + count - 1;
}

void TWorkSheet::AutoFitColumns()
{
    Sheet.Get("UsedRange").Get("Columns").Call("AutoFit");
}

void TWorkSheet::WrapUsedColumns()
{
    const automation::Variant columns = Sheet.Get("UsedRange").Get("Columns");
    const int count = columns.Get("Count").ToInt32();
    for (int k = 1; k <= count; ++k)
        columns.Get("Item", {k}).Put("WrapText", true);
}

void TWorkSheet::SetColumnWidth(int Col, int Width)
{
    Sheet.Get("Columns", {Col}).Put("ColumnWidth", Width);
}

void TWorkSheet::SetColumnFormat(int Col, const std::string& Format)
{
    Sheet.Get("Columns", {Col}).Put("NumberFormatLocal", Format);
}

void TWorkSheet::FreezePanes(int Row, int Col)
{
    // ActiveWindow shows the active sheet, so without this the panes of another sheet could be
    // frozen.
    Sheet.Call("Activate");
    const automation::Variant window = Sheet.Get("Application").Get("ActiveWindow");
    // An existing freeze is released before the split moves; setting it again below fixes the
    // panes at the new split.
    window.Put("FreezePanes", false);
    window.Put("SplitRow", Row);
    window.Put("SplitColumn", Col);
    window.Put("FreezePanes", true);
}

void TWorkSheet::EnableAutoFilterOnUsed(int HeaderRow)
{
    const int first = FirstUsedColumn();
    const int last = LastUsedColumn();
    EnableAutoFilter(HeaderRow, first, last);
}

void TWorkSheet::EnableAutoFilter(int HeaderRow, int StartCol, int EndCol)
{
    if (HeaderRow < 1 || StartCol < 1 || EndCol < StartCol) {
        char text[256];
        std::snprintf(text, sizeof text,
                      "EnableAutoFilter 参数非法：HeaderRow=%d, StartCol=%d, EndCol=%d（需行/列 >= 1 且 EndCol >= "
                      "StartCol）",
                      HeaderRow, StartCol, EndCol);
        throw Exception(text);
    }
    // AutoFilter without arguments toggles, so with a filter still on, the call below would remove
    // it instead of setting a new one.
    if (Sheet.Get("AutoFilterMode").ToBool())
        Sheet.Put("AutoFilterMode", false);
    const automation::Variant first = Sheet.Get("Cells", {HeaderRow, StartCol});
    const automation::Variant last = Sheet.Get("Cells", {HeaderRow, EndCol});
    Sheet.Get("Range", {first, last}).Call("AutoFilter");
}

} // namespace zantoro
