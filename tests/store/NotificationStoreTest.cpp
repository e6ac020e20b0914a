/*
 * Checks the local store of server notifications on a real SQLite file. The server id identifies a
 * row, and a notification that arrives again leaves the stored row as it is. Tests insert through
 * InsertNotification, change the read flag through MarkNotificationRead, and read back by plain
 * SQL or by the query meant for the list.
 */
#include "StoreFixture.h"

using namespace zantoro;

namespace {

class NotificationStoreTest : public test::StoreFixture {
protected:
    // Gives title and read text in the query's own order. The query is handed out closed, so it is
    // opened here.
    std::vector<std::pair<std::string, std::string>> List()
    {
        auto q = CreateNotificationsQuery();
        std::vector<std::pair<std::string, std::string>> rows;
        for (q->Open(); !q->Eof(); q->Next())
            rows.emplace_back(q->FieldByName("title").AsString(), q->FieldByName("read_status").AsString());
        return rows;
    }
};

TEST_F(NotificationStoreTest, RepeatedArrivalKeepsFirstVersionAndReadFlag)
{
    InsertNotification(1, "first", "s", "https://x/1", "2025-01-02");
    InsertNotification(1, "second", "s2", "https://x/2", "2025-01-03");
    EXPECT_EQ(Count("local_notifications"), 1);
    EXPECT_EQ(Scalar("SELECT title FROM local_notifications"), "first");
    MarkNotificationRead(1);
    // Arrives after the row was read; replacing the row would turn it unread again.
    InsertNotification(1, "again", "", "", "");
    EXPECT_EQ(Scalar("SELECT is_read FROM local_notifications WHERE server_id = 1"), "1");
}

TEST_F(NotificationStoreTest, UnreadCountAndLargeServerIds)
{
    // This is 2^53 + 1. Passed through a double it would become 9007199254740992, and the lookups
    // by id below would miss the row.
    const std::int64_t big = 9'007'199'254'740'993LL; // beyond 32 and 53 bits
    InsertNotification(1, "a", "", "", "2025-01-01");
    InsertNotification(big, "b", "", "", "2025-01-02");
    InsertNotification(big + 1, "c", "", "", "2025-01-03");
    MarkNotificationRead(1);
    EXPECT_EQ(CountUnreadNotifications(), 2);
    // An unknown id changes no row, so the count stays at 2.
    MarkNotificationRead(424242);
    EXPECT_EQ(CountUnreadNotifications(), 2);
    MarkNotificationRead(big);
    EXPECT_EQ(CountUnreadNotifications(), 1);
    EXPECT_EQ(Scalar("SELECT server_id FROM local_notifications WHERE is_read = 0"), std::to_string(big + 1));
    EXPECT_EQ(Scalar("SELECT title FROM local_notifications WHERE server_id = " + std::to_string(big)), "b");
}

TEST_F(NotificationStoreTest, ListOrderAndReadTexts)
{
    auto q = CreateNotificationsQuery();
    ASSERT_NE(q, nullptr);
    EXPECT_FALSE(q->Active());
    q->Open();
    EXPECT_TRUE(q->Eof());

    InsertNotification(10, "old", "", "", "2024-12-31 08:00:00");
    // An empty date sorts behind all real dates, although this row is not the oldest insert.
    InsertNotification(11, "no-date", "", "", "");
    InsertNotification(12, "same-early", "", "", "2025-03-01 10:00:00");
    InsertNotification(13, "same-late", "", "", "2025-03-01 10:00:00");
    MarkNotificationRead(10);
    const auto rows = List();
    ASSERT_EQ(rows.size(), 4u);
    // Newest first. Both rows have the same time, and the one added later, with the higher server
    // id, leads.
    EXPECT_EQ(rows[0].first, "same-late");
    EXPECT_EQ(rows[1].first, "same-early");
    EXPECT_EQ(rows[2].first, "old");
    EXPECT_EQ(rows[2].second, "○ 已读");
    EXPECT_EQ(rows[3].first, "no-date");
    EXPECT_EQ(rows[3].second, "● 未读");

    q = CreateNotificationsQuery();
    q->Open();
    const char* const columns[] = {"read_status", "server_id",    "title",  "summary",
                                   "link_url",    "published_at", "is_read"};
    // Names are checked by position, so moving a column fails even if the names stay. The count
    // comes first to keep the loop within the fields.
    ASSERT_EQ(q->FieldCount(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(q->FieldName(i), columns[i]);
}

} // namespace
