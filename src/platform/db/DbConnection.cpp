#include "platform/db/DbConnection.h"

#include "platform/db/DbError.h"

#include <sqlite3.h>

namespace zantoro::db {

void ThrowIfError(sqlite3* db, int rc)
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    const char* msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
    const int code = db ? sqlite3_extended_errcode(db) : rc;
    throw DbError(msg ? msg : sqlite3_errstr(rc), code);
}

DbConnection::~DbConnection()
{
    Close();
}

void DbConnection::Open(const std::string& path)
{
    Close();
    sqlite3* db = nullptr;
    const int rc =
        sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        const int code = db ? sqlite3_extended_errcode(db) : rc;
        sqlite3_close_v2(db);
        throw DbOpenError(msg, code);
    }
    sqlite3_extended_result_codes(db, 1);
    // A second program instance may hold the file briefly; wait instead of
    // failing at once.
    sqlite3_busy_timeout(db, 5000);
    db_ = db;
    path_ = path;
}

void DbConnection::Close() noexcept
{
    if (!db_)
        return;
    // Statements of queries still alive keep the handle open until they are
    // finalized (close_v2), so closing never invalidates memory they use.
    sqlite3_close_v2(db_);
    db_ = nullptr;
    transactionDepth_ = 0;
}

void DbConnection::Exec(const std::string& sql)
{
    if (!db_)
        throw DbError("database is not connected");
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        throw DbError(msg, sqlite3_extended_errcode(db_));
    }
}

bool DbConnection::UseWriteAheadLog() noexcept
{
    if (!db_)
        return false;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA journal_mode = WAL", -1, &stmt, nullptr) != SQLITE_OK) {
        sqlite3_finalize(stmt);
        return false;
    }
    bool wal = false;
    if (sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        wal = mode && sqlite3_stricmp(mode, "wal") == 0;
    }
    sqlite3_finalize(stmt);
    // Synchronous NORMAL is durable against a process crash only with the
    // log; a rollback journal keeps the default full syncs.
    if (wal && sqlite3_exec(db_, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    return wal;
}

std::int64_t DbConnection::LastInsertRowId() const
{
    return db_ ? sqlite3_last_insert_rowid(db_) : 0;
}

bool DbConnection::InTransaction() const
{
    return db_ && sqlite3_get_autocommit(db_) == 0;
}

} // namespace zantoro::db
