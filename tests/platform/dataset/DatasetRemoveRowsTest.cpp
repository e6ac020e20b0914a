/*
 * Covers bulk removal of rows by key and calculated fields added while the dataset is open. The
 * table-driven test sets up sorting, an optional filter and a current row, attaches a recording
 * view, removes rows and then compares the cursor, the notifications, the view and the storage.
 * The later tests cover bookmarks, unknown fields and RecalcRow, which brings a single row up to
 * date when the data behind its calculated value changes.
 */
#include "DatasetFixture.h"

#include "platform/db/DataSource.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace zantoro::db::test {
namespace {

// One removal with its expected outcome. Two rows share id 2, so removed can be larger than the
// number of keys: four keys empty all five rows in "every row".
struct RemoveCase {
    const char* what;
    std::vector<long long> ids;   // the keys removed
    const char* current;          // the current row before
    bool filterOutTwo;            // Filter "id = 1"-like: rows with id 2 hidden
    std::vector<std::string> all; // every stored row afterwards, storage order
    std::vector<std::string> shown;
    const char* currentAfter; // "" on an empty view
    // AfterScroll calls during the removal: 0 if the current row stays, 1 if it was removed.
    int scrolls;
    int removed;
};

class DatasetRemoveRows : public ::testing::TestWithParam<RemoveCase> {};

// Rows a(1) d(2) c(3) b(2) e(5) in storage order, shown sorted by name, so
// that the view order is not the storage order.
TEST_P(DatasetRemoveRows, DropsStoredRowsAndKeepsTheRestInPlace)
{
    const RemoveCase& c = GetParam();
    auto ds = MakeDataset({{1, "a"}, {2, "d"}, {3, "c"}, {2, "b"}, {5, "e"}});
    ds->SetIndexFieldNames("name");
    int filterCalls = 0;
    if (c.filterOutTwo) {
        ds->OnFilterRecord = [&](Dataset& d, bool& accept) {
            ++filterCalls;
            accept = d.FieldByName("id").AsInteger() != 2;
        };
        ds->SetFiltered(true);
    }
    ASSERT_TRUE(ds->Locate("name", {QString::fromLatin1(c.current)}));
    int scrolls = 0;
    // Set after Locate, so that placing the cursor is not counted.
    ds->AfterScroll = [&](Dataset&) { ++scrolls; };
    DataSource src(ds.get());
    ViewRecorder rec;
    rec.SetDataSource(&src);
    // Switching the filter on and locating the row may have called the filter; only calls made by
    // RemoveRows count.
    filterCalls = 0;

    std::vector<QVariant> keys;
    for (long long id : c.ids)
        keys.emplace_back(id);
    EXPECT_EQ(ds->RemoveRows("id", keys), c.removed);

    EXPECT_EQ(filterCalls, 0) << "the rows that stay are not tested again";
    EXPECT_EQ(scrolls, c.scrolls);
    // However many rows go, the views get a single event, and none if no key matched.
    EXPECT_EQ(rec.events, c.removed > 0 ? std::vector<DataEvent>{DataEvent::DataSetChange} : std::vector<DataEvent>{});
    EXPECT_EQ(ds->IsEmpty() ? std::string() : ds->FieldByName("name").AsString(), c.currentAfter);
    EXPECT_EQ(Names(*ds), c.shown);
    // Without filter and index the walk gives storage order, which shows that the hidden rows went
    // too and the rest were not reordered.
    ds->SetFiltered(false);
    ds->SetIndexFieldNames("");
    EXPECT_EQ(Names(*ds), c.all);
}

// Removing id 2 with b current takes b and d out of a b c d e, and the cursor goes to c, the next
// row that stays. Removing c and e with e current leaves nothing after it, so the cursor falls
// back to d.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatasetRemoveRows,
    ::testing::Values(RemoveCase{"another row", {3}, "b", false, {"a", "d", "b", "e"}, {"a", "b", "d", "e"}, "b", 0, 1},
                      RemoveCase{"the current row", {2}, "b", false, {"a", "c", "e"}, {"a", "c", "e"}, "c", 1, 2},
                      RemoveCase{"the last rows", {3, 5}, "e", false, {"a", "d", "b"}, {"a", "b", "d"}, "d", 1, 2},
                      RemoveCase{"hidden rows", {2}, "c", true, {"a", "c", "e"}, {"a", "c", "e"}, "c", 0, 2},
                      RemoveCase{"every row", {1, 2, 3, 5}, "a", false, {}, {}, "", 1, 5},
                      RemoveCase{"keys that match nothing",
                                 {9},
                                 "a",
                                 false,
                                 {"a", "d", "c", "b", "e"},
                                 {"a", "b", "c", "d", "e"},
                                 "a",
                                 0,
                                 0}),
    CaseName<RemoveCase>);

