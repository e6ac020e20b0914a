/*
 * Checks how column widths are stretched to fill a grid and how the cache of natural widths kept
 * for each grid behaves. One table test feeds plain vectors to FitColumnWidths; the fixture tests
 * change a shown grid through the free functions and look at the outcome through
 * FindGridWidthCache. The caches live outside the grid and are looked up by its pointer, so
 * TearDown frees them after each test. AutoFitGridColumns has to run before a test can read
 * natural widths, since a cache made by SetGridFixedColumns alone is empty.
 */
#include "gridctl/GridWidthCache.h"

#include "platform/db/MemDataset.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

namespace zantoro::gridctl {
namespace {

TEST(FitColumnWidths, StretchesFixesAndFallsBack)
{
    // The vectors run in parallel, one entry per column; current holds the widths before the call,
    // which show up in the result where a column is left alone.
    struct Case {
        const char* name;
        std::vector<int> natural, current;
        std::vector<bool> visible, fixed;
        int available;
        std::vector<int> expected;
    };
    // Free room is shared in proportion to natural width and rounded down, and the last stretched
    // column takes the rest. With 503 for 100, 200, 100 the first gets 100 * 503 / 400 = 125, the
    // second 251 and the last 503 - 376 = 127. A fixed column is taken off first: 503 - 200 leaves
    // 303 for two equal columns, so 151 and 152. Once the natural sum exceeds the room (400
    // against 276), natural widths are used, even for hidden columns.
    const Case cases[] = {
        {"proportional, last takes the remainder",
         {100, 200, 100},
         {1, 1, 1},
         {true, true, true},
         {false, false, false},
         503,
         {125, 251, 127}},
        {"second fixed", {100, 200, 100}, {1, 1, 1}, {true, true, true}, {false, true, false}, 503, {151, 200, 152}},
        {"too narrow: natural widths",
         {100, 200, 100},
         {7, 8, 9},
         {true, true, true},
         {false, false, false},
         276,
         {100, 200, 100}},
        {"hidden keeps its width",
         {100, 200, 100},
         {5, 5, 77},
         {true, true, false},
         {false, false, false},
         600,
         {200, 400, 77}},
        {"hidden gets natural when too narrow",
         {100, 200, 100},
         {5, 5, 77},
         {true, true, false},
         {false, false, false},
         250,
         {100, 200, 100}},
        {"all fixed: natural", {100, 100}, {1, 1}, {true, true}, {true, true}, 500, {100, 100}},
        {"nothing visible: unchanged", {100}, {3}, {false}, {false}, 500, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitColumnWidths(c.natural, c.current, c.visible, c.fixed, c.available), c.expected);
    }
}

// A shown grid of three columns over three records, with text in Chinese and Latin letters, for
// the tests that need real font metrics and a real client width.
class WidthCacheTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.AddFieldDef("doc_filename", db::ftString, 260);
        data.AddFieldDef("issue_count", db::ftInteger);
        data.AddFieldDef("status_cn", db::ftString, 20);
        data.CreateDataset();
        data.Open();
        for (int i = 0; i < 3; ++i) {
            data.Append();
            data.FieldByName("doc_filename").SetAsString("文档" + std::to_string(i) + ".docx");
            data.FieldByName("issue_count").SetAsInteger(i);
            data.FieldByName("status_cn").SetAsString("完成");
            data.Post();
        }
        source.SetDataSet(&data);
        grid = std::make_unique<widgets::DBGrid>();
        grid->SetDataSource(&source);
        grid->resize(900, 300);
        grid->show();
        // Lets the show and resize events through, so that ClientWidth is settled before a test
        // reads it.
        QApplication::processEvents();
    }
    void TearDown() override { FreeGridWidthCaches(); }

    // The width the visible columns have to add up to; the scroll bar allowance stays free.
    int Available() const { return grid->ClientWidth() - ScrollBarAllowance(*grid); }
    int VisibleSum() const
    {
        int sum = 0;
        // Hidden columns keep a width of their own, so they are counted as zero here.
        for (int i = 0; i < grid->ColumnCount(); ++i)
            sum += grid->Columns(i).Visible() ? grid->Columns(i).Width() : 0;
        return sum;
    }

    db::MemDataset data;
    db::DataSource source;
    std::unique_ptr<widgets::DBGrid> grid;
};

