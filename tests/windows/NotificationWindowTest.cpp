/*
 * Drives the notification window against the fixture's store: rows are inserted first, the window
 * is constructed afterwards, and its labels, query and grid are then read back. Shell opens are
 * diverted into a vector, so a link click shows up as a recorded target instead of a started
 * program. The read state is checked from two sides, as the text of the current row and as the
 * unread count of the store.
 */
#include "gridctl/GridWidthCache.h"
#include "gridctl/TDBGrid.h"
#include "platform/db/QueryDataset.h"
#include "platform/widgets/DBGrid.h"
#include "store/StoreFixture.h"
#include "windows/WindowSeams.h"
#include "windows/fmNotification.h"

#include <QApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace zantoro {
namespace {

class NotificationWindowTest : public test::StoreFixture {
protected:
    void SetUp() override
    {
        StoreFixture::SetUp();
        // The handler captures this fixture, so it must not stay installed after the test.
        // TearDown puts the previous handler back while the fixture's members are still alive.
        previousShell = windows::SetShellHandler([this](const std::string& target, bool) {
            opened.push_back(target);
            return true;
        });
    }
    void TearDown() override
    {
        windows::SetShellHandler(previousShell);
        StoreFixture::TearDown();
    }
    QString Title(TfmNotification& w) { return w.findChild<QLabel*>("lblTitle")->text(); }
    QLabel* Link(TfmNotification& w) { return w.findChild<QLabel*>("lblLink"); }
    std::string Current(TfmNotification& w, const char* field) { return w.Query()->FieldByName(field).AsString(); }

    std::vector<std::string> opened;
    windows::ShellHandler previousShell;
};

TEST_F(NotificationWindowTest, EmptyTableShowsNoMessages)
{
    TfmNotification w;
    ASSERT_NE(w.Query(), nullptr);
    EXPECT_EQ(w.Query()->RecordCount(), 0);
    EXPECT_EQ(Title(w), QStringLiteral("暂无消息"));
    EXPECT_TRUE(w.findChild<QPlainTextEdit*>("memoSummary")->toPlainText().isEmpty());
    EXPECT_TRUE(Link(w)->isHidden());
    ASSERT_GE(w.Grid()->ColumnCount(), 3);
    // The first three columns are the ones meant for the user. A field added to the query later
    // must come with a hidden column, or this loop fails.
    for (int i = 3; i < w.Grid()->ColumnCount(); ++i)
        EXPECT_FALSE(w.Grid()->Columns(i).Visible());
    EXPECT_EQ(w.Grid()->Columns(0).Title().Caption(), QStringLiteral("状态"));
    EXPECT_EQ(w.Grid()->Columns(1).Title().Caption(), QStringLiteral("标题"));
    EXPECT_EQ(w.Grid()->Columns(2).Title().Caption(), QStringLiteral("发布时间"));
}

TEST_F(NotificationWindowTest, RowsAreMarkedReadWhenTheUserMovesToThem)
{
    InsertNotification(1, "旧的", "一", "https://example.org/1", "2025-01-01 00:00:00");
    InsertNotification(2, "同时甲", "二", "", "2025-02-01 00:00:00");
    InsertNotification(3, "同时乙", "<b>三</b>", "ftp://example.org/3", "2025-02-01 00:00:00");
    TfmNotification w;
    // Newest first; equal times put the newer local row first.
    EXPECT_EQ(Current(w, "server_id"), "3");
    EXPECT_EQ(CountUnreadNotifications(), 3); // opening marks nothing
    EXPECT_EQ(Title(w), QStringLiteral("同时乙"));
    // The summary is shown as plain text, so the tags appear literally and are not rendered.
    EXPECT_EQ(w.findChild<QPlainTextEdit*>("memoSummary")->toPlainText(), QStringLiteral("<b>三</b>"));
    EXPECT_EQ(Link(w)->text(), QStringLiteral("阅读原文：ftp://example.org/3"));
    QTest::mouseClick(Link(w), Qt::LeftButton);
    EXPECT_TRUE(opened.empty()); // not an http(s) link

    // Moving the cursor is what marks a row. Next() lands on row 2 and the count falls from 3 to
    // 2, because row 3, current since opening, is still unread.
    w.Query()->Next();
    EXPECT_EQ(Current(w, "server_id"), "2");
    EXPECT_EQ(Current(w, "read_status"), "○ 已读");
    EXPECT_EQ(CountUnreadNotifications(), 2);
    EXPECT_TRUE(Link(w)->isHidden());
    // The hidden label cannot be clicked, so the slot is called directly: an empty link must not
    // reach the shell even then.
    w.lblLinkClick();
    EXPECT_TRUE(opened.empty());

    w.Query()->Next();
    EXPECT_EQ(Current(w, "server_id"), "1");
    QTest::mouseClick(Link(w), Qt::LeftButton);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.org/1");

    // Coming back to row 3 is a move like the others and marks the last unread row, which brings
    // the count to 0.
    w.Query()->First();
    EXPECT_EQ(Current(w, "server_id"), "3");
    EXPECT_EQ(CountUnreadNotifications(), 0);
}

TEST_F(NotificationWindowTest, WithoutDatabaseTheWindowIsEmpty)
{
    // This has to precede the construction, since the window must come up without a query.
    SetGlobalDB(nullptr);
    TfmNotification w;
    EXPECT_EQ(w.Query(), nullptr);
    EXPECT_TRUE(Title(w).isEmpty());
    EXPECT_TRUE(Link(w)->isHidden());
}

TEST_F(NotificationWindowTest, GridColumnsAreFittedWithoutAController)
{
    InsertNotification(1, "标题", "摘要", "", "2025-01-01 00:00:00");
    TfmNotification w;
    w.show();
    QApplication::processEvents();
    TDBGrid& grid = *w.Grid();
    EXPECT_EQ(grid.Controller(), nullptr);
    EXPECT_EQ(w.findChild<QWidget*>(QStringLiteral("ContainerPanel")), nullptr);

    const TGridWidthCache* cache = FindGridWidthCache(&grid);
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->IsValid());
    EXPECT_TRUE(cache->FixedColumns().empty());
    int natural = 0;
    int shown = 0;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        if (!grid.Columns(i).Visible())
            continue;
        // The cached widths are indexed by grid column, hidden ones included, so the loop index is
        // used and not a count of visible columns.
        natural += cache->NaturalWidths()[static_cast<size_t>(i)];
        shown += grid.Columns(i).Width();
    }
    const int available = grid.ClientWidth() - ScrollBarAllowance(grid);
    ASSERT_LT(natural, available) << "short texts leave room to stretch";
    EXPECT_EQ(shown, available);
}

} // namespace
} // namespace zantoro