TEST(DatasetRemoveRowsRules, BookmarksOfTheRestStayValidAndUnknownFieldsThrow)
{
    auto ds = MakeDataset({{1, "a"}, {2, "b"}, {3, "c"}});
    ds->Last();
    const Bookmark c = ds->GetBookmark();
    // Key 1 removes "a", which shifts the rows behind it; the bookmark of "c" must still find its
    // row.
    EXPECT_EQ(ds->RemoveRows("id", {QVariant(1), QString("x")}), 1) << "a key of another kind matches nothing";
    EXPECT_TRUE(ds->GotoBookmark(c));
    EXPECT_EQ(ds->FieldByName("name").AsString(), "c");
    EXPECT_THROW(ds->RemoveRows("nosuch", {QVariant(1)}), DatasetError);
}

// A calculated field added to an open dataset reads for every row; a row
// whose calculated value changed from outside is re-tested and redrawn alone.
TEST(DatasetCalculatedFieldWhileOpen, AddedFieldAndRecalculatedRow)
{
    auto ds = MakeDataset({{1, "a"}, {2, "b"}, {3, "c"}});
    std::vector<long long> ticked{2};
    DataSource src(ds.get());
    ViewRecorder rec;
    rec.SetDataSource(&src);
    Field& sel = ds->AddCalculatedField("is_selected", ftBoolean);
    ds->OnCalcFields = [&](Dataset& d) {
        const long long id = d.FieldByName("id").AsLargeInt();
        d.FieldByName("is_selected").SetAsBoolean(std::find(ticked.begin(), ticked.end(), id) != ticked.end());
    };
    // The one event comes from adding the field; setting the handler sends none.
    EXPECT_EQ(rec.events, (std::vector<DataEvent>{DataEvent::DataSetChange}));
    EXPECT_EQ(ds->FieldCount(), 4);
    // The row argument is a view position counted from 0, so 1 is row "b", whose id 2 is ticked.
    EXPECT_EQ(ds->DisplayTextAt(1, sel.Index()), "True");
    EXPECT_EQ(ds->DisplayTextAt(0, sel.Index()), "False");

    // A filter on the calculated value: a row that is ticked leaves it.
    ds->OnFilterRecord = [](Dataset& d, bool& accept) { accept = !d.FieldByName("is_selected").AsBoolean(); };
    ds->SetFiltered(true);
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"a", "c"}));
    ds->First();
    rec.events.clear();
    // The list lies outside the dataset, so RecalcRow has to be told which row is affected. Row
    // "c" then leaves the filter, and only "a" remains.
    ticked.push_back(3);
    ds->Last();
    ASSERT_TRUE(ds->RecalcRow(ds->GetBookmark()));
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"a"}));

    // Without a filter the row is redrawn alone.
    ds->SetFiltered(false);
    ds->First();
    rec.events.clear();
    rec.rows.clear();
    ticked.push_back(1);
    ASSERT_TRUE(ds->RecalcRow(ds->GetBookmark()));
    EXPECT_TRUE(rec.events.empty());
    // Row "a" is at view position 0, and no whole-dataset event goes with it.
    EXPECT_EQ(rec.rows, (std::vector<int>{0}));
    EXPECT_TRUE(sel.AsBoolean());

    ds->Edit();
    EXPECT_THROW(ds->AddCalculatedField("more", ftString, 5), DatasetError) << "not while a record is edited";
}

} // namespace
} // namespace zantoro::db::test
