/*
 * Each routine asks GlobalDBReady() first, then runs or prepares one statement on
 * local_notifications through a fresh query. Rows enter with is_read 0, MarkNotificationRead flips
 * the flag by server_id, and the unread count and the list are both computed from it.
 */
#include "store/NotificationStore.h"

#include "store/SQLiteManager.h"

namespace zantoro {

void InsertNotification(std::int64_t serverId, const std::string& title, const std::string& summary,
                        const std::string& linkUrl, const std::string& publishedAt)
{
    if (!GlobalDBReady())
        return;
    auto q = GetGlobalDB()->CreateQuery();
    // OR IGNORE leaves a conflicting stored row as it is, including an is_read of 1; REPLACE would
    // turn an item already read back to unread.
    q->SetSQL("INSERT OR IGNORE INTO local_notifications (server_id, title, summary, link_url, published_at, "
              "is_read) VALUES (:server_id, :title, :summary, :link_url, :published_at, 0)");
    q->BindInt64("server_id", serverId);
    q->BindText("title", title);
    q->BindText("summary", summary);
    q->BindText("link_url", linkUrl);
    q->BindText("published_at", publishedAt);
    q->ExecSQL();
}

int CountUnreadNotifications()
{
    if (!GlobalDBReady())
        return 0;
    auto q = GetGlobalDB()->CreateQuery();
    q->SetSQL("SELECT COUNT(*) FROM local_notifications WHERE is_read = 0");
    q->Open();
    return q->Eof() ? 0 : q->Field(0).AsInteger();
}

void MarkNotificationRead(std::int64_t serverId)
{
    if (!GlobalDBReady())
        return;
    auto q = GetGlobalDB()->CreateQuery();
    q->SetSQL("UPDATE local_notifications SET is_read = 1 WHERE server_id = :server_id");
    q->BindInt64("server_id", serverId);
    q->ExecSQL();
}

std::unique_ptr<db::DbQuery> CreateNotificationsQuery()
{
    if (!GlobalDBReady())
        return nullptr;
    auto q = GetGlobalDB()->CreateQuery();
    // id DESC settles the order of items that share a published_at, the higher id first.
    q->SetSQL("SELECT CASE WHEN is_read = 0 THEN '● 未读' ELSE '○ 已读' END AS read_status, server_id, title, "
              "summary, link_url, published_at, is_read FROM local_notifications ORDER BY published_at DESC, id DESC");
    return q;
}

} // namespace zantoro
