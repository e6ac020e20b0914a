/*
 * Hooks the built-in spreadsheet into the automation class registry by giving it a factory that
 * builds a fresh AppObject.
 */
#include "platform/spreadsheet/Spreadsheet.h"

#include "platform/automation/ClassRegistry.h"
#include "platform/spreadsheet/AppObject.h"

namespace zantoro::spreadsheet {

automation::ObjectPtr CreateSpreadsheetApplication()
{
    return std::make_shared<AppObject>();
}

void RegisterSpreadsheet()
{
    automation::ClassRegistry::Register(kSpreadsheetProgId, CreateSpreadsheetApplication);
}

} // namespace zantoro::spreadsheet
