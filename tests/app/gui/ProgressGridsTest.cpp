/*
 * Drives the document grid and the chapter grid together, as a run would update them, and checks
 * both the datasets and what the views display. Moving the document cursor fires a scroll handler
 * that filters the chapters to that document's id. The tests then update single rows and watch the
 * grid models' signals to see that a change touches one row, without a rebuild, a cursor move or a
 * lost filter.
 */
#include "app/ProgressGrids.h"
#include "gridctl/TDBGrid.h"
#include "platform/widgets/GridColumn.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace zantoro {
namespace {

// Counts what a grid's model tells its view while it lives.
struct ModelWatch {
    // The lambdas capture this, so the watch must stay at its address while connected; context as
    // receiver ends the connections with it.
    explicit ModelWatch(QAbstractItemModel* model)
    {
        QObject::connect(model, &QAbstractItemModel::modelReset, &context, [this] { ++resets; });
        QObject::connect(model, &QAbstractItemModel::dataChanged, &context,
                         [this](const QModelIndex& from, const QModelIndex&) { changedRows.push_back(from.row()); });
    }
    QObject context; // its end cuts the connections
    int resets = 0;
    std::vector<int> changedRows;
};

class ProgressGridsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        page.resize(800, 600);
        grids = std::make_unique<TProgressGrids>(layout, &page);
        // Set before the rows are filled and located, so that LocateDoc in this set-up already
        // leaves the chapters filtered to id 11.
        grids->DocData().AfterScroll = [this](db::Dataset&) { grids->FilterChaptersToDoc(); };
        grids->FillDocRows({"/d/甲.docx", "/d/乙.docx", "/d/丙.docx"});
        grids->SetupDocColumns();
        grids->SetupChapterColumns();
        // Only the first two documents get an id and chapters; the third stays without, which a
        // later test relies on.
        for (const auto& [path, id] : {std::pair{"/d/甲.docx", 11}, std::pair{"/d/乙.docx", 12}}) {
            grids->UpdateDocRow(path, id, 3, 0, 0, 0, "2025-01-01 08:00:00", "", "检查中");
            grids->AppendChapterRows(id, {{1, "1", "总则", 1, "待检查", 0},
                                          {2, "1.1", "范围", 2, "待检查", 0},
                                          {3, "1.2", "术语", 2, "待检查", 0}});
        }
        page.show();
        ASSERT_TRUE(grids->LocateDoc("/d/甲.docx"));
        QApplication::processEvents();
    }
    // Destroys the grids while page and layout still exist.
    void TearDown() override { grids.reset(); }

    // Reads the text through the view's model, finding the column by field name. A field without a
    // column gives an invalid QVariant, which toInt() turns into 0.
    QVariant Shown(TDBGrid* grid, int row, const std::string& field)
    {
        for (int c = 0; c < grid->ColumnCount(); ++c)
            if (grid->Columns(c).FieldName() == field)
                return grid->model()->index(row, c).data(Qt::DisplayRole);
        return {};
    }

    QWidget page;
    QVBoxLayout* layout = new QVBoxLayout(&page); // owned by page
    std::unique_ptr<TProgressGrids> grids;
};

TEST_F(ProgressGridsTest, ChapterUpdatesRedrawOneRowAndKeepFilterAndCursor)
{
    db::MemDataset& ch = grids->ChapterData();
    ASSERT_EQ(ch.Filter(), "doc_id = 11");
    // Puts the cursor on chapter 3, away from the updated chapter 2, so that a cursor moved by the
    // update would show.
    ch.Last();
    const db::Bookmark current = ch.GetBookmark();
    int scrolls = 0;
    ch.AfterScroll = [&](db::Dataset&) { ++scrolls; };
    ModelWatch chapters(grids->ChapterGrid()->model());
    ModelWatch docs(grids->DocGrid()->model());

    grids->UpdateChapterRow(11, 2, "已检查", 5);
    grids->UpdateChapterRow(12, 1, "检查失败", 0); // a chapter of the document not shown
    grids->UpdateDocRowCounts("/d/甲.docx", 1, 5);

    EXPECT_EQ(chapters.resets, 0) << "the chapter grid is not rebuilt for one row";
    // Chapter 2 is row 1 of the filtered rows. The single entry also shows that updating document
    // 12's hidden chapter signalled nothing here.
    EXPECT_EQ(chapters.changedRows, (std::vector<int>{1}));
    EXPECT_EQ(docs.resets, 0) << "the document grid is not rebuilt for one row";
    EXPECT_EQ(docs.changedRows, (std::vector<int>{0}));
    EXPECT_EQ(scrolls, 0);
    EXPECT_TRUE(ch.Filtered());
    EXPECT_EQ(ch.Filter(), "doc_id = 11");
    EXPECT_EQ(ch.GetBookmark(), current);
    EXPECT_EQ(Shown(grids->ChapterGrid(), 1, "check_status_cn").toString(), QStringLiteral("已检查"));
    EXPECT_EQ(Shown(grids->ChapterGrid(), 1, "issue_count").toInt(), 5);
    EXPECT_EQ(Shown(grids->DocGrid(), 0, "checked_count").toInt(), 1);
    EXPECT_EQ(Shown(grids->DocGrid(), 0, "issue_count").toInt(), 5);

    // The hidden chapter holds its new values once its document is shown.
    ASSERT_TRUE(grids->LocateDoc("/d/乙.docx"));
    EXPECT_EQ(ch.Filter(), "doc_id = 12");
    EXPECT_EQ(Shown(grids->ChapterGrid(), 0, "check_status_cn").toString(), QStringLiteral("检查失败"));
    // The handler refers to the local scrolls, while the dataset lives on until TearDown.
    ch.AfterScroll = nullptr;
}

TEST_F(ProgressGridsTest, UpdatesFollowSortOrderAndTheCurrentDocumentsId)
{
    // Sorted by issue count, a chapter whose count changes moves; the
    // current chapter stays current.
    db::MemDataset& ch = grids->ChapterData();
    // All three counts start at 0, so raising chapter 1 to 9 sends it to the last row, index 2, in
    // ascending order.
    grids->ChapterGridBeforeSort("issue_count");
    ch.First();
    const db::Bookmark first = ch.GetBookmark();
    grids->UpdateChapterRow(11, 1, "已检查", 9);
    // The bookmark follows the record, not the row number, so it must still match after the move.
    EXPECT_EQ(ch.GetBookmark(), first);
    EXPECT_EQ(Shown(grids->ChapterGrid(), 2, "chapter_no_disp").toString(), QStringLiteral("1"));

    // The current document gets its id: its chapters are shown.
    ASSERT_TRUE(grids->LocateDoc("/d/丙.docx"));
    // Without an id the document filters on 0, which no chapter carries.
    EXPECT_EQ(ch.Filter(), "doc_id = 0");
    // The cursor stays on this document, so the new filter must come from the update itself.
    grids->UpdateDocRow("/d/丙.docx", 13, 2, 0, 0, 0, "", "", "检查中");
    EXPECT_EQ(ch.Filter(), "doc_id = 13");
    EXPECT_EQ(Shown(grids->DocGrid(), 2, "status_cn").toString(), QStringLiteral("检查中"));

    // Another document's id changes nothing of the chapters shown.
    grids->UpdateDocRow("/d/乙.docx", 12, 3, 1, 0, 0, "", "", "");
    EXPECT_EQ(ch.Filter(), "doc_id = 13");
    EXPECT_EQ(Shown(grids->DocGrid(), 1, "empty_count").toInt(), 1);
}

} // namespace
} // namespace zantoro
