#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zantoro::db {

class WalCheckpointer;

// One open SQLite database file. Statements run in auto-commit unless a
// DbTransaction is open. A connection may move between threads but serves one
// thread at a time; queries made on it must not outlive it.
//
// Compiling a statement costs more than running a short one, so the
// connection keeps the compiled single statements that queries and Exec
// have finished with, by SQL text, and hands one back for the same text. A
// kept statement is reset, holds no bound value and no lock, belongs to no
// query, and is finalized when the connection closes or opens another file.
class DbConnection {
public:
    DbConnection();
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Opens (and creates when missing) the file. Throws DbOpenError when the
    // file cannot be opened; the connection then stays closed.
    void Open(const std::string& path);
    void Close() noexcept;
    // How long a statement waits for a file that another connection or
    // program holds before it fails as busy; for connections opened from now
    // on. 5 s by default.
    static void SetBusyTimeoutMs(int ms);
    static int BusyTimeoutMs();
    bool Connected() const { return db_ != nullptr; }
    const std::string& Path() const { return path_; }

    // Runs SQL without parameters (one or more statements). Throws DbError.
    void Exec(const std::string& sql);

    // A kept compiled form of exactly this SQL text, now owned by the
    // caller, or nullptr.
    sqlite3_stmt* TakeStatement(std::string_view sql) noexcept;
    // Takes back a statement compiled from sql alone on this connection:
    // resets it, clears its bindings and keeps it (a statement of another
    // handle, or one more than the connection keeps, is finalized).
    void KeepStatement(std::string_view sql, sqlite3_stmt* stmt) noexcept;

    // Switches the file to write-ahead logging with synchronous NORMAL: a
    // commit appends to the log without waiting for the disk, and a commit
    // that returned survives a crash of the process (only a power loss may
    // take the last commits back, never leaving the file damaged). When the
    // file cannot use a log (a file system without shared memory, another
    // connection holding it), it keeps its rollback journal and full syncs.
    // Returns whether the log is in use. While it is, the log is copied back
    // into the file on a thread of the connection's own (WalCheckpointer)
    // rather than inside the commit that fills it.
    bool UseWriteAheadLog() noexcept;

    std::int64_t LastInsertRowId() const;
    // True while an explicit transaction is open on this connection.
    bool InTransaction() const;

    // Nesting depth of DbTransaction scopes; maintained by DbTransaction.
    int TransactionDepth() const { return transactionDepth_; }

    sqlite3* Handle() const { return db_; }

    // Expires when the connection object is destroyed, so a query that
    // outlives it can still release its statement safely.
    std::weak_ptr<const void> Lifetime() const { return lifetime_; }

private:
    friend class DbTransaction;
    void DropKeptStatements() noexcept;

    sqlite3* db_ = nullptr;
    // Most recently kept last; at most kMaxKept.
    std::vector<std::pair<std::string, sqlite3_stmt*>> kept_;
    std::shared_ptr<const void> lifetime_ = std::make_shared<int>(0);
    std::string path_;
    int transactionDepth_ = 0;
    // Present while the log is in use and copied back off this thread.
    std::unique_ptr<WalCheckpointer> checkpointer_;
};

// Throws DbError with the connection's current message when rc is an error.
void ThrowIfError(sqlite3* db, int rc);

} // namespace zantoro::db
