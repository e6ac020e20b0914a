/*
 * Runs QueryDataset against a real SQLite file and checks the path from SQL text and parameters to
 * typed fields, row movement and reopening. Fixture tests share one schema of documents and
 * chapters, filled anew for each test, so the expected counts come straight from those rows.
 * SetSQL and SetParam come before Open; Open runs the query and builds the fields, and Close drops
 * them unless CreateFields made them persistent. Data changed through the same connection shows up
 * in a dataset only after Refresh or another Open.
 */
#include "platform/db/QueryDataset.h"
#include "platform/db/DataSource.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbValue.h"

#include "support/support_TempDir.h"

#include <gtest/gtest.h>

namespace zantoro::db {
namespace {

// Documents 1, 2 and 3 have two, one and three chapters. The counts differ on purpose: a detail
// query's RecordCount alone tells which document it was run for.
class QueryDatasetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.Open(dir.file("t.db"));
        // Document 2 has the only null note, and the three statuses differ, so a filter or sort on
        // status has one possible result. Changing a row here shifts expected values in several
        // tests.
        conn.Exec("CREATE TABLE docs (doc_id INTEGER PRIMARY KEY, doc_path VARCHAR(2048), note TEXT, "
                  "status TEXT, created_at DATETIME);"
                  "CREATE TABLE chapters (doc_id INTEGER, chapter_id INTEGER, chapter_no VARCHAR(100));"
                  "INSERT INTO docs VALUES (1, '/a.docx', 'n1', 'completed', '2024-01-02 03:04:05');"
                  "INSERT INTO docs VALUES (2, '/b.docx', NULL, 'pending', '2024-02-02 03:04:05');"
                  "INSERT INTO docs VALUES (3, '/c.docx', 'n3', 'failed', '2024-03-02 03:04:05');"
                  "INSERT INTO chapters VALUES (1, 1, '1'), (1, 2, '2'), (2, 1, '1'), (3, 1, '10'), "
                  "(3, 2, '2'), (3, 3, '3');");
    }

    // Declared before conn, so it is destroyed after it: the connection goes first, while the
    // folder object still exists.
    test::TempDir dir;
    DbConnection conn;
};

TEST_F(QueryDatasetTest, OpensWithBoundParametersAndMappedTypes)
{
    QueryDataset q(conn);
    // The columns done and f are expressions without a declared type, so their field types have to
    // come from the values. The filter drops document 3, which leaves two rows.
    q.SetSQL("SELECT doc_id, doc_path, note, created_at, status = :s AS done, 1.5 AS f "
             "FROM docs WHERE status <> :skip ORDER BY doc_id");
    // One name is given with the colon and the next without; both must reach their placeholder.
    q.SetParam(":s", QVariant("completed"));
    q.SetParam("skip", QVariant("failed"));
    q.Open();
    ASSERT_EQ(q.RecordCount(), 2);
    EXPECT_EQ(q.FieldByName("doc_id").DataType(), ftInteger);
    EXPECT_EQ(q.FieldByName("doc_path").DataType(), ftString);
    EXPECT_EQ(q.FieldByName("doc_path").Size(), 2048);
    EXPECT_EQ(q.FieldByName("note").DataType(), ftMemo);
    EXPECT_EQ(q.FieldByName("created_at").DataType(), ftString);
    EXPECT_EQ(q.FieldByName("done").DataType(), ftLargeint);
    EXPECT_EQ(q.FieldByName("f").DataType(), ftFloat);
    EXPECT_EQ(q.FieldByName("created_at").AsString(), "2024-01-02 03:04:05");
    // Row 1 has status 'completed', equal to :s, and SQLite yields the comparison as the integer
    // 1.
    EXPECT_EQ(q.FieldByName("done").AsInteger(), 1);
    q.Next();
    EXPECT_TRUE(q.FieldByName("note").IsNull());
    EXPECT_EQ(q.FieldByName("doc_path").AsString(), "/b.docx");

    // Dynamic fields go with Close.
    q.Close();
    EXPECT_EQ(q.FieldCount(), 0);
}

TEST_F(QueryDatasetTest, ParameterTextIsNeverSql)
{
    QueryDataset q(conn);
    q.SetSQL("SELECT doc_id FROM docs WHERE status = :s");
    // Pasted into the SQL, this text would make the condition true for all three rows. Bound as a
    // value, it is compared whole with status and matches none.
    q.SetParam("s", QVariant("x' OR '1'='1"));
    q.Open();
    EXPECT_TRUE(q.IsEmpty());
}

