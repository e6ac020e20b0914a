/*
 * Checks how a dataset's view is derived from its rows by a filter text, a filter handler and a
 * sort order, alone and combined. Each test changes one of these settings and compares the names
 * in view order, the record count or the cursor with what should result. The stored rows stay as
 * they are, so clearing a setting brings back hidden rows or the order of insertion. Several tests
 * also follow the cursor, which stays with its row as long as that row is visible.
 */
#include "DatasetFixture.h"

#include <gtest/gtest.h>

namespace zantoro::db::test {
namespace {

TEST(DatasetFilter, IntegerEqualsFilterSelectsRows)
{
    auto ds = MakeDataset({{1, "a"}, {2, "b"}, {1, "c"}, {kNull, "n"}});
    // A negative number is valid filter text, and the row with the null id does not match it or
    // the later filters. That row counts again once filtering is off, which gives 4.
    ds->SetFilter("id = -1");
    ds->SetFiltered(true);
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_EQ(ds->RecordCount(), 0);

    // A new text takes effect at once while filtering is on. Spacing, the case of the field name
    // and a plus sign make no difference to the match, yet the text is kept exactly as given.
    ds->SetFilter("id=1");
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"a", "c"}));
    ds->SetFilter("  ID  =  +2 ");
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"b"}));

    ds->SetFiltered(false);
    EXPECT_EQ(ds->RecordCount(), 4); // the text stays but applies only while filtered
    EXPECT_EQ(ds->Filter(), "  ID  =  +2 ");
}

TEST(DatasetFilter, RejectsOtherFormsAndKeepsTheFilter)
{
    auto ds = MakeDataset({{1, "a"}, {2, "b"}});
    ds->SetFilter("id = 1");
    ds->SetFiltered(true);
    // The accepted form is one integer field, an equals sign and one integer. The last text fails
    // by range: twenty nines exceed the 64-bit maximum of 9223372036854775807.
    for (const char* bad : {"id = ", "id > 1", "name = 'a'", "id = 1.5", "id = 1 and id = 2", "= 1", "1 = id",
                            "id = 99999999999999999999"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(ds->SetFilter(bad), DatasetError);
        EXPECT_EQ(ds->Filter(), "id = 1");
        EXPECT_EQ(ds->RecordCount(), 1);
    }
    EXPECT_THROW(ds->SetFilter("missing = 1"), DatasetError);
    EXPECT_EQ(ds->RecordCount(), 1);
    // An empty text lets both rows through although filtering is still switched on.
    ds->SetFilter("");
    EXPECT_EQ(ds->RecordCount(), 2);
}

TEST(DatasetFilter, TextAndOnFilterRecordMustBothPass)
{
    auto ds = MakeDataset({{1, "ab"}, {1, "cd"}, {2, "ab"}});
    ds->SetFilter("id = 1");
    // Row "cd" passes the text but not the handler, and the second "ab" passes the handler but has
    // id 2, so one row is left.
    ds->OnFilterRecord = [](Dataset& d, bool& accept) {
        accept = d.FieldByName("name").AsString().find('a') != std::string::npos;
    };
    EXPECT_EQ(ds->RecordCount(), 3); // nothing applies until Filtered is on
    ds->SetFiltered(true);
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"ab"}));

    // The handler's inputs changed: switching Filtered off and on re-evaluates.
    ds->OnFilterRecord = [](Dataset& d, bool& accept) { accept = d.FieldByName("name").AsString() == "cd"; };
    ds->SetFiltered(false);
    ds->SetFiltered(true);
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"cd"}));
}

