#pragma once

#include "RecordingProxy.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/spreadsheet/Spreadsheet.h"

#include <memory>

namespace zantoro::test {

// The built-in spreadsheet registered as the WPS application behind a
// recording proxy, and no Excel: every call the wrappers make is in calls.
struct RecordedSpreadsheet {
    std::shared_ptr<RecordingProxy::Log> calls = std::make_shared<RecordingProxy::Log>();
    automation::ScopedRegistration wps{
        "KET.Application",
        [log = calls] { return std::make_shared<RecordingProxy>(spreadsheet::CreateSpreadsheetApplication(), log); }};
    automation::ScopedRegistration excel{"Excel.Application", nullptr};
};

} // namespace zantoro::test
