#include "app/Dialogs.h"
#include "app/MainForm.h"
#include "app/ProgressGrids.h"
#include "platform/core/Exception.h"
#include "platform/os/PackageIdentity.h"
#include "store/AIConnectionDB.h"
#include "store/CheckRecords.h"
#include "store/FileTool.h"
#include "store/NotificationStore.h"
#include "store/SQLiteManager.h"
#include "windows/WindowSeams.h"
#include "windows/fmAbout.h"
#include "windows/fmNotification.h"
#include "windows/fmRecommend.h"
#include "windows/fmWeChat.h"
#include "windows/frmConnectionManager.h"
#include "windows/frmRecordMgr.h"

#include <QLabel>

#include <memory>

namespace zantoro {

namespace {

// Shows a modal window and frees it when it closes, also when showing it
// raises; the error then goes on to the caller's handler.
template <typename Window> void ShowModalAndFree(QWidget* owner)
{
    // The pointer may own a window that also has a Qt parent: a deleted child leaves its parent's
    // list, so it is not deleted twice.
    const std::unique_ptr<Window> window = std::make_unique<Window>(owner);
    window->exec();
}

} // namespace

void TForm1::mnuFileExitClick()
{
    // Closing goes through the window's close event, which can still refuse it.
    close();
}

void TForm1::btnManageConnectionClick()
{
    if (!ConnManager) {
        ui::ShowMessage(this, ui::BoxKind::Error, ui::AppTitle(),
                        QStringLiteral("连接管理器未初始化，请确保sqlite3.dll存在。"));
        return;
    }
    const std::string previousId = SelectedConnectionId();
    try {
        const auto window = std::make_unique<TfrmConnectionManager>(this);
        window->SetManager(ConnManager.get());
        window->HelpFile = os::ExecutableDir() + "help/api_key_help.html";
        window->exec();
    } catch (const std::exception& e) {
        ui::ShowMessage(this, ui::BoxKind::Error, ui::AppTitle(),
                        QStringLiteral("打开连接管理器时出错：") + QString::fromStdString(ErrorMessage(e)));
    }
    // The store may have changed in the window: the choices follow it.
    ReloadConnections(previousId);
}

void TForm1::mnuConnectionManagerClick()
{
    btnManageConnectionClick();
}

void TForm1::mnuRecordViewClick()
{
    if (!CheckDB || !CheckDB->IsInitialized()) {
        ui::ShowMessage(this, ui::BoxKind::Error, ui::AppTitle(), QStringLiteral("数据库未初始化，无法查看检查记录。"));
        return;
    }
    ShowModalAndFree<TfrmRecordMgr>(this);
    // Records deleted there are no longer shown in the progress grids.
    if (Grids) {
        // The callback's result tells whether the record can still be read; the values it fills in
        // are discarded.
        Grids->DropDeletedRecords([](std::int64_t docId) {
            std::string name, path, status, startedAt;
            int total = 0, checked = 0, issues = 0;
            return GetDocRecordInfo(docId, name, path, status, total, checked, issues, startedAt);
        });
    }
}

void TForm1::mnuHelpUsageClick()
{
    const std::string path = os::ExecutableDir() + "help/帮助手册.html";
    if (TFileTool::FileExists(path)) {
        if (!windows::OpenWithShell(path))
            ui::ShowMessage(this, ui::BoxKind::Warning, ui::AppTitle(),
                            windows::CannotOpenText(QStringLiteral("帮助文档"), path));
        return;
    }
    ui::ShowMessage(this, ui::BoxKind::Information, ui::AppTitle(), QStringLiteral("帮助文档暂未创建，请联系开发者。"));
}

void TForm1::mnuHelpWeChatClick()
{
    ShowModalAndFree<TfmWeChat>(nullptr);
}

void TForm1::mnuHelpRecommendClick()
{
    ShowModalAndFree<TfmRecommend>(nullptr);
}

void TForm1::mnuHelpNotificationsClick()
{
    ShowNotifications();
}

void TForm1::mnuHelpAboutClick()
{
    ShowModalAndFree<TfmAbout>(nullptr);
}

void TForm1::lblNotificationClick()
{
    ShowNotifications();
}

void TForm1::ShowNotifications()
{
    ShowModalAndFree<TfmNotification>(nullptr);
    // Reading notifications in the window changes the unread count.
    UpdateNotificationLabel();
}

void TForm1::UpdateNotificationLabel()
{
    const int n = CountUnreadNotifications();
    // Three unread give "● 新品推荐(3)", while none gives an empty text that blanks the label.
    lblNotification->setText(n >= 1 ? QStringLiteral("● 新品推荐(%1)").arg(n) : QString());
}

} // namespace zantoro