TEST_F(WidthCacheTest, BuildsNaturalWidthsAndFillsTheGrid)
{
    AutoFitGridColumns(grid.get());
    TGridWidthCache* cache = FindGridWidthCache(grid.get());
    ASSERT_NE(cache, nullptr);
    ASSERT_TRUE(cache->IsValid());
    // The exact widths depend on the font, so only a lower bound is checked: the caption's advance
    // plus 40 pixels.
    const QFontMetrics fm(grid->font());
    for (int i = 0; i < 3; ++i)
        EXPECT_GE(cache->NaturalWidths()[static_cast<size_t>(i)],
                  fm.horizontalAdvance(grid->Columns(i).Title().Caption()) + 40);
    EXPECT_EQ(VisibleSum(), Available());

    // Fixed columns keep their natural width; names match ignoring case.
    SetGridFixedColumns(grid.get(), {"ISSUE_COUNT"});
    EXPECT_EQ(grid->Columns(1).Width(), cache->NaturalWidths()[1]);
    EXPECT_EQ(VisibleSum(), Available());

    // A hidden column is left alone while the others fill the room.
    grid->Columns(2).SetWidth(33);
    // Width 33 is set before hiding, as a value that no fit would give, so a change to the hidden
    // column would show.
    grid->Columns(2).SetVisible(false);
    AutoFitGridColumns(grid.get());
    EXPECT_EQ(grid->Columns(2).Width(), 33);
    EXPECT_EQ(VisibleSum(), Available());
}

TEST_F(WidthCacheTest, MinimumWidthNeedsACacheAndTheExactName)
{
    // Without a cache the call neither stores the minimum nor creates a cache to hold it.
    SetGridColumnMinWidth(grid.get(), "doc_filename", 280);
    EXPECT_EQ(FindGridWidthCache(grid.get()), nullptr);

    SetGridFixedColumns(grid.get(), {"doc_filename"}); // an empty cache; no width changes yet
    TGridWidthCache* cache = FindGridWidthCache(grid.get());
    ASSERT_NE(cache, nullptr);
    EXPECT_TRUE(cache->NaturalWidths().empty());

    AutoFitGridColumns(grid.get());
    // The name must match in case here, unlike the list of fixed columns, so this call changes
    // nothing and the natural width stays below 400.
    SetGridColumnMinWidth(grid.get(), "DOC_FILENAME", 400);
    EXPECT_LT(cache->NaturalWidths()[0], 400);
    SetGridColumnMinWidth(grid.get(), "doc_filename", 400);
    EXPECT_EQ(cache->NaturalWidths()[0], 400);
    // Setting the minimum refits the grid at once; no further AutoFitGridColumns call is made
    // before this check.
    EXPECT_EQ(grid->Columns(0).Width(), 400); // a fixed column shows its natural width
}

TEST_F(WidthCacheTest, ReopeningInvalidatesAndChainsTheWindowsHandler)
{
    int windowOpens = 0;
    // Set before the first fit, so that the cache finds it when it hooks AfterOpen and has to call
    // it along.
    data.AfterOpen = [&](db::Dataset&) { ++windowOpens; };
    AutoFitGridColumns(grid.get());
    TGridWidthCache* cache = FindGridWidthCache(grid.get());
    ASSERT_TRUE(cache->Hooked());
    data.Close();
    data.Open();
    // Reopening only marks the cache invalid; it stays registered and the window's own handler
    // still runs once.
    EXPECT_FALSE(cache->IsValid());
    EXPECT_EQ(windowOpens, 1);

    // The cache goes with its grid and gives the handler back.
    grid.reset();
    data.Close();
    data.Open();
    // The count goes from 1 to 2: the window's handler is back and no call goes to the destroyed
    // cache.
    EXPECT_EQ(windowOpens, 2);
}

TEST_F(WidthCacheTest, TooNarrowGridUsesNaturalWidths)
{
    AutoFitGridColumns(grid.get());
    // Copied, so that the second fit is compared with the widths of the first whatever it does to
    // the cache.
    std::vector<int> natural = FindGridWidthCache(grid.get())->NaturalWidths();
    // Each natural width is at least its caption plus 40, so three columns always need more than 3
    // * 40 = 120 pixels.
    grid->resize(120, 300);
    QApplication::processEvents();
    AutoFitGridColumns(grid.get());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(grid->Columns(i).Width(), natural[static_cast<size_t>(i)]);
}

TEST(WidthCacheNull, NullAndEmptyGridsDoNothing)
{
    AutoFitGridColumns(nullptr);
    SetGridFixedColumns(nullptr, {"a"});
    SetGridColumnMinWidth(nullptr, "a", 10);
    // It has no data source and so no columns; fitting it must not leave a cache behind.
    widgets::DBGrid empty;
    AutoFitGridColumns(&empty);
    EXPECT_EQ(FindGridWidthCache(&empty), nullptr);
}

} // namespace
} // namespace zantoro::gridctl
