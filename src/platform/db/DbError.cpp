#include "platform/db/DbError.h"

#include <sqlite3.h>

#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace zantoro::db {

namespace {

struct CodeKind {
    int primaryCode;
    FailureKind kind;
};

// SQLite's primary result codes -> kind. I/O and open failures go by the
// system error behind them first (a full disk shows as an I/O error).
constexpr CodeKind kCodeKinds[] = {
    {SQLITE_BUSY, FailureKind::FileInUse},    {SQLITE_LOCKED, FailureKind::FileInUse},
    {SQLITE_NOMEM, FailureKind::OutOfMemory}, {SQLITE_READONLY, FailureKind::NotWritable},
    {SQLITE_PERM, FailureKind::NotWritable},  {SQLITE_FULL, FailureKind::DiskFull},
    {SQLITE_IOERR, FailureKind::DiskError},
};

} // namespace

FailureKind FailureKindOfSqlite(int extendedCode, int systemErrno)
{
    if (extendedCode == SQLITE_IOERR_NOMEM)
        return FailureKind::OutOfMemory;
    const int primary = extendedCode & 0xff;
    if (primary == SQLITE_IOERR || primary == SQLITE_CANTOPEN) {
        const FailureKind bySystem = FailureKindOfErrno(systemErrno);
        if (bySystem != FailureKind::None)
            return bySystem;
    }
    for (const CodeKind& c : kCodeKinds)
        if (c.primaryCode == primary)
            return c.kind;
    return FailureKind::None;
}

DbError::Report DbError::ReportOf(sqlite3* db, int rc, const std::string& path, const char* message)
{
    Report r;
    r.code = db ? sqlite3_extended_errcode(db) : rc;
    const char* text = message ? message : (db ? sqlite3_errmsg(db) : sqlite3_errstr(rc));
    r.technical = text ? text : sqlite3_errstr(rc);
    r.kind = FailureKindOfSqlite(r.code, db ? sqlite3_system_errno(db) : 0);
    std::string file = path;
    if (file.empty() && db) {
        const char* name = sqlite3_db_filename(db, "main");
        file = name ? name : "";
    }
    if (!file.empty())
        r.where = "数据库文件“" + file + "”";
    return r;
}

DbError DbError::FromSqlite(sqlite3* db, int rc, const std::string& path, const char* message)
{
    return DbError(ReportOf(db, rc, path, message));
}

DbOpenError DbOpenError::FromSqlite(sqlite3* db, int rc, const std::string& path)
{
    Report r = ReportOf(db, rc, path, nullptr);
    // A file that cannot be made hides why: SQLite's last attempt opens it
    // read-only and reports that it is missing. A folder that exists but
    // cannot be written (judged with the effective rights) is the reason.
    if (r.kind == FailureKind::None && (r.code & 0xff) == SQLITE_CANTOPEN) {
        const std::filesystem::path folder = std::filesystem::path(path).parent_path();
        std::error_code ec;
        if (!folder.empty() && std::filesystem::is_directory(folder, ec) &&
            ::faccessat(AT_FDCWD, folder.c_str(), W_OK, AT_EACCESS) != 0)
            r.kind = FailureKindOfErrno(errno);
    }
    return DbOpenError(r);
}

} // namespace zantoro::db
