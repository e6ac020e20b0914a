/*
 * Moves the cursor through small in-memory datasets and checks position, end flags, scroll
 * handlers, searches and bookmarks. Record numbers count from 1 over the visible rows in their
 * current order, so sorting or filtering changes them, while a bookmark stays with its row. A
 * search or bookmark jump that fails returns false and leaves the cursor where it was.
 */
#include "DatasetFixture.h"

#include "platform/db/DataSource.h"

#include <gtest/gtest.h>

namespace zantoro::db::test {
namespace {

TEST(DatasetCursor, WalksForwardAndBackWithEofAndBof)
{
    auto ds = MakeDataset({{1, "a"}, {2, "b"}, {3, "c"}});
    EXPECT_EQ(Names(*ds), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_TRUE(ds->Eof());
    EXPECT_EQ(ds->RecNo(), 3); // Next at the end stays on the last record

    // Last sets Eof by itself, with no further Next needed.
    ds->Last();
    EXPECT_TRUE(ds->Eof());
    std::vector<std::string> back;
    // Bof turns true only when Prior finds no earlier row, not on arrival at row 1; otherwise the
    // loop would end before collecting "a".
    while (!ds->Bof()) {
        back.push_back(ds->FieldByName("name").AsString());
        ds->Prior();
    }
    EXPECT_EQ(back, (std::vector<std::string>{"c", "b", "a"}));
    EXPECT_EQ(ds->RecNo(), 1);

    ds->SetRecNo(2);
    EXPECT_EQ(ds->FieldByName("name").AsString(), "b");
    EXPECT_FALSE(ds->Eof());
    EXPECT_FALSE(ds->Bof());
    EXPECT_EQ(ds->RecordCount(), 3);
}

TEST(DatasetCursor, EmptyDatasetHasNoRecord)
{
    auto ds = MakeDataset({});
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_TRUE(ds->Eof());
    EXPECT_TRUE(ds->Bof());
    // Zero stands for no record, both as record number and as bookmark.
    EXPECT_EQ(ds->RecNo(), 0);
    EXPECT_EQ(ds->GetBookmark(), 0);
    // Fields can still be read without a record: they are null, and as an integer give 0.
    EXPECT_TRUE(ds->FieldByName("id").IsNull());
    EXPECT_EQ(ds->FieldByName("id").AsInteger(), 0);
    EXPECT_THROW(ds->Delete(), DatasetError);
    // Unlike Delete, a move on an empty dataset does not throw.
    ds->Next();
    EXPECT_TRUE(ds->Eof());
}

TEST(DatasetCursor, ClosedDatasetRefusesNavigationAndCloseEmptiesMemoryRows)
{
    auto ds = MakeDataset({{1, "a"}});
    ds->Close();
    EXPECT_FALSE(ds->Active());
    EXPECT_THROW(ds->First(), DatasetError);
    EXPECT_THROW(ds->Append(), DatasetError);
    // The rows lived only in memory and went with Close; the three field definitions remain.
    ds->Open();
    EXPECT_TRUE(ds->IsEmpty());
    EXPECT_EQ(ds->FieldCount(), 3);
}

TEST(DatasetCursor, ScrollHandlersRunAroundEveryMoveAndCanBeChained)
{
    auto ds = MakeDataset({{1, "a"}, {2, "b"}});
    std::vector<std::string> log;
    ds->BeforeScroll = [&](Dataset& d) { log.push_back("before " + d.FieldByName("name").AsString()); };
    ds->AfterScroll = [&](Dataset& d) { log.push_back("after " + d.FieldByName("name").AsString()); };
    ds->First();
    ds->Next();
    // The cursor starts on "b", the last row. BeforeScroll still sees the row being left,
    // AfterScroll the row arrived at.
    EXPECT_EQ(log, (std::vector<std::string>{"before b", "after a", "before a", "after b"}));

    // Save, chain ("saved first, then ours") and restore.
    log.clear();
    Dataset::NotifyEvent saved = ds->AfterScroll;
    // Calls the saved copy, because ds->AfterScroll is now this lambda and would call itself
    // without end.
    ds->AfterScroll = [&, saved](Dataset& d) {
        saved(d);
        log.push_back("ours");
    };
    // An empty handler is skipped, so the log below holds no "before" entry.
    ds->BeforeScroll = nullptr;
    ds->Prior();
    EXPECT_EQ(log, (std::vector<std::string>{"after a", "ours"}));
    ds->AfterScroll = saved;
    log.clear();
    ds->Next();
    EXPECT_EQ(log, (std::vector<std::string>{"after b"}));
}

TEST(DatasetCursor, OpenRunsAfterOpenThenAfterScroll)
{
    MemDataset ds;
    ds.AddFieldDef("id", ftInteger);
    std::vector<std::string> log;
    ds.AfterOpen = [&](Dataset&) { log.push_back("open"); };
    ds.AfterScroll = [&](Dataset&) { log.push_back("scroll"); };
    ds.Open();
    // AfterScroll runs on opening even though the dataset has no rows.
    EXPECT_EQ(log, (std::vector<std::string>{"open", "scroll"}));
}

TEST(DatasetCursor, LocateByOneOrTwoFields)
{
    auto ds = MakeDataset({{1, "x"}, {2, "x"}, {2, "y"}, {3, "Tom"}});
    // Both fields must match: row 2 has id 2 but name "x", so the search goes on to row 3.
    EXPECT_TRUE(ds->Locate("id;name", {QVariant(2), QVariant("y")}));
    EXPECT_EQ(ds->RecNo(), 3);
    // The search covers rows before the cursor too: from row 3 it finds the first "x" in row 1.
    EXPECT_TRUE(ds->Locate("name", {QVariant("x")}));
    EXPECT_EQ(ds->RecNo(), 1);
    // A text value for an integer field compares numerically.
    EXPECT_TRUE(ds->Locate("id", {QVariant("3")}));
    EXPECT_EQ(ds->RecNo(), 4);

    ds->First();
    // Without options the case must match, so "tom" does not find "Tom".
    EXPECT_FALSE(ds->Locate("name", {QVariant("tom")}));
    EXPECT_EQ(ds->RecNo(), 1); // no move when nothing matches
    // With both options "to" matches the beginning of "Tom" in any case.
    EXPECT_TRUE(ds->Locate("name", {QVariant("to")}, loCaseInsensitive | loPartialKey));
    EXPECT_EQ(ds->RecNo(), 4);
    // Text that is not a number just finds nothing in an integer field. Too few values for the
    // fields, or an unknown field name, are errors and throw.
    EXPECT_FALSE(ds->Locate("id", {QVariant("abc")}));
    EXPECT_THROW(ds->Locate("id;name", {QVariant(1)}), DatasetError);
    EXPECT_THROW(ds->Locate("nope", {QVariant(1)}), DatasetError);
}

TEST(DatasetCursor, BookmarksSurviveFilterAndSort)
{
    auto ds = MakeDataset({{3, "c"}, {1, "a"}, {2, "b"}});
    // Before the sort, record numbers follow the order of insertion, so "b" is record 3 and "a" is
    // record 2.
    ds->SetRecNo(3); // "b"
    const Bookmark b = ds->GetBookmark();
    ds->SetRecNo(2);
    const Bookmark a = ds->GetBookmark();

    ds->SetIndexFieldNames("id");
    EXPECT_EQ(ds->FieldByName("name").AsString(), "a"); // current row kept through the sort
    ASSERT_TRUE(ds->GotoBookmark(b));
    // Sorted by id the order is a, b, c, so the bookmark taken at record 3 now leads to record 2.
    EXPECT_EQ(ds->RecNo(), 2);

    ds->SetFilter("id = 2");
    // The cursor is on "b", the one row the filter keeps, so it does not have to move.
    ds->SetFiltered(true);
    EXPECT_FALSE(ds->GotoBookmark(a)); // hidden: no move
    // Valid means the row still exists, even while the filter hides it; GotoBookmark also needs it
    // to be visible.
    EXPECT_TRUE(ds->BookmarkValid(a));
    EXPECT_EQ(ds->FieldByName("name").AsString(), "b");
    ds->SetFiltered(false);
    ASSERT_TRUE(ds->GotoBookmark(a));
    EXPECT_EQ(ds->FieldByName("name").AsString(), "a");
}

} // namespace
} // namespace zantoro::db::test
