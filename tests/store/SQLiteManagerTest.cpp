/*
 * Checks the database object itself: opening, reopening, settings, and what happens when there is
 * no usable database. StoreFixture opens a real file and makes it the global one; OpenGlobal can
 * be called again to act as a restart. Failure tests build a second TSQLiteManager on a bad path
 * and read its error texts and log lines. Two ways of having no database are covered, a null
 * global pointer and an instance that failed to open, and in both the settings calls fall back
 * quietly.
 */
#include "StoreFixture.h"
#include "platform/db/DbError.h"
#include "platform/os/PackageIdentity.h"
#include "support/support_LogCapture.h"

#include <filesystem>
#include <fstream>

using namespace zantoro;

namespace {

class SQLiteManagerTest : public test::StoreFixture {};

TEST_F(SQLiteManagerTest, ReopeningAnExistingFileChangesNothing)
{
    SetAppSetting("batch_size", "64");
    // Joins the stored CREATE statements into one text, sorted by name in the inner select. A
    // table or index that a reopen adds or alters changes the text.
    const std::string schema =
        Scalar("SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master ORDER BY name)");
    EXPECT_EQ(Count("db_version"), 1);
    // Each call also creates the tables and default settings again, so this covers those steps on
    // a file that has them already.
    OpenGlobal();
    OpenGlobal();
    EXPECT_EQ(Scalar("SELECT group_concat(sql, ';') FROM (SELECT sql FROM sqlite_master ORDER BY name)"), schema);
    EXPECT_EQ(Count("db_version"), 1);
    EXPECT_EQ(Scalar("SELECT description FROM db_version WHERE version = 1"), "初始版本");
    // InitDefaultSettings keeps values that exist.
    EXPECT_EQ(GetAppSetting("batch_size", "?"), "64");
    EXPECT_EQ(GetAppSetting("thread_count", "?"), "0");
    EXPECT_EQ(GetAppSetting("last_directory", "?"), "");
}

TEST_F(SQLiteManagerTest, CommitsGoToAWriteAheadLogWithoutWaitingForTheDisk)
{
    // A commit that returned survives a crash of the program; it does not wait
    // for the disk, so a chapter's commit costs no sync.
    EXPECT_EQ(Scalar("PRAGMA journal_mode"), "wal");
    // Unlike the journal mode, which is kept in the file, this setting belongs to the connection
    // and has to be made at each opening.
    EXPECT_EQ(Scalar("PRAGMA synchronous"), "1") << "NORMAL";
    // A second connection on the file sees what the first committed.
    SetAppSetting("k", "v");
    TSQLiteManager other(dir.file("lumetra.idx"));
    ASSERT_TRUE(other.IsInitialized());
    EXPECT_EQ(other.GetSetting("k", "?"), "v");
}

TEST_F(SQLiteManagerTest, SettingsDefaultsEmptyValuesAndReplace)
{
    EXPECT_EQ(GetAppSetting("missing", "dflt"), "dflt");
    SetAppSetting("k", "");
    // A stored empty value is a value; the default is only for keys that are absent.
    EXPECT_EQ(GetAppSetting("k", "dflt"), "");
    // Set far back because the column counts whole seconds: two writes within one second would
    // look the same.
    db->ExecSQL("UPDATE app_settings SET updated_at = '2000-01-01 00:00:00' WHERE key = 'k'");
    SetAppSetting("k", "v2");
    EXPECT_EQ(db->GetSetting("k", ""), "v2");
    EXPECT_EQ(Count("app_settings WHERE key = 'k'"), 1);
    EXPECT_NE(Scalar("SELECT updated_at FROM app_settings WHERE key = 'k'"), "2000-01-01 00:00:00");
    // Keys are data, not SQL.
    SetAppSetting("x' OR '1'='1", "inj");
    EXPECT_EQ(GetAppSetting("x' OR '1'='1", ""), "inj");
    // The odd key was stored as a key of its own and did not touch this one.
    EXPECT_EQ(GetAppSetting("k", ""), "v2");
}

TEST_F(SQLiteManagerTest, NeutralResultsWithoutGlobalDB)
{
    // Only the global pointer is cleared. The database stays open in the fixture, so the end of
    // the test can look for writes that slipped through.
    SetGlobalDB(nullptr);
    EXPECT_FALSE(GlobalDBReady());
    EXPECT_EQ(GetAppSetting("batch_size", "dflt"), "dflt");
    // This and the other calls without a check pass simply by returning without an exception.
    SetAppSetting("batch_size", "1");
    InitDefaultSettings();
    CreateCheckTables();
    EXPECT_EQ(InsertDocRecord("/a.docx", "a.docx", 1, 2, "c"), -1);
    EXPECT_EQ(FindDocRecord("/a.docx", 1), -1);
    EXPECT_EQ(FindLatestDocRecord("/a.docx"), -1);
    UpdateDocCounts(1, 1, 1, 1, 1);
    UpdateDocStatus(1, "completed");
    SetResultFilePath(1, "/r.xlsx");
    EXPECT_EQ(GetResultFilePath(1), "");
    DeleteDocRecord(1);
    std::string s1 = "keep", s2 = "keep", s3 = "keep", s4 = "keep";
    int a = 7, b = 7, c = 7, d = 7;
    EXPECT_FALSE(GetDocRecordInfo(1, s1, s2, s3, a, b, c, s4));
    InsertChapterStatus(1, 1, "p", "1", "n", 1);
    EXPECT_EQ(GetChapterStatus(1, 1), "");
    EXPECT_FALSE(IsChapterChecked(1, 1));
    EXPECT_FALSE(GetChapterStatusAndIssues(1, 1, s1, a));
    UpdateChapterStatus(1, 1, "checked", 1);
    EXPECT_EQ(GetChapterId(1, 1), -1);
    EXPECT_FALSE(GetChapterStatusCounts(1, a, b, c, d));
    // The counters were set to 7 above. They are zeroed even though the call reports failure.
    EXPECT_EQ(a + b + c + d, 0);
    EXPECT_EQ(GetDocIssueTotal(1), 0);
    InsertCheckResult(1, 1, "o", "f", "t");
    DeleteChapterResults(1, 1);
    // Null and not an empty query, so a caller has to test the pointer before using it.
    EXPECT_EQ(OpenResultsQuery(1), nullptr);
    ClearAllRecords();
    EXPECT_FALSE(GetRecordCounts(a, b, c));
    InsertNotification(1, "t", "s", "l", "p");
    EXPECT_EQ(CountUnreadNotifications(), 0);
    MarkNotificationRead(1);
    EXPECT_EQ(CreateNotificationsQuery(), nullptr);

    // Nothing reached the file.
    SetGlobalDB(db.get());
    // Still the default from the fixture's start, not the "1" set while there was no global
    // database.
    EXPECT_EQ(GetAppSetting("batch_size", "?"), "48");
    EXPECT_EQ(Count("doc_check_records") + Count("chapter_check_status") + Count("check_results") +
                  Count("local_notifications"),
              0);
}

TEST_F(SQLiteManagerTest, OpenInFolderThatCannotBeMadeGivesFileAccessText)
{
    // A regular file where the folder should be: the folder can never exist.
    const std::string blocker = dir.file("blocker");
    std::ofstream(blocker) << "x";
    const std::string path = blocker + "/data/lumetra.idx";
    // In place before the constructor runs, as that is what writes the log lines.
    test::LogCapture capture;
    TSQLiteManager failed(path);
    EXPECT_FALSE(failed.IsInitialized());
    EXPECT_EQ(failed.GetConnection(), nullptr);
    EXPECT_EQ(failed.GetLastError(), "数据库文件无法访问（路径或权限问题）。\r\n数据库路径：" + path +
                                         "\r\n请检查文件路径是否正确、目录是否有写入权限。");
    EXPECT_NE(failed.GetLastErrorRaw().find(" - unable to open database file"), std::string::npos)
        << failed.GetLastErrorRaw();
    // The readable text is logged first and the raw driver text after it, as two messages.
    ASSERT_EQ(capture.Messages().size(), 2u);
    EXPECT_EQ(capture.Messages()[0], failed.GetLastError());
    EXPECT_EQ(capture.Messages()[1], "技术详情: " + failed.GetLastErrorRaw());
    // A failed instance is inert.
    EXPECT_EQ(failed.GetSetting("k", "d"), "d");
    failed.SetSetting("k", "v");
    failed.ExecSQL("CREATE TABLE x (a)");
    // Creating a query has no neutral result to offer, so it throws, while the calls above do
    // nothing.
    EXPECT_THROW(failed.CreateQuery(), db::DbError);
    SetGlobalDB(&failed);
    // A pointer alone is not enough; the instance must have opened its file.
    EXPECT_FALSE(GlobalDBReady());
    EXPECT_EQ(GetAppSetting("k", "d"), "d");
    // The failed instance is local to this test, so the global pointer must not outlive it.
    SetGlobalDB(nullptr);
}

TEST_F(SQLiteManagerTest, NonDatabaseFileGivesDriverErrorText)
{
    const std::string path = dir.file("garbage.idx");
    // SQLite looks at the content only when it first reads the file, so the error comes from a
    // later statement than the opening.
    std::ofstream(path) << std::string(4096, 'z');
    test::LogCapture capture;
    TSQLiteManager failed(path);
    EXPECT_FALSE(failed.IsInitialized());
    EXPECT_EQ(failed.GetLastError().rfind("SQLite驱动错误：EZSQLException - ", 0), 0u) << failed.GetLastError();
}

TEST_F(SQLiteManagerTest, FormatDbErrorOrderOfTests)
{
    // The order of the tests decides the text. The missing library is looked for before the
    // exception class, as the first case carries both. The second case speaks of a file that can't
    // be opened, but its EZSQLException class wins over the file access text.
    struct Case {
        std::string raw;
        std::string expectedStart;
    } cases[] = {
        {"EZSQLException - None of the dynamic libraries can be found or is not loadable",
         "sqlite3.dll 未找到或无法加载。\r\n请将 sqlite3.dll 复制到程序所在目录：\r\n" + os::ExecutableDir() +
             "\r\n（可从 "},
        {"EZSQLException - unable to open database file", "SQLite驱动错误：EZSQLException - unable to open"},
        {"EZDatabaseError - Disk I/O error",
         "数据库文件无法访问（路径或权限问题）。\r\n数据库路径：" + db->GetDatabasePath()},
        {"EZDatabaseError - Access Denied", "数据库文件无法访问"},
        {"Exception - something else", "数据库初始化失败：Exception - something else"},
    };
    for (const auto& c : cases) {
        const std::string text = db->FormatDbError(c.raw);
        EXPECT_EQ(text.rfind(c.expectedStart, 0), 0u) << c.raw << " -> " << text;
    }
    // The table checks the start of the text only; this covers its end, behind the download
    // address.
    EXPECT_NE(db->FormatDbError(cases[0].raw).find(" 下载 sqlite-dll-win-x64.zip）"), std::string::npos);
}

} // namespace
