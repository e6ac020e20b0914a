/*
 * Opens one SQLite database file, creates the tables it relies on and serves key/value settings
 * from it. The constructor does all the opening work and turns a failure into stored error texts,
 * so callers test IsInitialized() afterwards instead of catching. From then on a null Connection
 * is the sign of a failed open that the query and settings methods check. The free settings
 * functions work on one shared pointer, which SetGlobalDB() has to set first; until that instance
 * is initialized they return the caller's default or do nothing.
 */
#include "store/SQLiteManager.h"
#include "platform/core/Ascii.h"

#include "platform/core/Exception.h"
#include "platform/core/FailureAdvice.h"
#include "platform/db/DbError.h"
#include "platform/os/PackageIdentity.h"
#include "store/logger.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace zantoro {

namespace {

// Not owned, so whoever destroys the instance has to call SetGlobalDB(nullptr) first:
// GlobalDBReady() dereferences any non-null pointer.
TSQLiteManager* g_globalDB = nullptr;

bool Contains(const std::string& haystack, const char* needle)
{
    return haystack.find(needle) != std::string::npos;
}

} // namespace

TSQLiteManager::TSQLiteManager(const std::string& databasePath) : DatabasePath(databasePath)
{
    try {
        Connection = std::make_unique<db::DbConnection>();
        Connection->Open(DatabasePath);
        // ExecSQL() already works at this point because it tests Connection, not Initialized.
        ExecSQL("PRAGMA foreign_keys = OFF;");
        // Every chapter's findings are one commit; the log makes a commit cheap
        // and keeps each one across a crash of the program.
        Connection->UseWriteAheadLog();
        CreateBaseTables();
        // Set last, so an initialized instance has its tables; an exception in any step above
        // skips this line.
        Initialized = true;
    } catch (const std::exception& e) {
        Initialized = false;
        // Database errors carry a technical text and a kind that can be turned into advice; any
        // other exception gives its what() text and the kind None.
        const auto* dbError = dynamic_cast<const db::DbError*>(&e);
        // Has to be filled before OpenFailureText() is called, which reads this member to build
        // the user's text.
        LastErrorRaw = ExceptionClassName(e) + " - " + (dbError ? dbError->Technical() : std::string(e.what()));
        LastFailureKind = dbError ? dbError->Kind() : FailureKind::None;
        LastError = OpenFailureText(LastFailureKind);
        // A connection that opened but failed in a later step is dropped too, so GetSetting()
        // falls back to its default instead of querying a half-prepared database.
        if (Connection) {
            Connection->Close();
            Connection.reset();
        }
        LogError(LastError);
        LogError("技术详情: " + LastErrorRaw);
    }
}

TSQLiteManager::~TSQLiteManager()
{
    if (Connection) {
        Connection->Close();
        Connection.reset();
    }
    Initialized = false;
}

// Throws on a failed instance, unlike ExecSQL(), GetSetting() and SetSetting(), which test
// Connection first and return quietly.
std::unique_ptr<db::DbQuery> TSQLiteManager::CreateQuery()
{
    if (!Connection)
        throw db::DbError("database is not connected");
    return std::make_unique<db::DbQuery>(*Connection);
}

void TSQLiteManager::ExecSQL(const std::string& sql)
{
    if (!Connection)
        return;
    auto q = CreateQuery();
    q->SetSQL(sql);
    q->ExecSQL();
}

// Runs at every open, so each statement must be repeatable: existing tables are left alone, and OR
// IGNORE keeps the version 1 row with its first applied_at.
void TSQLiteManager::CreateBaseTables()
{
    ExecSQL("CREATE TABLE IF NOT EXISTS db_version (version INTEGER PRIMARY KEY, applied_at DATETIME DEFAULT "
            "CURRENT_TIMESTAMP, description TEXT)");
    ExecSQL("CREATE TABLE IF NOT EXISTS app_settings (key TEXT PRIMARY KEY, value TEXT NOT NULL, updated_at DATETIME "
            "DEFAULT CURRENT_TIMESTAMP)");
    ExecSQL("INSERT OR IGNORE INTO db_version (version, description) VALUES (1, '初始版本')");
}