TEST(QueryDatasetMapColumn, DeclaredTypesMapToFieldTypes)
{
    // first is the type of the column's first value as an integer. It decides the result where
    // decl is empty; with a null there too, or with an unknown declaration, the column becomes a
    // memo.
    struct Case {
        const char* decl;
        int first;
        FieldType type;
        int size;
    };
    const int kNull = static_cast<int>(DbValue::Type::Null);
    const Case cases[] = {
        {"INTEGER", kNull, ftInteger, 0},
        {"int", kNull, ftInteger, 0},
        {"BIGINT", kNull, ftLargeint, 0},
        {"BOOLEAN", kNull, ftBoolean, 0},
        {"VARCHAR(260)", kNull, ftString, 260},
        {"NVARCHAR(20)", kNull, ftString, 20},
        {"TEXT", kNull, ftMemo, 0},
        {"CLOB", kNull, ftMemo, 0},
        {"REAL", kNull, ftFloat, 0},
        {"DOUBLE", kNull, ftFloat, 0},
        {"DATETIME", kNull, ftString, 20},
        {"TIMESTAMP", kNull, ftString, 20},
        {"BLOB", kNull, ftBlob, 0},
        {"", static_cast<int>(DbValue::Type::Integer), ftLargeint, 0},
        {"", static_cast<int>(DbValue::Type::Float), ftFloat, 0},
        {"", static_cast<int>(DbValue::Type::Text), ftMemo, 0},
        {"", kNull, ftMemo, 0},
        {"WHATEVER", kNull, ftMemo, 0},
    };
    for (const Case& c : cases) {
        // Names the declaration in a failure message, since the checks below are the same for all
        // cases.
        SCOPED_TRACE(c.decl);
        FieldDef d = QueryDataset::MapColumn("x", c.decl, c.first);
        EXPECT_EQ(d.type, c.type);
        EXPECT_EQ(d.size, c.size);
    }
}

TEST_F(QueryDatasetTest, SortedFieldsSortsInMemoryBothWays)
{
    QueryDataset q(conn);
    q.SetSQL("SELECT doc_id, status FROM docs ORDER BY doc_id");
    q.Open();
    // Lower-case and mixed-case direction words are both used in this test, so the direction is
    // read without regard to case.
    q.SetSortedFields("status Desc");
    std::vector<std::string> got;
    for (q.First(); !q.Eof(); q.Next())
        got.push_back(q.FieldByName("status").AsString());
    EXPECT_EQ(got, (std::vector<std::string>{"pending", "failed", "completed"}));
    q.SetSortedFields("doc_id ASC");
    q.First();
    EXPECT_EQ(q.FieldByName("doc_id").AsInteger(), 1);
    EXPECT_THROW(q.SetSortedFields("doc_id sideways"), DatasetError);
    EXPECT_THROW(q.SetSortedFields("nope Asc"), DatasetError);
    // The two refused calls must leave the earlier sort order in place.
    EXPECT_EQ(q.SortedFields(), "doc_id ASC");
}

TEST_F(QueryDatasetTest, DetailFollowsEveryMasterScroll)
{
    QueryDataset master(conn);
    master.SetSQL("SELECT doc_id, doc_path FROM docs ORDER BY doc_id");
    DataSource masterSource(&master);
    QueryDataset detail(conn);
    detail.SetSQL("SELECT chapter_no FROM chapters WHERE doc_id = :doc_id ORDER BY chapter_id");
    detail.SetMasterSource(&masterSource);
    // Counts runs of the detail query: the explicit Open, then one for Next and one for Last,
    // which makes 3.
    int opens = 0;
    detail.AfterOpen = [&](Dataset&) { ++opens; };

    master.Open();
    detail.Open();
    EXPECT_EQ(detail.RecordCount(), 2);
    master.Next();
    EXPECT_EQ(detail.RecordCount(), 1);
    master.Last();
    EXPECT_EQ(detail.RecordCount(), 3);
    EXPECT_EQ(opens, 3);

    // While the master's display updates are held, the detail waits for the end.
    master.DisableControls();
    // The master is now on document 1, yet the detail still holds document 3's three chapters
    // until EnableControls runs it again and gives two.
    master.First();
    EXPECT_EQ(detail.RecordCount(), 3);
    master.EnableControls();
    EXPECT_EQ(detail.RecordCount(), 2);

    master.Close(); // no master row: the parameter is null
    EXPECT_TRUE(detail.IsEmpty());
}

