/*
 * Checks UpdateRow, which writes field values into a row found by bookmark without moving the
 * cursor or firing the post and scroll events. The views should hear as little as possible: one
 * changed row if the view keeps its shape, a whole-dataset change if the row leaves the filter or
 * the sort field is written. The table covers these outcomes; the last test adds hidden rows, held
 * notifications, rejected values and a pending edit.
 */
#include "DatasetFixture.h"

#include "platform/db/DataSource.h"
#include "platform/db/DbError.h"

#include <gtest/gtest.h>

namespace zantoro::db::test {
namespace {

// A link that knows only whole-dataset events.
struct PlainLink : DataLink {
    std::vector<DataEvent> events;
    void DataSetEvent(DataEvent e, Field*) override { events.push_back(e); }
};

// Finds a row by name and puts the cursor back afterwards, since Locate moves it. Returns 0 if
// there is no match. A row hidden by the filter has to be made visible first, as the last test
// does.
Bookmark RowNamed(Dataset& ds, const std::string& name)
{
    const Bookmark keep = ds.GetBookmark();
    Bookmark found = 0;
    if (ds.Locate("name", {QString::fromStdString(name)}))
        found = ds.GetBookmark();
    ds.GotoBookmark(keep);
    return found;
}

struct UpdateCase {
    const char* what;
    bool filterOnId;     // Filter "id = 1" switched on
    bool sortByName;     // index field names "name"
    long long newId;     // id written into row "b"
    std::string newName; // name written into row "b"
    std::vector<std::string> shown;
    bool rebuilt;   // the views got DataSetChange instead of one row
    // Compared only if rebuilt is false; a rebuilt view reports no row position.
    int changedPos; // view position reported for the row (-1: hidden)
};

class DatasetUpdateRow : public ::testing::TestWithParam<UpdateCase> {};

TEST_P(DatasetUpdateRow, WritesTheRowWhereItIsAndTellsTheViewsNoMoreThanNeeded)
{
    const UpdateCase& c = GetParam();
    auto ds = MakeDataset({{1, "a"}, {1, "b"}, {2, "c"}, {1, "d"}});
    int filterCalls = 0;
    if (c.filterOnId) {
        ds->SetFilter("id = 1");
        // The expression alone decides which rows are shown; this handler accepts each row it gets
        // and serves to count the tests.
        ds->OnFilterRecord = [&](Dataset&, bool& accept) {
            ++filterCalls;
            accept = true;
        };
        ds->SetFiltered(true);
    }
    if (c.sortByName)
        ds->SetIndexFieldNames("name");
    const Bookmark b = RowNamed(*ds, "b");
    ds->Last(); // "d" is current
    int scrolls = 0;
    // The counters are attached after the cursor has been placed on "d", so they see only what
    // UpdateRow causes.
    ds->AfterScroll = [&](Dataset&) { ++scrolls; };
    int posts = 0;
    ds->AfterPost = [&](Dataset&) { ++posts; };
    DataSource src(ds.get());
    ViewRecorder rec;
    rec.SetDataSource(&src);
    int dataChanges = 0;
    src.OnDataChange = [&](DataSource&, Field*) { ++dataChanges; };
    filterCalls = 0;

    ASSERT_TRUE(ds->UpdateRow(b, {{"id", QVariant(c.newId)}, {"name", QString::fromStdString(c.newName)}}));

    EXPECT_EQ(ds->FieldByName("name").AsString(), "d") << "the cursor stays";
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(posts, 0);
    // The data source reports one change whether the views redraw a single row or everything.
    EXPECT_EQ(dataChanges, 1);
    if (c.rebuilt) {
        EXPECT_EQ(rec.events, (std::vector<DataEvent>{DataEvent::DataSetChange}));
        EXPECT_TRUE(rec.rows.empty());
    } else {
        EXPECT_TRUE(rec.events.empty());
        EXPECT_EQ(rec.rows, (std::vector<int>{c.changedPos}));
        if (c.filterOnId) {
            EXPECT_EQ(filterCalls, 1) << "only the written row is tested against the filter";
        }
    }
    EXPECT_EQ(Names(*ds), c.shown);
    // The new id may have taken the row out of the filter, so it is switched off before the row is
    // looked up by its new values.
    ds->SetFiltered(false);
    ds->Locate("id;name", {QVariant(c.newId), QString::fromStdString(c.newName)});
    EXPECT_EQ(ds->GetBookmark(), b) << "the row keeps its bookmark and holds the new values";
}

// Writing the sort field rebuilds the view even if the order stays the same: "b2" remains between
// "a" and "c", while "z" moves the row from position 1 to 3. Without sorting, the same new name is
// only a redraw of position 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DatasetUpdateRow,
    ::testing::Values(UpdateCase{"plain", false, false, 7, "b2", {"a", "b2", "c", "d"}, false, 1},
                      UpdateCase{"stays in the filter", true, false, 1, "b2", {"a", "b2", "d"}, false, 1},
                      UpdateCase{"leaves the filter", true, false, 2, "b2", {"a", "d"}, true, -1},
                      UpdateCase{"keeps its place in the order", false, true, 1, "b2", {"a", "b2", "c", "d"}, true, 1},
                      UpdateCase{"moves in the order", false, true, 1, "z", {"a", "c", "d", "z"}, true, -1}),
    CaseName<UpdateCase>);

TEST(DatasetUpdateRowRules, HiddenRowsSortOrderHeldEventsAndBadFields)
{
    auto ds = MakeDataset({{1, "a"}, {2, "b"}, {1, "c"}});
    // Prepares the rejected write to "flag" further down.
    ds->FieldByName("flag").ReadOnly = true;
    ds->SetFilter("id = 1");
    ds->SetFiltered(true);
    DataSource src(ds.get());
    ViewRecorder rec;
    rec.SetDataSource(&src);
    PlainLink plain;
    plain.SetDataSource(&src);

    // RowNamed can find "b" only while it is visible; its bookmark stays usable once the filter
    // hides it again.
    ds->SetFiltered(false);
    const Bookmark hidden = RowNamed(*ds, "b");
    ds->SetFiltered(true);
    rec.events.clear();
    plain.events.clear();
    // A hidden row that stays hidden is written; the views hear of no visible row.
    ASSERT_TRUE(ds->UpdateRow(hidden, {{"name", QString("b2")}}));
    EXPECT_EQ(rec.rows, (std::vector<int>{-1}));
    EXPECT_EQ(plain.events, (std::vector<DataEvent>{DataEvent::DataSetChange}))
        << "a link without row redraws takes it as a change of the whole dataset";
    ds->SetFiltered(false);
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"a", "b2", "c"}));

    // Held display updates: nothing now, one DataSetChange at the end.
    rec.events.clear();
    rec.rows.clear();
    // The write itself is not delayed, only the news of it, which is gathered into one event when
    // the controls are enabled again.
    ds->DisableControls();
    ds->UpdateRow(hidden, {{"name", QString("b3")}});
    EXPECT_TRUE(rec.events.empty());
    EXPECT_TRUE(rec.rows.empty());
    ds->EnableControls();
    EXPECT_EQ(rec.events, (std::vector<DataEvent>{DataEvent::DataSetChange}));

    // Values are converted as a post would; bad fields throw and change nothing.
    const Bookmark a = RowNamed(*ds, "a");
    // The string "42" can be converted to the integer field; "x" below cannot and throws, leaving
    // 42 in place.
    ds->UpdateRow(a, {{"id", QString("42")}});
    ds->First();
    EXPECT_EQ(ds->FieldByName("id").AsInteger(), 42);
    EXPECT_THROW(ds->UpdateRow(a, {{"nosuch", QVariant(1)}}), DatasetError);
    EXPECT_THROW(ds->UpdateRow(a, {{"flag", QVariant(true)}}), DatasetError);
    EXPECT_THROW(ds->UpdateRow(a, {{"id", QString("x")}}), DatasetError);
    EXPECT_EQ(ds->FieldByName("id").AsInteger(), 42);
    // An unknown bookmark is answered with false, unlike an unknown or read-only field, which
    // throws.
    EXPECT_FALSE(ds->UpdateRow(999, {{"name", QString("z")}}));

    // A pending edit is posted first, as every move of the cursor does.
    ds->Edit();
    ds->FieldByName("name").SetAsString("a-edited");
    // The edit is open on "a" while another row is written. Both changes must survive, and the
    // last posted bookmark is still that of "a", because UpdateRow's own write does not count as a
    // post.
    ds->UpdateRow(hidden, {{"name", QString("b4")}});
    EXPECT_EQ(ds->State(), DatasetState::Browse);
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"a-edited", "b4", "c"}));
    EXPECT_EQ(ds->LastPostedBookmark(), a);
}

} // namespace
} // namespace zantoro::db::test
