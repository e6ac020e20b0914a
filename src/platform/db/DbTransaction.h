#pragma once

namespace zantoro::db {

class DbConnection;

// A transaction scope: BEGIN in the constructor, Commit() to keep the work,
// ROLLBACK in the destructor when Commit() was not reached (an exception
// left the scope). Scopes nest: an inner scope is a savepoint of the outer
// transaction, so rolling it back undoes only its own work, and nothing is
// written to the file until the outermost scope commits.
// Scopes on one connection must end in reverse order of creation.
class DbTransaction {
public:
    explicit DbTransaction(DbConnection& connection);
    ~DbTransaction();
    DbTransaction(const DbTransaction&) = delete;
    DbTransaction& operator=(const DbTransaction&) = delete;

    // Throws DbError when the commit fails; the destructor then rolls back.
    void Commit();
    void Rollback() noexcept;
    bool Active() const { return active_; }

private:
    DbConnection& connection_;
    int level_;
    bool active_ = true;
};

} // namespace zantoro::db
