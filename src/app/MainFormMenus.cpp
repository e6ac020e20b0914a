#include "app/Dialogs.h"
#include "app/MainForm.h"
#include "platform/os/PackageIdentity.h"
#include "platform/os/ShellOpen.h"
#include "store/FileTool.h"
#include "store/SQLiteManager.h"

#include <QLabel>

namespace zantoro {

void TForm1::mnuFileExitClick()
{
    close();
}

void TForm1::mnuHelpUsageClick()
{
    const std::string path = os::ExecutableDir() + "help/帮助手册.html";
    if (TFileTool::FileExists(path)) {
        os::ShellOpen(path);
        return;
    }
    ui::ShowMessage(this, ui::BoxKind::Information, ui::AppTitle(), QStringLiteral("帮助文档暂未创建，请联系开发者。"));
}

void TForm1::UpdateNotificationLabel()
{
    const int n = CountUnreadNotifications();
    lblNotification->setText(n >= 1 ? QStringLiteral("● 新品推荐(%1)").arg(n) : QString());
}

} // namespace zantoro
