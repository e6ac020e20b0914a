#include "platform/db/DbError.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/support_ReadOnlyFolder.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <sqlite3.h>
#include <string>

namespace zantoro::db {
namespace {

// SQLite's results map to what a user can do about them; an I/O or open
// failure goes by the system error behind it.
TEST(DbErrorTest, SqliteResultsMapToWhatTheUserCanDo)
{
    struct Case {
        int code;
        int systemErrno;
        FailureKind kind;
    } cases[] = {
        {SQLITE_BUSY, 0, FailureKind::FileInUse},
        {SQLITE_BUSY_SNAPSHOT, 0, FailureKind::FileInUse},
        {SQLITE_LOCKED, 0, FailureKind::FileInUse},
        {SQLITE_FULL, 0, FailureKind::DiskFull},
        {SQLITE_IOERR_WRITE, ENOSPC, FailureKind::DiskFull},
        {SQLITE_IOERR_WRITE, EIO, FailureKind::DiskError},
        {SQLITE_IOERR_FSYNC, 0, FailureKind::DiskError},
        {SQLITE_IOERR_NOMEM, 0, FailureKind::OutOfMemory},
        {SQLITE_NOMEM, 0, FailureKind::OutOfMemory},
        {SQLITE_READONLY, 0, FailureKind::NotWritable},
        {SQLITE_READONLY_DIRECTORY, 0, FailureKind::NotWritable},
        {SQLITE_CANTOPEN, EACCES, FailureKind::NotWritable},
        {SQLITE_CANTOPEN, ENOENT, FailureKind::None},
        {SQLITE_CONSTRAINT_UNIQUE, 0, FailureKind::None},
        {SQLITE_ERROR, 0, FailureKind::None},
        {SQLITE_NOTADB, 0, FailureKind::None},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FailureKindOfSqlite(c.code, c.systemErrno), c.kind) << c.code << "/" << c.systemErrno;
}

// A file another connection holds: the error says in Chinese which file and
// what to do, and SQLite's own text follows.
TEST(DbErrorTest, AHeldFileSaysWhichAndWhatToDo)
{
    test::TempDir dir;
    const std::string path = dir.file("held.db");
    DbConnection holder;
    holder.Open(path);
    holder.Exec("CREATE TABLE t (a)");
    holder.Exec("PRAGMA locking_mode = EXCLUSIVE");
    holder.Exec("BEGIN EXCLUSIVE");
    const int previous = DbConnection::BusyTimeoutMs();
    DbConnection::SetBusyTimeoutMs(20);
    DbConnection other;
    other.Open(path);
    DbConnection::SetBusyTimeoutMs(previous);
    DbQuery q(other);
    q.SetSQL("INSERT INTO t VALUES (1)");
    try {
        q.ExecSQL();
        FAIL() << "a held file was written";
    } catch (const DbError& e) {
        EXPECT_EQ(e.Kind(), FailureKind::FileInUse);
        EXPECT_EQ(e.Code() & 0xff, SQLITE_BUSY);
        EXPECT_EQ(e.Technical(), "database is locked");
        const std::string text = e.what();
        EXPECT_EQ(text.rfind("数据库文件“" + path + "”正被另一个程序占用", 0), 0u) << text;
        EXPECT_NE(text.find("请关闭占用它的程序后重试。\r\n技术详情：database is locked"), std::string::npos) << text;
    }
    holder.Exec("COMMIT");
}

// A file that cannot be made in a folder the user cannot write: the opening
// error says the place cannot be written.
TEST(DbErrorTest, AFileThatCannotBeMadeInAReadOnlyFolderSaysSo)
{
    test::TempDir dir;
    const std::string folder = dir.file("ro");
    std::filesystem::create_directories(folder);
    test::ScopedReadOnlyFolder readOnly(folder);
    DbConnection c;
    try {
        c.Open(folder + "/x.db");
        FAIL() << "a file was made in a read-only folder";
    } catch (const DbOpenError& e) {
        EXPECT_EQ(e.Kind(), FailureKind::NotWritable);
        EXPECT_NE(std::string(e.what()).find("无法写入"), std::string::npos) << e.what();
        EXPECT_EQ(e.Technical(), "unable to open database file");
    }
}

} // namespace
} // namespace zantoro::db
