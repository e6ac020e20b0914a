#pragma once

#include <string>
#include <vector>

namespace zantoro {

class TWorkSheet;

// The findings sheet of a result workbook, shared by the check run and the
// record export so both files look alike: six columns under a bold header.
const std::vector<std::string>& ResultSheetHeader();

// Names the sheet "校对结果" and writes the bold header row.
void BeginResultSheet(TWorkSheet& sheet);

// Layout once the rows are in: fitted and wrapped columns, the two text
// columns 50 wide, the header row frozen and filtered.
void FinishResultSheet(TWorkSheet& sheet);

} // namespace zantoro
