/*
 * Drives an in-memory dataset through its edit cycle and checks state changes, value conversion,
 * calculated fields and appends, both plain and under a filter. Most tests fill rows with
 * MakeDataset, move the cursor, write through FieldByName and read the current row back, so they
 * pin where the cursor lands as much as what is stored. Names walks the view and leaves the cursor
 * at its end, so a check on the current row has to come before that call or follow a new
 * positioning.
 */
#include "DatasetFixture.h"

#include "platform/db/DataSource.h"

#include <gtest/gtest.h>

namespace zantoro::db::test {
namespace {

TEST(DatasetEdit, EditPostCancelAndDelete)
{
    auto ds = MakeDataset({{1, "a"}, {2, "b"}, {3, "c"}});
    // Record numbers count from 1, so this is row "b".
    ds->SetRecNo(2);
    ds->Edit();
    EXPECT_EQ(ds->State(), DatasetState::Edit);
    ds->FieldByName("name").SetAsString("B");
    EXPECT_EQ(ds->FieldByName("name").AsString(), "B");
    ds->Cancel();
    EXPECT_EQ(ds->FieldByName("name").AsString(), "b");

    ds->Edit();
    ds->FieldByName("name").SetAsString("B");
    ds->Next(); // navigation posts the pending edit
    EXPECT_EQ(ds->State(), DatasetState::Browse);
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"a", "B", "c"}));

    ds->SetRecNo(2);
    // Deleting leaves the cursor on the row that followed, here "c". Deleting the last row has no
    // follower, so the cursor falls back to the row before it, which is "a" by then.
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("name").AsString(), "c");
    ds->Last();
    ds->Delete();
    EXPECT_EQ(ds->FieldByName("name").AsString(), "a");
    EXPECT_EQ(ds->RecordCount(), 1);
}

TEST(DatasetEdit, WritesAreCheckedAndConverted)
{
    auto ds = MakeDataset({{1, "a"}});
    Field& id = ds->FieldByName("id");
    EXPECT_THROW(id.SetAsInteger(2), DatasetError); // browse mode
    ds->Edit();
    // A failed conversion leaves the dataset in Edit, so the writes below need no second Edit.
    EXPECT_THROW(id.SetAsString("abc"), DatasetError);
    // Text is trimmed before it is parsed, so " 42 " gives 42.
    id.SetAsString(" 42 ");
    EXPECT_EQ(id.AsInteger(), 42);
    // Empty text in an integer field means null, not zero, and the null survives the Post below.
    id.SetAsString("");
    EXPECT_TRUE(id.IsNull());
    ds->FieldByName("flag").SetAsString("True");
    EXPECT_TRUE(ds->FieldByName("flag").AsBoolean());
    EXPECT_EQ(ds->FieldByName("flag").AsString(), "True");
    ds->FieldByName("name").SetAsInteger(7);
    EXPECT_EQ(ds->FieldByName("name").AsString(), "7");
    // ReadOnly blocks writes even in Edit state, but it does not stop the record from being
    // posted.
    ds->FieldByName("name").ReadOnly = true;
    EXPECT_THROW(ds->FieldByName("name").SetAsString("x"), DatasetError);
    ds->Post();
    EXPECT_TRUE(ds->FieldByName("id").IsNull());
}

TEST(DatasetEdit, CalculatedFieldsAndGetTextHooks)
{
    MemDataset ds;
    ds.AddFieldDef("id", ftInteger);
    ds.CreateDataset();
    Field& sel = ds.AddCalculatedField("is_selected", ftBoolean);
    std::vector<int> selected{2};
    // The handler captures the list by reference, so a later change to the list shows up without
    // touching the dataset.
    ds.OnCalcFields = [&](Dataset& d) {
        const int id = d.FieldByName("id").AsInteger();
        d.FieldByName("is_selected").SetAsBoolean(std::find(selected.begin(), selected.end(), id) != selected.end());
    };
    sel.OnGetText = [](Field& f, std::string& text, bool) { text = f.AsBoolean() ? "是" : "否"; };
    ds.Open();
    for (int i = 1; i <= 3; ++i) {
        ds.Append();
        ds.FieldByName("id").SetAsInteger(i);
        ds.Post();
    }
    // Positions here count from 0, unlike record numbers: position 1 is the row with id 2, the one
    // id selected so far. The cursor need not be on that row.
    EXPECT_EQ(ds.DisplayTextAt(0, sel.Index()), "否");
    EXPECT_EQ(ds.DisplayTextAt(1, sel.Index()), "是");
    selected.push_back(3); // calculated on every read
    EXPECT_EQ(ds.DisplayTextAt(2, sel.Index()), "是");
    ds.SetRecNo(3);
    EXPECT_TRUE(sel.AsBoolean());
    EXPECT_EQ(sel.DisplayText(), "是");
    // A calculation may not write data fields.
    ds.OnCalcFields = [](Dataset& d) { d.FieldByName("id").SetAsInteger(0); };
    // The calculation runs inside the read, so its error comes out of AsBoolean. The dataset must
    // still be back in Browse afterwards.
    EXPECT_THROW(sel.AsBoolean(), DatasetError);
    EXPECT_EQ(ds.State(), DatasetState::Browse);
}

