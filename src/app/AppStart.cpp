#include "app/AppStart.h"

#include "app/Dialogs.h"
#include "app/MainForm.h"
#include "app/SingleInstance.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/wordproc/WordProcessor.h"
#include "store/FileTool.h"
// The controller header needs the grid class complete.
#include "gridctl/TDBGrid.h"

#include "gridctl/GridSetup.h"

#include <QApplication>

#include <filesystem>
#include <mutex>
#include <system_error>

namespace zantoro {

namespace {

void BringForward(QWidget& window)
{
    window.show();
    window.setWindowState(window.windowState() & ~Qt::WindowMinimized);
    window.raise();
    window.activateWindow();
}

} // namespace

void RegisterOfficeApplications()
{
    static std::once_flag once;
    std::call_once(once, [] {
        wordproc::RegisterWordProcessor();
        spreadsheet::RegisterSpreadsheet();
    });
}

int RunProgram()
{
    const std::string dataDir = GetAppDataDir();
    // The lock file needs its folder; nothing else is made before the lock
    // is held.
    std::error_code ignored;
    std::filesystem::create_directories(dataDir, ignored);
    TSingleInstance instance(dataDir);
    if (!instance.IsFirst()) {
        instance.ActivateFirst();
        ui::ShowMessage(nullptr, ui::BoxKind::Information, ui::AppTitle(),
                        QStringLiteral("Zantoro 已在运行，同一数据文件夹只能运行一个 Zantoro。\r\n"
                                       "请使用已打开的 Zantoro 窗口。\r\n\r\n数据文件夹：") +
                            QString::fromStdString(dataDir));
        return 0;
    }
    int result = 0;
    {
        TForm1 form;
        instance.SetOnActivate([&form] { BringForward(form); });
        form.show();
        form.FormCreate();
        result = QApplication::exec();
        instance.SetOnActivate(nullptr);
    }
    // The width caches and the captions outlive every window's grids.
    FreeGridControllerGlobals();
    return result;
}

} // namespace zantoro
