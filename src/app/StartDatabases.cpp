#include "app/StartDatabases.h"

#include "app/Dialogs.h"
#include "platform/core/FailureAdvice.h"
#include "store/SQLiteManager.h"

namespace zantoro {

std::unique_ptr<TSQLiteManager> OpenStartDatabase(QWidget* parent, const std::string& path, const QString& caption,
                                                  bool& quit)
{
    quit = false;
    for (;;) {
        auto db = std::make_unique<TSQLiteManager>(path);
        if (db->IsInitialized())
            return db;
        const QString text = QString::fromStdString(db->GetLastError());
        // Only a file held by another program can come good without a
        // restart; a window without its databases is of no use, so the
        // user may also end the program here.
        if (db->GetLastFailureKind() != FailureKind::FileInUse) {
            ui::ShowMessage(parent, ui::BoxKind::Error, caption, text);
            return db;
        }
        if (!ui::Confirm(parent, ui::BoxKind::Error, caption,
                         text + QStringLiteral("\r\n\r\n关闭占用它的程序后点击“重试”；点击“退出”关闭 Zantoro。"),
                         QStringLiteral("重试"), QStringLiteral("退出"))) {
            quit = true;
            return db;
        }
        db.reset();
    }
}

} // namespace zantoro
