#include "platform/db/DbConnection.h"

#include "platform/db/DbError.h"
#include "platform/db/SqlText.h"
#include "platform/db/WalCheckpointer.h"

#include <sqlite3.h>

#include <atomic>

namespace zantoro::db {

namespace {

// Enough for every fixed statement of the program; SQL built at run time
// (filters) may push the oldest out.
constexpr std::size_t kMaxKept = 64;

std::atomic<int> g_busyTimeoutMs{5000};

} // namespace

void ThrowIfError(sqlite3* db, int rc)
{
    if (rc == SQLITE_OK || rc == SQLITE_ROW || rc == SQLITE_DONE)
        return;
    throw DbError::FromSqlite(db, rc);
}

DbConnection::DbConnection() = default;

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
        DbOpenError error = DbOpenError::FromSqlite(db, rc, path);
        sqlite3_close_v2(db);
        throw error;
    }
    sqlite3_extended_result_codes(db, 1);
    // A second program instance may hold the file briefly; wait instead of
    // failing at once.
    sqlite3_busy_timeout(db, g_busyTimeoutMs.load());
    db_ = db;
    path_ = path;
}

void DbConnection::SetBusyTimeoutMs(int ms)
{
    g_busyTimeoutMs.store(ms);
}

int DbConnection::BusyTimeoutMs()
{
    return g_busyTimeoutMs.load();
}

void DbConnection::Close() noexcept
{
    if (!db_)
        return;
    // Statements of queries still alive keep the handle open until they are
    // finalized (close_v2), so closing never invalidates memory they use.
    DropKeptStatements();
    // The checkpoint thread's connection closes first, so that this close is
    // the file's last: it copies the rest of the log back and removes the
    // log and its index.
    checkpointer_.reset();
    sqlite3_close_v2(db_);
    db_ = nullptr;
    transactionDepth_ = 0;
}

void DbConnection::Exec(const std::string& sql)
{
    if (!db_)
        throw DbError("database is not connected");
    // A single statement (BEGIN, COMMIT, ...) runs through its kept form.
    sqlite3_stmt* stmt = TakeStatement(sql);
    if (!stmt) {
        const char* tail = nullptr;
        // Several statements, none, or a compile error go to sqlite3_exec,
        // which runs or reports them.
        if (sqlite3_prepare_v2(db_, sql.c_str(), static_cast<int>(sql.size()), &stmt, &tail) != SQLITE_OK ||
            !OnlyBlanks(tail ? std::string_view(tail) : std::string_view())) {
            sqlite3_finalize(stmt);
            stmt = nullptr;
        }
    }
    if (stmt) {
        int rc;
        do {
            rc = sqlite3_step(stmt);
        } while (rc == SQLITE_ROW);
        if (rc != SQLITE_DONE) {
            DbError error = DbError::FromSqlite(db_, rc, path_);
            KeepStatement(sql, stmt);
            throw error;
        }
        KeepStatement(sql, stmt);
        return;
    }
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        DbError error = DbError::FromSqlite(db_, rc, path_, err);
        sqlite3_free(err);
        throw error;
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
    // Without the thread (no second connection to be had) the automatic
    // checkpoint stays: commits then sync now and then, but the log stays
    // bounded.
    if (wal && !checkpointer_)
        checkpointer_ = WalCheckpointer::Start(db_);
    return wal;
}

sqlite3_stmt* DbConnection::TakeStatement(std::string_view sql) noexcept
{
    for (auto it = kept_.rbegin(); it != kept_.rend(); ++it) {
        if (it->first == sql) {
            sqlite3_stmt* stmt = it->second;
            kept_.erase(std::next(it).base());
            return stmt;
        }
    }
    return nullptr;
}

void DbConnection::KeepStatement(std::string_view sql, sqlite3_stmt* stmt) noexcept
{
    if (!stmt)
        return;
    if (!db_ || sqlite3_db_handle(stmt) != db_) {
        sqlite3_finalize(stmt);
        return;
    }
    // A reset statement holds no read lock, so it never keeps the log from
    // being checkpointed; cleared bindings keep no copy of the values.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    for (const auto& [text, kept] : kept_) {
        if (text == sql) {
            // One kept form per text is enough.
            sqlite3_finalize(stmt);
            return;
        }
    }
    try {
        if (kept_.size() >= kMaxKept) {
            sqlite3_finalize(kept_.front().second);
            kept_.erase(kept_.begin());
        }
        kept_.emplace_back(std::string(sql), stmt);
    } catch (...) {
        sqlite3_finalize(stmt);
    }
}

void DbConnection::DropKeptStatements() noexcept
{
    for (const auto& entry : kept_)
        sqlite3_finalize(entry.second);
    kept_.clear();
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
