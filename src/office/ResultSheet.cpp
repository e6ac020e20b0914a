/*
 * Lays out the findings sheet in two steps, with the data rows appended between them, because
 * column fitting measures what the cells already hold.
 */
#include "office/ResultSheet.h"

#include "office/WorkSheet.h"

namespace zantoro {

const std::vector<std::string>& ResultSheetHeader()
{
    static const std::vector<std::string> header = {
        "章节编号", "章节名", "有问题的文本原文片段", "AI反馈的问题或修改建议", "问题类型", "章节路径"};
    return header;
}

void BeginResultSheet(TWorkSheet& sheet)
{
    sheet.SetName("校对结果");
    const auto& header = ResultSheetHeader();
    sheet.AppendRow(header);
    for (int c = 1; c <= static_cast<int>(header.size()); ++c)
        sheet.GetCell(1, c).Get("Font").Put("Bold", true);
}

void FinishResultSheet(TWorkSheet& sheet)
{
    sheet.AutoFitColumns();
    sheet.WrapUsedColumns();
    // Must follow the automatic fit, which would otherwise replace these two fixed widths.
    sheet.SetColumnWidth(3, 50);
    sheet.SetColumnWidth(4, 50);
    sheet.FreezePanes(1, 0);
    sheet.EnableAutoFilterOnUsed(1);
}

} // namespace zantoro
