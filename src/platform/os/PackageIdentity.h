#pragma once

#include <string>

namespace zantoro::os {

// The running program's own path (/proc/self/exe), empty when unknown.
std::string ExecutablePath();
// Its folder with a trailing '/'.
std::string ExecutableDir();

// True when the path lies under /usr/ or /opt/ (installed system-wide).
bool IsSystemInstallPath(const std::string& executablePath);

// True when the program has a package identity: running in Flatpak
// ($FLATPAK_ID or /.flatpak-info), Snap ($SNAP) or an AppImage ($APPIMAGE),
// or installed system-wide. Read afresh on every call.
bool HasPackageIdentity();

// $XDG_DATA_HOME, or ~/.local/share when unset, empty or relative; no
// trailing '/'.
std::string UserDataHome();
// $XDG_CONFIG_HOME, or ~/.config likewise; no trailing '/'.
std::string UserConfigHome();

// The program's per-user config folder, UserConfigHome() +
// "/MorvaneTech/LumetraDoc", no trailing '/'.
std::string AppConfigDir();

} // namespace zantoro::os
