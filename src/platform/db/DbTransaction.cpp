#include "platform/db/DbTransaction.h"

#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"

namespace zantoro::db {

namespace {

std::string SavepointName(int level)
{
    return "zantoro_sp" + std::to_string(level);
}

} // namespace

DbTransaction::DbTransaction(DbConnection& connection) : connection_(connection), level_(connection.transactionDepth_)
{
    if (level_ == 0)
        connection_.Exec("BEGIN");
    else
        connection_.Exec("SAVEPOINT " + SavepointName(level_));
    ++connection_.transactionDepth_;
}

DbTransaction::~DbTransaction()
{
    Rollback();
}

void DbTransaction::Commit()
{
    if (!active_)
        throw DbError("transaction is no longer active");
    if (connection_.transactionDepth_ != level_ + 1)
        throw DbError("an inner transaction scope is still open");
    if (level_ == 0)
        connection_.Exec("COMMIT");
    else
        connection_.Exec("RELEASE " + SavepointName(level_));
    active_ = false;
    --connection_.transactionDepth_;
}

void DbTransaction::Rollback() noexcept
{
    if (!active_)
        return;
    active_ = false;
    // A closed connection has ended every transaction and reset the depth.
    if (!connection_.Connected())
        return;
    try {
        if (level_ == 0) {
            // SQLite may already have rolled back by itself (for instance
            // after a full disk); ROLLBACK then has nothing to do.
            if (connection_.InTransaction())
                connection_.Exec("ROLLBACK");
        } else {
            connection_.Exec("ROLLBACK TO " + SavepointName(level_));
            connection_.Exec("RELEASE " + SavepointName(level_));
        }
    } catch (const std::exception&) {
        // Nothing more can be done here; the outer scope or the connection's
        // close ends the transaction.
    }
    --connection_.transactionDepth_;
}

} // namespace zantoro::db
