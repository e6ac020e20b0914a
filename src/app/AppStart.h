#pragma once

namespace zantoro {

// Registers the built-in word processor and spreadsheet under their
// application ProgIDs; once per process, further calls do nothing.
void RegisterOfficeApplications();

// The program after its QApplication exists: takes the data folder's
// single-copy lock, creates and starts the main window and runs the event
// loop until the window closes. When another copy already runs on the data
// folder, it asks that copy to bring its window forward, says so in a box and
// returns without opening anything in the folder. Returns the exit code.
int RunProgram();

} // namespace zantoro