std::string TSQLiteManager::OpenFailureText(FailureKind kind) const
{
    // A folder that cannot be written is the data folder's problem, not the
    // file's: the user has to give the folder write access (or move the
    // program). Every other kind names the file.
    const std::string where = kind == FailureKind::NotWritable
                                  ? "数据文件夹“" + std::filesystem::path(DatabasePath).parent_path().string() + "/”"
                                  : "数据库文件“" + DatabasePath + "”";
    // An empty advice means the kind has no specific remedy; the text is then chosen by matching
    // words in the raw message.
    const std::string advice = FailureAdvice(kind, where);
    if (advice.empty())
        return FormatDbError(LastErrorRaw);
    return advice + "\r\n技术详情：" + LastErrorRaw;
}

std::string TSQLiteManager::FormatDbError(const std::string& raw) const
{
    // The search words below are lower case, so they are compared with a lowered copy, while the
    // texts that quote the error use raw unchanged. The first match wins: "X - Unable to open
    // database file" passes the library and driver tests and gets the path and permission text.
    const std::string lower = AsciiLower(raw);
    if (Contains(lower, "dynamic libraries") || Contains(lower, "can be found or is not loadable")) {
        return "sqlite3.dll 未找到或无法加载。\r\n请将 sqlite3.dll 复制到程序所在目录：\r\n" + os::ExecutableDir() +
               "\r\n（可从 https://www.sqlite.org/download.html 下载 sqlite-dll-win-x64.zip）";
    }
    if (Contains(lower, "ezsqlexception"))
        return "SQLite驱动错误：" + raw;
    if (Contains(lower, "unable to open") || Contains(lower, "disk i/o error") || Contains(lower, "access denied")) {
        return "数据库文件无法访问（路径或权限问题）。\r\n数据库路径：" + DatabasePath + "\r\n" +
               "请检查文件路径是否正确、目录是否有写入权限。";
    }
    return "数据库初始化失败：" + raw;
}

// key is the primary key, so at most one row matches. A stored empty value is returned as it is;
// def stands in only for a missing row or connection.
std::string TSQLiteManager::GetSetting(const std::string& key, const std::string& def)
{
    if (!Connection)
        return def;
    auto q = CreateQuery();
    q->SetSQL("SELECT value FROM app_settings WHERE key = :key");
    q->BindText("key", key);
    q->Open();
    if (!q->Eof())
        return q->Field(0).AsString();
    return def;
}

void TSQLiteManager::SetSetting(const std::string& key, const std::string& value)
{
    if (!Connection)
        return;
    auto q = CreateQuery();
    // REPLACE writes a whole new row, so updated_at is named here to carry the time of this
    // change.
    q->SetSQL("INSERT OR REPLACE INTO app_settings (key, value, updated_at) VALUES (:key, :value, CURRENT_TIMESTAMP)");
    q->BindText("key", key);
    q->BindText("value", value);
    q->ExecSQL();
}

void SetGlobalDB(TSQLiteManager* db)
{
    g_globalDB = db;
}

TSQLiteManager* GetGlobalDB()
{
    return g_globalDB;
}

bool GlobalDBReady()
{
    return g_globalDB && g_globalDB->IsInitialized();
}

std::string GetAppSetting(const std::string& key, const std::string& def)
{
    if (!GlobalDBReady())
        return def;
    return g_globalDB->GetSetting(key, def);
}

void SetAppSetting(const std::string& key, const std::string& value)
{
    if (GlobalDBReady())
        g_globalDB->SetSetting(key, value);
}

// Can run at every start: OR IGNORE skips keys that exist, so a batch_size the user set to 64
// stays 64 and only missing keys get the default.
void InitDefaultSettings()
{
    if (!GlobalDBReady())
        return;
    auto q = g_globalDB->CreateQuery();
    q->SetSQL("INSERT OR IGNORE INTO app_settings (key, value) VALUES (:key, :value)");
    const std::pair<const char*, const char*> defaults[] = {
        {"thread_count", "0"}, {"batch_size", "48"}, {"last_directory", ""}};
    // One prepared text serves all rows; both parameters are bound again before each execution.
    for (const auto& [key, value] : defaults) {
        q->BindText("key", key);
        q->BindText("value", value);
        q->ExecSQL();
    }
}

} // namespace zantoro
