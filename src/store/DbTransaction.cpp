/*
 * An empty tx_ stands for a missing connection, so Commit and Rollback test it before forwarding
 * to the platform transaction.
 */
#include "store/DbTransaction.h"

#include "store/SQLiteManager.h"

namespace zantoro {

TDbTransaction::TDbTransaction(TSQLiteManager* db)
{
    if (db && db->GetConnection())
        tx_.emplace(*db->GetConnection());
}

void TDbTransaction::Commit()
{
    if (tx_)
        tx_->Commit();
}

void TDbTransaction::Rollback() noexcept
{
    if (tx_)
        tx_->Rollback();
}

} // namespace zantoro
