#pragma once

#include <string>

namespace zantoro::os {

// Opens a file, a folder or a URL ("https:", "mailto:") with the desktop's
// default program. A text without a scheme is a local path. Returns whether
// the desktop accepted it. Needs a QGuiApplication.
bool ShellOpen(const std::string& target);

// Shows the file selected in the file manager (org.freedesktop.FileManager1
// ShowItems over the session bus); without that service opens the folder
// that contains the file.
bool ShowInFileManager(const std::string& filePath, const std::string& service = "org.freedesktop.FileManager1");

} // namespace zantoro::os
