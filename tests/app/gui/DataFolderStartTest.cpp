#include "AppSandbox.h"
#include "app/MainForm.h"
#include "platform/db/DbConnection.h"
#include "platform/widgets/MessageBoxScript.h"
#include "store/SQLiteManager.h"
#include "support/support_ReadOnlyFolder.h"
#include "support/support_WaitUntil.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <sqlite3.h>

#include <filesystem>
#include <functional>

#include <gtest/gtest.h>

namespace zantoro {
namespace {

// Start-up once, so that the data folder holds both databases.
void StartOnce()
{
    widgets::MessageBoxScript boxes;
    TForm1 form;
    form.FormCreate();
    ASSERT_TRUE(boxes.Requests().empty());
}

bool ConnectionControlsEnabled(TForm1& form)
{
    return form.findChild<QComboBox*>(QStringLiteral("cmbConnection"))->isEnabled() &&
           form.findChild<QPushButton*>(QStringLiteral("btnManageConnection"))->isEnabled();
}

// A data folder the user cannot write: the box says which folder and what to
// do, in Chinese, with the technical text after it; the window shows no
// stray design caption.
TEST(DataFolderStartTest, AFolderThatCannotBeWrittenSaysWhereAndWhatToDo)
{
    for (const bool withFiles : {true, false}) {
        SCOPED_TRACE(withFiles ? "databases there" : "empty folder");
        test::AppSandbox sandbox;
        const std::string data = sandbox.DataDir();
        std::filesystem::create_directories(data + "config");
        std::filesystem::create_directories(data + "log");
        if (withFiles)
            StartOnce();
        test::ScopedReadOnlyFolder readOnly(data);
        widgets::MessageBoxScript boxes;
        TForm1 form;
        form.FormCreate();
        ASSERT_EQ(boxes.Requests().size(), 1u);
        const QString text = boxes.Requests()[0].text;
        EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("AI连接数据库初始化失败"));
        EXPECT_TRUE(
            text.startsWith(QStringLiteral("数据文件夹“") + QString::fromStdString(data) + QStringLiteral("”无法写入")))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("请为它加上写入权限"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("\r\n技术详情："))) << text.toStdString();
        EXPECT_FALSE(text.contains(QStringLiteral("SQLite驱动错误"))) << text.toStdString();
        EXPECT_FALSE(ConnectionControlsEnabled(form));
        EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblNotification"))->text(), QString());
    }
}

// Holds a database file the way another program can: an exclusive lock that
// no other connection gets past, until Release.
class ForeignLock {
public:
    explicit ForeignLock(const std::string& path)
    {
        sqlite3_open(path.c_str(), &db_);
        sqlite3_exec(db_, "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE;", nullptr, nullptr, nullptr);
    }
    ~ForeignLock() { Release(); }
    ForeignLock(const ForeignLock&) = delete;
    ForeignLock& operator=(const ForeignLock&) = delete;
    void Release()
    {
        if (!db_)
            return;
        sqlite3_exec(db_, "COMMIT;", nullptr, nullptr, nullptr);
        sqlite3_close(db_);
        db_ = nullptr;
    }

private:
    sqlite3* db_ = nullptr;
};

// Waits only briefly for a held file, as the tests need no patience.
class ShortBusyWait {
public:
    ShortBusyWait() : previous_(db::DbConnection::BusyTimeoutMs()) { db::DbConnection::SetBusyTimeoutMs(50); }
    ~ShortBusyWait() { db::DbConnection::SetBusyTimeoutMs(previous_); }
    ShortBusyWait(const ShortBusyWait&) = delete;
    ShortBusyWait& operator=(const ShortBusyWait&) = delete;

private:
    int previous_;
};

// A database another program keeps locked at start: the box says so and
// offers to try again or to quit. Trying again after the other program let
// go starts up fully; quitting closes the window.
TEST(DataFolderStartTest, ADatabaseHeldByAnotherProgramCanBeRetriedOrQuit)
{
    struct Case {
        const char* file;
        const char* caption;
    };
    for (const Case c : {Case{"ai_conn.data", "AI连接数据库初始化失败"}, Case{"lumetra.idx", "项目数据库初始化失败"}}) {
        SCOPED_TRACE(c.file);
        test::AppSandbox sandbox;
        StartOnce();
        const ShortBusyWait shortWait;
        const std::string path = sandbox.DataDir() + c.file;
        {
            ForeignLock other(path);
            std::vector<widgets::MessageBoxRequest> seen;
            const auto previous = widgets::SetMessageBoxHandler([&](const widgets::MessageBoxRequest& r) {
                seen.push_back(r);
                // The first time the other program still holds the file.
                if (seen.size() == 2)
                    other.Release();
                return static_cast<int>(r.buttons.indexOf(QStringLiteral("重试")));
            });
            TForm1 form;
            form.show();
            form.FormCreate();
            widgets::SetMessageBoxHandler(previous);
            ASSERT_EQ(seen.size(), 2u);
            for (const auto& box : seen) {
                EXPECT_EQ(box.caption, QString::fromUtf8(c.caption));
                EXPECT_EQ(box.buttons, (QStringList{QStringLiteral("重试"), QStringLiteral("退出")}));
                EXPECT_TRUE(box.text.startsWith(QStringLiteral("数据库文件“") + QString::fromStdString(path) +
                                                QStringLiteral("”正被另一个程序占用")))
                    << box.text.toStdString();
                EXPECT_TRUE(box.text.contains(QStringLiteral("重试"))) << box.text.toStdString();
                EXPECT_TRUE(box.text.contains(QStringLiteral("database is locked"))) << box.text.toStdString();
            }
            EXPECT_TRUE(ConnectionControlsEnabled(form));
            EXPECT_TRUE(GlobalDBReady());
            EXPECT_TRUE(form.isVisible());
        }
        {
            ForeignLock other(path);
            widgets::MessageBoxScript boxes;
            boxes.Answer(QStringLiteral("退出"));
            TForm1 form;
            form.show();
            form.FormCreate();
            ASSERT_EQ(boxes.Requests().size(), 1u);
            EXPECT_TRUE(test::WaitUntil([&] { return !form.isVisible(); })) << "quitting left the window open";
            EXPECT_FALSE(ConnectionControlsEnabled(form));
        }
    }
}

} // namespace
} // namespace zantoro
