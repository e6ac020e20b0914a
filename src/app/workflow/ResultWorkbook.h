#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zantoro {

class TDocCheckState;

// The result workbook's path: the document's folder, "校对结果", the file
// name without its last extension, the local time as yyyymmddhhnnss, "_" +
// counter when counter is above 0, and ".xlsx". A long file name is cut so
// the workbook's name fits the file system (ResultWorkbookFileName).
std::string ResultWorkbookPath(const std::string& docPath, const std::tm& localTime, int counter = 0);

// The first name of ResultWorkbookPath, then the same with "_2", "_3", ...
// before ".xlsx", that taken() refuses; a workbook never replaces another
// (two documents of one stem, or two runs, within one second).
std::string FreeResultWorkbookPath(const std::string& docPath, const std::tm& localTime,
                                   const std::function<bool(const std::string&)>& taken);

// Writes the document's result workbook beside it: the findings kept from
// earlier runs first, then this run's findings in task order. Findings not
// stored yet (those of chapters that were not judged "checked") are stored
// before the spreadsheet is started, so no failure of the spreadsheet loses
// them. Returns the path written, after recording it on the document and
// adding it to resultFiles; nothing when the workbook could not be saved.
// completesRecord: the check is complete once its workbook is saved; the
// record is then "completed" together with its workbook's path, before the
// workbook takes its name, so no kill leaves a workbook the record does not
// know of. Errors of the spreadsheet application other than saving pass
// through.
std::optional<std::string> WriteResultWorkbook(TDocCheckState& state, const std::string& docPath,
                                               std::vector<std::string>& resultFiles, bool completesRecord = false);

} // namespace zantoro