TEST(DatasetFilter, CurrentRowStaysWhenVisibleElseFirst)
{
    auto ds = MakeDataset({{1, "a"}, {2, "b"}, {2, "c"}});
    ds->SetRecNo(3);
    ds->SetFilter("id = 2");
    ds->SetFiltered(true);
    EXPECT_EQ(ds->FieldByName("name").AsString(), "c");
    // The view is now "b", "c", so the same row moves from record number 3 to 2.
    EXPECT_EQ(ds->RecNo(), 2);

    int scrolls = 0;
    ds->AfterScroll = [&](Dataset&) { ++scrolls; };
    // Row "c" is hidden by this filter, so the cursor has to move to the first visible row.
    ds->SetFilter("id = 1");
    EXPECT_EQ(ds->FieldByName("name").AsString(), "a");
    EXPECT_EQ(scrolls, 1); // the current record changed
    ds->SetFiltered(false);
    EXPECT_EQ(scrolls, 1); // it did not
}

TEST(DatasetSort, IndexFieldNamesIsStableNullsFirstAndByCodePoint)
{
    auto ds = MakeDataset({{2, "10"}, {kNull, "b"}, {1, "2"}, {2, "Z"}, {1, "a"}, {kNull, ""}});
    // The two null ids lead, and ties keep the order of insertion: "b" before the empty name, "2"
    // before "a", "10" before "Z".
    ds->SetIndexFieldNames("id");
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"b", "", "2", "a", "10", "Z"}));

    ds->SetIndexFieldNames("name");
    // Empty text is not null; text sorts by code point: digits, upper, lower.
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"", "10", "2", "Z", "a", "b"}));

    ds->SetIndexFieldNames("");
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"10", "b", "2", "Z", "a", ""}));
    EXPECT_THROW(ds->SetIndexFieldNames("missing"), DatasetError);
}

TEST(DatasetSort, CodePointOrderBeyondTheBasicPlane)
{
    // U+FF21 (fullwidth A) is below U+1F600 by code point although its UTF-16
    // unit is above the surrogate that encodes U+1F600.
    auto ds = MakeDataset({{1, "\xF0\x9F\x98\x80"}, {2, "\xEF\xBC\xA1"}, {3, "\xE4\xB8\xAD"}});
    ds->SetIndexFieldNames("name");
    // By code point the order is U+4E2D, U+FF21, U+1F600. Comparing UTF-16 units would put U+1F600
    // second, since its first unit is 0xD83D, below 0xFF21.
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"\xE4\xB8\xAD", "\xEF\xBC\xA1", "\xF0\x9F\x98\x80"}));
}

TEST(DatasetSort, PostedRowMovesAndTheCursorFollows)
{
    auto ds = MakeDataset({{1, "a"}, {2, "b"}, {3, "c"}});
    ds->SetIndexFieldNames("id");
    ds->First();
    ds->Edit();
    ds->FieldByName("id").SetAsInteger(9);
    ds->Post();
    EXPECT_EQ(ds->FieldByName("name").AsString(), "a");
    // The ids are now 9, 2, 3, so "a" sorts last and the cursor goes with it from position 1 to 3.
    EXPECT_EQ(ds->RecNo(), 3);

    // With a filter the edited row may leave the view; the cursor keeps its place.
    ds->SetFilter("id = 2");
    // The current row "a" has id 9 and is hidden, which puts the cursor on "b". The edit below
    // therefore changes "b" and empties the view.
    ds->SetFiltered(true);
    ds->Edit();
    ds->FieldByName("id").SetAsInteger(5);
    ds->Post();
    EXPECT_TRUE(ds->IsEmpty());
    ds->SetFiltered(false);
    // The sort stayed in force throughout: the ids are 3, 5 and 9.
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"c", "b", "a"}));
}

TEST(DatasetSort, SortAndFilterTogether)
{
    auto ds = MakeDataset({{1, "d"}, {2, "x"}, {1, "b"}, {1, "c"}});
    ds->SetIndexFieldNames("name");
    ds->SetFilter("id = 1");
    ds->SetFiltered(true);
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"b", "c", "d"}));
    EXPECT_EQ(ds->RecordCount(), 3);
}

} // namespace
} // namespace zantoro::db::test
