#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace zantoro {

class TDocCheckState;

// The result workbook's path: the document's folder, "校对结果", the file
// name without its last extension, the local time as yyyymmddhhnnss and
// ".xlsx".
std::string ResultWorkbookPath(const std::string& docPath, const std::tm& localTime);

// Writes the document's result workbook beside it: the findings kept from
// earlier runs first, then this run's findings in task order. Findings not
// stored yet (those of chapters that were not judged "checked") are stored
// before the spreadsheet is started, so no failure of the spreadsheet loses
// them. Returns the path written, after recording it on the document and
// adding it to resultFiles; nothing when the workbook could not be saved.
// Errors of the spreadsheet application other than saving pass through.
std::optional<std::string> WriteResultWorkbook(TDocCheckState& state, const std::string& docPath,
                                               std::vector<std::string>& resultFiles);

} // namespace zantoro
