#pragma once

#include <cstdint>
#include <string>

struct sqlite3;

namespace zantoro::db {

// One open SQLite database file. Statements run in auto-commit unless a
// DbTransaction is open. A connection may move between threads but serves one
// thread at a time; queries made on it must not outlive it.
class DbConnection {
public:
    DbConnection() = default;
    ~DbConnection();
    DbConnection(const DbConnection&) = delete;
    DbConnection& operator=(const DbConnection&) = delete;

    // Opens (and creates when missing) the file. Throws DbOpenError when the
    // file cannot be opened; the connection then stays closed.
    void Open(const std::string& path);
    void Close() noexcept;
    bool Connected() const { return db_ != nullptr; }
    const std::string& Path() const { return path_; }

    // Runs SQL without parameters (one or more statements). Throws DbError.
    void Exec(const std::string& sql);

    // Switches the file to write-ahead logging with synchronous NORMAL: a
    // commit appends to the log without waiting for the disk, and a commit
    // that returned survives a crash of the process (only a power loss may
    // take the last commits back, never leaving the file damaged). When the
    // file cannot use a log (a file system without shared memory, another
    // connection holding it), it keeps its rollback journal and full syncs.
    // Returns whether the log is in use.
    bool UseWriteAheadLog() noexcept;

    std::int64_t LastInsertRowId() const;
    // True while an explicit transaction is open on this connection.
    bool InTransaction() const;

    // Nesting depth of DbTransaction scopes; maintained by DbTransaction.
    int TransactionDepth() const { return transactionDepth_; }

    sqlite3* Handle() const { return db_; }

private:
    friend class DbTransaction;
    sqlite3* db_ = nullptr;
    std::string path_;
    int transactionDepth_ = 0;
};

// Throws DbError with the connection's current message when rc is an error.
void ThrowIfError(sqlite3* db, int rc);

} // namespace zantoro::db
