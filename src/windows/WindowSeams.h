#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <string>

class QWidget;

namespace zantoro::windows {

// The application's title, the caption of the windows' plain boxes.
QString AppTitle();

// Opens a file, folder or link with the desktop's default program; false
// when the desktop refused it.
bool OpenWithShell(const std::string& target);
// Shows a file selected in the file manager; false when that failed.
bool ShowInFileManager(const std::string& path);
// The text of the box that says the desktop did not open something: what
// (a "帮助文档", a "文件所在目录"), why that may be, and the path on a line of
// its own, to copy and open another way.
QString CannotOpenText(const QString& what, const std::string& path);

// What a save dialog is asked for.
struct SaveDialogRequest {
    QWidget* parent = nullptr;
    QString caption;
    QString directory;
    QString fileName;
    QString filter;
    QString defaultSuffix;
};
// The chosen file, or nothing when the user cancelled.
std::optional<std::string> AskSaveFileName(const SaveDialogRequest& request);

// Runs a window's event handler; an error it does not catch is shown in an
// error box with its message (the application-wide error box), and the
// window stays open.
void RunHandler(QWidget* window, const std::function<void()>& handler);

// Seams for tests: while a handler is set it answers instead of the desktop.
// Each setter returns the previous handler.
using ShellHandler = std::function<bool(const std::string& target, bool selectInFileManager)>;
ShellHandler SetShellHandler(ShellHandler handler);
using SaveDialogHandler = std::function<std::optional<std::string>(const SaveDialogRequest&)>;
SaveDialogHandler SetSaveDialogHandler(SaveDialogHandler handler);

} // namespace zantoro::windows