TEST(DatasetEdit, AppendRunsScrollHandlersInInsertState)
{
    auto ds = MakeDataset({{1, "a"}});
    std::vector<bool> inInsert;
    ds->AfterScroll = [&](Dataset& d) { inInsert.push_back(d.State() == DatasetState::Insert); };
    ds->Append();
    ds->FieldByName("id").SetAsInteger(2);
    ds->Post();
    // One entry means one scroll: Append fires it when the state is already Insert, and Post adds
    // none because the new row is already current.
    EXPECT_EQ(inInsert, (std::vector<bool>{true}));
    EXPECT_EQ(ds->RecNo(), 2);
    EXPECT_EQ(ds->FieldByName("id").AsInteger(), 2);
}

// Appending to a filtered, unsorted dataset tests the new row alone and
// leaves the view and cursor as a full pass would.
TEST(DatasetEdit, AppendToAFilteredViewTestsOnlyTheNewRow)
{
    struct Case {
        const char* what;
        std::vector<Rec> before;
        int currentPos; // view position made current before the append (-1: none)
        Rec appended;
        std::vector<std::string> shown;
        std::string current; // "" when the view is empty
    };
    const Case cases[] = {
        {"new row passes: it becomes current", {{1, "a"}, {2, "b"}, {1, "c"}}, 0, {1, "d"}, {"a", "c", "d"}, "d"},
        {"new row hidden: the cursor keeps its row", {{1, "a"}, {2, "b"}, {1, "c"}}, 0, {2, "d"}, {"a", "c"}, "a"},
        {"hidden into an empty view", {{2, "a"}}, -1, {2, "b"}, {}, ""},
        {"first shown row of an empty view", {{2, "a"}}, -1, {1, "b"}, {"b"}, "b"},
    };
    for (const Case& c : cases) {
        auto ds = MakeDataset(c.before);
        ds->SetFilter("id = 1");
        int tests = 0;
        ds->OnFilterRecord = [&](Dataset& d, bool& accept) {
            ++tests;
            // No case uses the name "z", so the handler accepts what it sees and serves as a
            // counter; the expression alone decides visibility.
            accept = d.FieldByName("name").AsString() != "z";
        };
        ds->SetFiltered(true);
        if (c.currentPos >= 0)
            ds->SetRecNo(c.currentPos + 1);
        // Drops the calls made while the filter was switched on, leaving just those of the append.
        tests = 0;
        ds->Append();
        ds->FieldByName("id").SetAsLargeInt(c.appended.id);
        ds->FieldByName("name").SetAsString(c.appended.name);
        ds->Post();
        // The handler runs for a row the expression lets through.
        EXPECT_EQ(tests, c.appended.id == 1 ? 1 : 0) << c.what;
        EXPECT_EQ(ds->IsEmpty() ? std::string() : ds->FieldByName("name").AsString(), c.current) << c.what;
        // With "a", "c", "d" shown and "d" current, RecNo is 3 and Bof must be false; when the
        // cursor stays on "a", RecNo is 1 and Bof must be true.
        EXPECT_EQ(ds->Bof(), ds->RecNo() <= 1) << c.what;
        EXPECT_EQ(Names(*ds), c.shown) << c.what;
    }
}

} // namespace
} // namespace zantoro::db::test
