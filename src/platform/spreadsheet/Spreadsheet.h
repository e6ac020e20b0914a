#pragma once

#include "platform/automation/Object.h"

namespace zantoro::spreadsheet {

// The ProgID the built-in spreadsheet answers to.
inline constexpr const char* kSpreadsheetProgId = "KET.Application";

// A new, hidden spreadsheet application with no workbook open.
automation::ObjectPtr CreateSpreadsheetApplication();

// Registers the built-in spreadsheet under kSpreadsheetProgId; the program
// calls this once at start.
void RegisterSpreadsheet();

} // namespace zantoro::spreadsheet
