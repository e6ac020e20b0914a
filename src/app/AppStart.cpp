/*
 * Registers both built-in office applications through std::call_once, so concurrent callers wait
 * until the one registration has finished.
 */
#include "app/AppStart.h"

#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/wordproc/WordProcessor.h"

#include <mutex>

namespace zantoro {

void RegisterOfficeApplications()
{
    static std::once_flag once;
    std::call_once(once, [] {
        wordproc::RegisterWordProcessor();
        spreadsheet::RegisterSpreadsheet();
    });
}

} // namespace zantoro