TEST_F(QueryDatasetTest, PersistentFieldsWithConvertedMemoAndCalculatedField)
{
    QueryDataset q(conn);
    q.SetSQL("SELECT doc_id, note FROM docs ORDER BY doc_id");
    // Opening once fills FieldDefs from the result. They outlast Close, so they can be edited
    // before CreateFields turns them into fields.
    q.Open();
    q.Close();
    for (FieldDef& d : q.FieldDefs()) {
        if (IsMemoType(d.type)) {
            d.type = ftString;
            d.size = 2048;
        }
    }
    q.CreateFields();
    Field& calc = q.AddCalculatedField("is_selected", ftBoolean);
    q.OnCalcFields = [](Dataset& d) {
        d.FieldByName("is_selected").SetAsBoolean(d.FieldByName("doc_id").AsInteger() == 2);
    };
    q.Open();
    EXPECT_EQ(q.FieldByName("note").DataType(), ftString);
    EXPECT_EQ(q.FieldCount(), 3);
    // Record numbers start at 1, so this is document 2, the one row for which the handler sets
    // true. The calc reference was taken before Open and must stay valid.
    q.SetRecNo(2);
    EXPECT_TRUE(calc.AsBoolean());
    q.Close();
    EXPECT_EQ(q.FieldCount(), 3); // persistent fields stay

    q.SetSQL("SELECT doc_id FROM docs");
    EXPECT_THROW(q.Open(), DatasetError); // the persistent field "note" has no column
    EXPECT_FALSE(q.Active());
}

TEST_F(QueryDatasetTest, RefreshRereadsAndKeepsThePosition)
{
    QueryDataset q(conn);
    q.SetSQL("SELECT doc_id, status FROM docs ORDER BY doc_id");
    q.Open();
    q.SetRecNo(2);
    const Bookmark b = q.GetBookmark();
    // Changes the row behind the dataset's back; the open rows keep 'pending' until Refresh.
    conn.Exec("UPDATE docs SET status = 'completed' WHERE doc_id = 2");
    q.Refresh();
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_EQ(q.FieldByName("status").AsString(), "completed");
    // A bookmark taken before Refresh must still find its row among the reread ones.
    EXPECT_TRUE(q.GotoBookmark(b));
    EXPECT_EQ(q.FieldByName("doc_id").AsInteger(), 2);
}

TEST_F(QueryDatasetTest, SqlErrorsLeaveTheQueryClosed)
{
    QueryDataset q(conn);
    q.SetSQL("SELECT nothing FROM nowhere");
    EXPECT_ANY_THROW(q.Open());
    EXPECT_FALSE(q.Active());
    EXPECT_EQ(q.FieldCount(), 0);
    // Empty SQL is refused with DatasetError, while the bad statement above may raise another
    // type.
    q.SetSQL("");
    EXPECT_THROW(q.Open(), DatasetError);
}

// Persistent fields made while the query is open keep the rows it read: the
// query does not run again, a memo column becomes a string column, and a
// calculated field added afterwards reads for every row.
TEST_F(QueryDatasetTest, PersistentFieldsOverAnOpenQuery)
{
    QueryDataset q(conn);
    q.SetSQL("SELECT doc_id, note FROM docs ORDER BY doc_id");
    q.Open();
    q.SetRecNo(2);
    // Deleting a row now tells kept rows from a new run: 3 records if kept, 2 if read again.
    conn.Exec("DELETE FROM docs WHERE doc_id = 1");
    for (FieldDef& d : q.FieldDefs()) {
        if (IsMemoType(d.type)) {
            d.type = ftString;
            d.size = 2048;
        }
    }
    q.CreateFields();
    ASSERT_TRUE(q.Active());
    EXPECT_EQ(q.RecordCount(), 3) << "the rows read before, not a new run";
    EXPECT_EQ(q.RecNo(), 2);
    EXPECT_EQ(q.FieldByName("note").DataType(), ftString);
    EXPECT_EQ(q.FieldByName("note").Size(), 2048);
    // DisplayTextAt counts rows and columns from 0, unlike RecNo: row 2 is document 3 and column 1
    // is note. The current record stays out of it.
    EXPECT_EQ(q.DisplayTextAt(2, 1), "n3");
    Field& calc = q.AddCalculatedField("twice", ftInteger);
    q.OnCalcFields = [](Dataset& d) { d.FieldByName("twice").SetAsInteger(2 * d.FieldByName("doc_id").AsInteger()); };
    EXPECT_EQ(q.DisplayTextAt(2, calc.Index()), "6");

    // The fields stay for the next run.
    q.Close();
    EXPECT_EQ(q.FieldCount(), 3);
    q.Open();
    EXPECT_EQ(q.RecordCount(), 2);

    // Definitions that no longer describe the open fields are refused.
    QueryDataset other(conn);
    other.SetSQL("SELECT doc_id, note FROM docs");
    other.Open();
    // Only the definition changes here; the open field must remain an integer after the refusal.
    other.FieldDefs()[0].type = ftString;
    EXPECT_THROW(other.CreateFields(), DatasetError) << "an integer column cannot become text in place";
    EXPECT_TRUE(other.Active());
    EXPECT_EQ(other.FieldByName("doc_id").DataType(), ftInteger);
}

} // namespace
} // namespace zantoro::db
