#pragma once

#include <string>

namespace zantoro::windows {

// Opens a file, a folder or a URL ("https:", "mailto:") with the desktop's
// default program. A text without a scheme is a local path. Returns whether
// the desktop accepted it. Needs a QGuiApplication; this is the one desktop
// call of the program, kept above the core libraries so that they never link
// Qt Gui.
bool DesktopOpen(const std::string& target);

// Shows the file selected in the file manager (org.freedesktop.FileManager1
// ShowItems over the session bus); without that service opens the folder
// that contains the file.
bool DesktopShowInFileManager(const std::string& filePath, const std::string& service = "org.freedesktop.FileManager1");

} // namespace zantoro::windows
