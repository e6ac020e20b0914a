#pragma once

#include <string>

namespace zantoro {

// True when the program runs packaged (Flatpak, Snap, AppImage) or installed
// system-wide; its data then lives in the user's data folder.
bool IsPackagedApp();

// The data folder, always with a trailing '/': packaged, $XDG_DATA_HOME
// (default ~/.local/share) + "/MorvaneTech/LumetraDoc/"; otherwise the
// program's own folder. Computed afresh on every call; nothing is created.
std::string GetAppDataDir();

// Creates the data folder and its "config" and "log" sub-folders with all
// missing parents. Failures are silent: they show up when the databases are
// opened.
void EnsureDataDirs();

class TFileTool {
public:
    TFileTool() = delete;
    // True for an existing file (a symbolic link counts when its target is a
    // file); folders, empty names and unreachable paths give false.
    static bool FileExists(const std::string& fileName);
};

} // namespace zantoro
