#pragma once

#include "platform/db/DbTransaction.h"

#include <optional>

namespace zantoro {

class TSQLiteManager;

// A transaction on a TSQLiteManager: BEGIN in the constructor, Commit() to
// keep the work, ROLLBACK in the destructor otherwise. Scopes nest (an inner
// scope is a savepoint). On a database without a connection (failed open or
// nullptr) the scope does nothing, matching the routines' neutral results.
class TDbTransaction {
public:
    explicit TDbTransaction(TSQLiteManager* db);
    ~TDbTransaction() = default;
    TDbTransaction(const TDbTransaction&) = delete;
    TDbTransaction& operator=(const TDbTransaction&) = delete;

    void Commit();
    void Rollback() noexcept;

private:
    std::optional<db::DbTransaction> tx_;
};

} // namespace zantoro
