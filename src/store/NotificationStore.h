#pragma once

#include "platform/db/DbQuery.h"

#include <cstdint>
#include <memory>
#include <string>

namespace zantoro {

// Notifications in "lumetra.idx", on GlobalDB, main thread only. server_id
// is 64-bit throughout.

// Stores a new item unread; an item already stored stays unchanged.
void InsertNotification(std::int64_t serverId, const std::string& title, const std::string& summary,
                        const std::string& linkUrl, const std::string& publishedAt);
int CountUnreadNotifications();
void MarkNotificationRead(std::int64_t serverId);
// A query with the list statement set, not yet opened: read_status, server_id,
// title, summary, link_url, published_at, is_read, newest first. nullptr when
// not ready.
std::unique_ptr<db::DbQuery> CreateNotificationsQuery();

} // namespace zantoro
