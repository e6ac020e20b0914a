#include "windows/WindowSeams.h"

#include "platform/core/Exception.h"
#include "platform/widgets/MessageBox.h"
#include "windows/DesktopOpen.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>

namespace zantoro::windows {

namespace {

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

std::optional<std::string> AskSaveFileName(const SaveDialogRequest& request)
{
    if (SaveDialog())
        return SaveDialog()(request);
    QFileDialog dialog(request.parent, request.caption, request.directory, request.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setDefaultSuffix(request.defaultSuffix);
    dialog.selectFile(request.fileName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return QDir::toNativeSeparators(dialog.selectedFiles().first()).toStdString();
}

void RunHandler(QWidget* window, const std::function<void()>& handler)
{
    try {
        handler();
    } catch (const std::exception& e) {
        widgets::ShowErrorBox(window, AppTitle(), QString::fromStdString(e.what()));
    }
}

ShellHandler SetShellHandler(ShellHandler handler)
{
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
