#pragma once

namespace zantoro {

// Registers the built-in word processor and spreadsheet under their
// application ProgIDs; once per process, further calls do nothing.
void RegisterOfficeApplications();

} // namespace zantoro
