/*
 * Gives the windows one way to reach the desktop, the save dialog and the error box. Opening and
 * file selection first look for an installed handler and fall back to the real desktop or
 * QFileDialog when none is set. The handlers are process-wide state without a lock, so they must
 * not be swapped while another thread uses them.
 */
#include "windows/WindowSeams.h"

#include "platform/core/Exception.h"
#include "platform/widgets/FileDialogFit.h"
#include "platform/widgets/MessageBox.h"
#include "windows/DesktopOpen.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace zantoro::windows {

namespace {

// The static lives inside the function, so it is constructed at first use, whatever the
// initialisation order of other files. An empty handler means the real desktop.
ShellHandler& Shell()
{
    static ShellHandler handler;
    return handler;
}

SaveDialogHandler& SaveDialog()
{
    static SaveDialogHandler handler;
    return handler;
}

} // namespace

QString AppTitle()
{
    const QString title = QApplication::applicationName();
    return title.isEmpty() ? QStringLiteral("Zantoro") : title;
}

bool OpenWithShell(const std::string& target)
{
    if (Shell())
        return Shell()(target, false);
    return DesktopOpen(target);
}

bool ShowInFileManager(const std::string& path)
{
    if (Shell())
        return Shell()(path, true);
    return DesktopShowInFileManager(path);
}

QString CannotOpenText(const QString& what, const std::string& path)
{
    return QStringLiteral("无法打开") + what +
           QStringLiteral("：系统中可能没有可以打开它的程序，或桌面拒绝了打开。\r\n"
                          "可以复制下面的路径，用其他程序打开：\r\n\r\n") +
           QString::fromStdString(path);
}

std::optional<std::string> AskSaveFileName(const SaveDialogRequest& request)
{
    if (SaveDialog())
        return SaveDialog()(request);
    QFileDialog dialog(request.parent, request.caption, request.directory, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.selectFile(request.fileName);
    widgets::FitFileDialog(dialog);
    // An accepted dialog without a selected file counts as cancelled, which also keeps first() off
    // an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdString();
}

void RunHandler(QWidget* window, const std::function<void()>& handler)
{
    // Exceptions not derived from std::exception still pass through to the caller.
    try {
        handler();
    } catch (const std::exception& e) {
        widgets::ShowErrorBox(window, AppTitle(), QString::fromStdString(ErrorMessage(e)));
    }
}

ShellHandler SetShellHandler(ShellHandler handler)
{
    // The moved-from slot has an unspecified value until the next line assigns it.
    ShellHandler previous = std::move(Shell());
    Shell() = std::move(handler);
    return previous;
}

SaveDialogHandler SetSaveDialogHandler(SaveDialogHandler handler)
{
    SaveDialogHandler previous = std::move(SaveDialog());
    SaveDialog() = std::move(handler);
    return previous;
}

} // namespace zantoro::windows
