#pragma once

#include "platform/spreadsheet/SheetModel.h"

#include <string>
#include <vector>

namespace zantoro::spreadsheet {

// Writes the sheets as an .xlsx workbook at path, replacing a file there.
// The file appears complete or not at all: it is written in a private folder
// beside the target and renamed into place, so a link at the target is
// replaced, never written through. Raises AutomationError when the folder does not
// exist or the file cannot be written.
void WriteXlsx(const std::vector<const SheetModel*>& sheets, std::size_t activeSheet, const std::string& path);

} // namespace zantoro::spreadsheet
