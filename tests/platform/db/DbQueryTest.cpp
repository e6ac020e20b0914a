/*
 * Checks the SQLite layer: named parameters and typed reads, errors, nested transactions, and the
 * reuse of compiled statements by a connection. A query is given its SQL, then its values, then
 * ExecSQL or Open, and rows are read with Eof and Next. Compiled statements go back to the
 * connection when a query is done with them, so later queries of the same text run them again. To
 * see this, two helpers ask SQLite itself which statements exist on the connection and how often
 * each has run. Each fixture test gets its own file and connection.
 */
#include "platform/db/DbQuery.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"
#include "platform/db/DbTransaction.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>

#include <limits>
#include <sqlite3.h>
#include <string>
#include <vector>

namespace zantoro::db {
namespace {

class DbQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.Open(dir.file("t.db"));
        // Several tests rely on the UNIQUE constraint to make an insert fail, and on the growing
        // ids to read rows back in the order of insertion.
        conn.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, n32 INTEGER, "
                  "n64 INTEGER)");
    }

    // Counts through a query of its own, so no query of the test is disturbed. The table name is
    // joined into the SQL because SQLite cannot bind an identifier as a parameter.
    int Count(const std::string& table = "t")
    {
        DbQuery q(conn);
        q.SetSQL("SELECT COUNT(*) FROM " + table);
        q.Open();
        return q.Field(0).AsInteger();
    }

    // Destroyed after the connection, as members go in reverse order of declaration; the database
    // file lies in this folder.
    test::TempDir dir;
    DbConnection conn;
};

// The idle compiled statement of that SQL text on the connection, or nullptr.
sqlite3_stmt* IdleStatement(const DbConnection& c, const std::string& sql)
{
    // Passing a null statement starts at the first one SQLite holds for the connection, and
    // passing the last result continues from there.
    for (sqlite3_stmt* s = sqlite3_next_stmt(c.Handle(), nullptr); s; s = sqlite3_next_stmt(c.Handle(), s)) {
        // The text must match exactly. A busy statement has been stepped but neither finished nor
        // reset, which means a query is still using it.
        if (sql == sqlite3_sql(s) && !sqlite3_stmt_busy(s))
            return s;
    }
    return nullptr;
}

int RunsOf(sqlite3_stmt* s)
{
    // The final 0 reads the counter without resetting it. One statement run three times gives 3,
    // while three separate compilations would show 1 each; a missing statement counts as 0.
    return s ? sqlite3_stmt_status(s, SQLITE_STMTSTATUS_RUN, 0) : 0;
}

TEST_F(DbQueryTest, BindsNamedParametersAndReadsRowsByNameAndPosition)
{
    DbQuery ins(conn);
    ins.SetSQL("INSERT INTO t (name, n32, n64) VALUES (:name, :n32, :n64)");
    // This value needs all 64 bits and has no exact double, so a detour through a 32-bit or
    // floating type would change it.
    const std::int64_t big = std::numeric_limits<std::int64_t>::max() - 5;
    ins.BindText("name", "甲");
    ins.BindInt32(":n32", -7);
    ins.BindInt64("n64", big);
    ins.ExecSQL();
    EXPECT_EQ(ins.RowsAffected(), 1);
    // The same query reruns with new values; unchanged parameters keep theirs.
    ins.BindText("name", "");
    // Just the name was bound again. The second row therefore holds the same n64, which is why the
    // select below finds both rows.
    ins.ExecSQL();
    EXPECT_EQ(conn.LastInsertRowId(), 2);

    DbQuery sel(conn);
    sel.SetSQL("SELECT id, name, n32, n64 FROM t WHERE n64 = :v ORDER BY id");
    sel.BindInt64("v", big);
    sel.Open();
    ASSERT_TRUE(sel.Active());
    ASSERT_FALSE(sel.Eof());
    EXPECT_EQ(sel.FieldCount(), 4);
    EXPECT_EQ(sel.FieldName(1), "name");
    // Columns are found by name regardless of case.
    EXPECT_EQ(sel.FieldByName("NAME").AsString(), "甲");
    EXPECT_EQ(sel.Field(2).AsInteger(), -7);
    EXPECT_EQ(sel.FieldByName("n64").AsInt64(), big);
    sel.Next();
    ASSERT_FALSE(sel.Eof());
    // An empty text is stored as text, not NULL.
    EXPECT_FALSE(sel.FieldByName("name").IsNull());
    EXPECT_EQ(sel.FieldByName("name").GetType(), DbValue::Type::Text);
    sel.Next();
    EXPECT_TRUE(sel.Eof());
    // Past the last row there is no current row, so even a valid column position throws.
    EXPECT_THROW(sel.Field(0), DbError);
}

TEST_F(DbQueryTest, UnboundParameterIsNullAndParamNamesAreListed)
{
    DbQuery q(conn);
    q.SetSQL("INSERT INTO t (name, n32) VALUES (:name, :n32)");
    // Names come without the colon, in the order in which they appear in the SQL.
    EXPECT_EQ(q.ParamNames(), (std::vector<std::string>{"name", "n32"}));
    q.BindText("name", "x");
    q.ExecSQL();
    DbQuery s(conn);
    s.SetSQL("SELECT n32 FROM t");
    s.Open();
    EXPECT_TRUE(s.Field(0).IsNull());
}

TEST_F(DbQueryTest, ParameterValuesNeverChangeTheStatement)
{
    DbQuery q(conn);
    q.SetSQL("INSERT INTO t (name) VALUES (:name)");
    // Pasted into the SQL, this text would end the insert and drop the table. Bound, it is stored
    // as an ordinary name.
    q.BindText("name", "x'); DROP TABLE t; --");
    q.ExecSQL();
    EXPECT_EQ(Count(), 1);
}

TEST_F(DbQueryTest, StatementErrorsCarryClassNameAndSQLiteMessage)
{
    DbQuery q(conn);
    q.SetSQL("INSERT INTO t (name) VALUES (:name)");
    q.BindText("name", "dup");
    q.ExecSQL();
    try {
        // The query keeps its bound value, so running it again inserts "dup" a second time and
        // breaks the UNIQUE constraint.
        q.ExecSQL();
        FAIL() << "UNIQUE violation not raised";
    } catch (const DbError& e) {
        EXPECT_EQ(e.ClassName(), "EZSQLException");
        EXPECT_NE(std::string(e.what()).find("UNIQUE constraint failed: t.name"), std::string::npos) << e.what();
        // Searching backwards from position 0 can match only at the start, so this tests for a
        // prefix.
        EXPECT_EQ(DescribeException(e).rfind("EZSQLException: ", 0), 0u);
    }
    // The same query takes new SQL after the failed run. A syntax error surfaces no later than
    // Open and leaves the query inactive.
    q.SetSQL("SELEC nonsense");
    EXPECT_THROW(q.Open(), DbError);
    EXPECT_FALSE(q.Active());
}

TEST_F(DbQueryTest, OpenOfMissingFolderRaisesOpenError)
{
    DbConnection other;
    try {
        // SQLite creates a missing file but not the folders above it, so this cannot open.
        other.Open(dir.file("no/such/folder/x.db"));
        FAIL();
    } catch (const DbOpenError& e) {
        EXPECT_NE(std::string(e.what()).find("unable to open"), std::string::npos) << e.what();
        EXPECT_NE(e.ClassName(), "EZSQLException");
    }
    EXPECT_FALSE(other.Connected());
}

TEST_F(DbQueryTest, OpenWithoutRowsIsActiveAndAtEof)
{
    DbQuery q(conn);
    q.SetSQL("SELECT name FROM t");
    q.Open();
    EXPECT_TRUE(q.Active());
    EXPECT_TRUE(q.Eof());
    // Column count and declared type come from the statement, not from a row, so they are
    // available on an empty result.
    EXPECT_EQ(q.FieldCount(), 1);
    EXPECT_EQ(q.FieldDeclType(0), "TEXT");
}

TEST(DbValueTest, Conversions)
{
    EXPECT_EQ(DbValue::Text("42").TryAsInt64(), 42);
    // TryAsInt64 accepts only text that is a whole number and otherwise returns no value.
    // AsInteger gives 0 in such a case, so it cannot tell "abc" from "0".
    EXPECT_FALSE(DbValue::Text("4x").TryAsInt64().has_value());
    EXPECT_FALSE(DbValue::Text("").TryAsInt64().has_value());
    EXPECT_EQ(DbValue::Text("abc").AsInteger(), 0);
    EXPECT_EQ(DbValue::Integer(-3).AsString(), "-3");
    EXPECT_EQ(DbValue().AsString(), "");
    EXPECT_EQ(DbValue::Float(2.5).AsString(), "2.5");
}

TEST_F(DbQueryTest, TransactionRollsBackWhenNotCommitted)
{
    {
        // The scope ends without Commit, and the destructor rolls the insert back.
        DbTransaction tx(conn);
        conn.Exec("INSERT INTO t (name) VALUES ('a')");
        EXPECT_TRUE(conn.InTransaction());
    }
    EXPECT_FALSE(conn.InTransaction());
    EXPECT_EQ(Count(), 0);
    {
        DbTransaction tx(conn);
        conn.Exec("INSERT INTO t (name) VALUES ('a')");
        tx.Commit();
        // A transaction commits once. The second call throws, and the row already committed stays.
        EXPECT_THROW(tx.Commit(), DbError);
    }
    EXPECT_EQ(Count(), 1);
}

TEST_F(DbQueryTest, NestedScopesAreSavepoints)
{
    {
        DbTransaction outer(conn);
        conn.Exec("INSERT INTO t (name) VALUES ('outer')");
        {
            // Destroyed without Commit, the inner scope undoes only its own insert; the outer row
            // and the outer transaction go on.
            DbTransaction inner(conn);
            conn.Exec("INSERT INTO t (name) VALUES ('inner-dropped')");
        }
        {
            DbTransaction inner(conn);
            conn.Exec("INSERT INTO t (name) VALUES ('inner-kept')");
            inner.Commit();
            // Committing an inner scope writes nothing yet.
            EXPECT_TRUE(conn.InTransaction());
        }
        // Depth counts open scopes, so with both inner ones finished just the outer remains. It is
        // the outer Commit that brings the depth to 0.
        EXPECT_EQ(conn.TransactionDepth(), 1);
        outer.Commit();
    }
    EXPECT_EQ(conn.TransactionDepth(), 0);
    DbQuery q(conn);
    q.SetSQL("SELECT name FROM t ORDER BY id");
    std::vector<std::string> names;
    for (q.Open(); !q.Eof(); q.Next())
        names.push_back(q.Field(0).AsString());
    EXPECT_EQ(names, (std::vector<std::string>{"outer", "inner-kept"}));
}

TEST_F(DbQueryTest, OuterCommitWithInnerStillOpenIsRefused)
{
    DbTransaction outer(conn);
    DbTransaction inner(conn);
    // Scopes must finish from the inside out. The refused Commit leaves both open and usable, so
    // the proper order still succeeds afterwards.
    EXPECT_THROW(outer.Commit(), DbError);
    inner.Commit();
    outer.Commit();
    EXPECT_FALSE(conn.InTransaction());
}

TEST_F(DbQueryTest, OuterRollbackUndoesCommittedInnerWork)
{
    {
        DbTransaction outer(conn);
        {
            DbTransaction inner(conn);
            conn.Exec("INSERT INTO t (name) VALUES ('x')");
            // Committing an inner scope only merges its work into the outer one. The outer ends
            // without Commit, and the row goes with it.
            inner.Commit();
        }
    }
    EXPECT_EQ(Count(), 0);
}

TEST_F(DbQueryTest, QueryOutlivingCloseDoesNotCrash)
{
    // Held by pointer so that the query can be destroyed at a chosen moment, after its connection
    // has closed.
    auto q = std::make_unique<DbQuery>(conn);
    q->SetSQL("SELECT 1");
    q->Open();
    conn.Close();
    q.reset();
    EXPECT_FALSE(conn.Connected());
}

// Running one statement again runs the statement compiled the first time,
// with the values bound now; a failed run, a reopened connection and SQL of
// several statements still run as written.
TEST_F(DbQueryTest, RerunOfOneStatementReusesItsCompiledForm)
{
    DbQuery ins(conn);
    ins.SetSQL("INSERT INTO t (name, n32) VALUES (:name, :n32)");
    ins.BindInt32("n32", 5);
    for (const char* name : {"a", "b", "c"}) {
        ins.BindText("name", name);
        ins.ExecSQL();
        EXPECT_EQ(ins.RowsAffected(), 1);
    }
    // Three inserts ran on one compiled statement, and it is idle between runs, so it can be found
    // here.
    EXPECT_EQ(RunsOf(IdleStatement(conn, ins.SQL())), 3) << "the statement is kept for the next run";

    ins.BindText("name", "a");
    // The failed run must leave the statement fit for the next one: the insert of "d" follows on
    // the same query.
    EXPECT_THROW(ins.ExecSQL(), DbError) << "names are unique";
    ins.BindText("name", "d");
    // Replaces the 5 used so far. The null then stays bound, so "e" gets it too, even though the
    // connection is reopened in between.
    ins.BindNull("n32");
    ins.ExecSQL();

    conn.Close();
    conn.Open(dir.file("t.db"));
    ins.BindText("name", "e");
    ins.ExecSQL();

    DbQuery two(conn);
    two.SetSQL("INSERT INTO t (name) VALUES (:a); INSERT INTO t (name) VALUES (:b)");
    for (const char* suffix : {"1", "2"}) {
        two.BindText("a", std::string("x") + suffix);
        two.BindText("b", std::string("y") + suffix);
        two.ExecSQL();
        // The count adds up both inserts of the text, one row each.
        EXPECT_EQ(two.RowsAffected(), 2);
    }

    DbQuery sel(conn);
    sel.SetSQL("SELECT name, n32 FROM t ORDER BY id");
    sel.Open();
    std::vector<std::string> rows;
    for (; !sel.Eof(); sel.Next())
        rows.push_back(sel.Field(0).AsString() + "=" + (sel.Field(1).IsNull() ? "null" : sel.Field(1).AsString()));
    EXPECT_EQ(rows, (std::vector<std::string>{"a=5", "b=5", "c=5", "d=null", "e=null", "x1=null", "y1=null", "x2=null",
                                              "y2=null"}));
}

TEST_F(DbQueryTest, QueriesOfOneStatementShareItsCompiledFormOnTheConnection)
{
    const std::string insert = "INSERT INTO t (name, n32) VALUES (:name, :n32)";
    const std::string select = "SELECT name, n32 FROM t WHERE name = :name";
    for (const char* name : {"a", "b", "c"}) {
        // Each pass destroys its query, which hands the compiled statement back to the connection
        // for the next query of the same text.
        DbQuery ins(conn);
        ins.SetSQL(insert);
        ins.BindText("name", name);
        // Only the first query sets n32. If its 7 stayed on the shared statement, "b" and "c"
        // would be stored with 7 instead of null.
        if (std::string(name) == "a")
            ins.BindInt32("n32", 7);
        ins.ExecSQL();
    }
    EXPECT_EQ(RunsOf(IdleStatement(conn, insert)), 3) << "one compiled insert served three queries";

    // A value bound by an earlier query never reaches a later one.
    std::vector<std::string> rows;
    for (const char* name : {"a", "b", "c"}) {
        // These queries go out of scope while still on their row. Their statement must be reset
        // then, or it would stay busy and the next query could not take it over.
        DbQuery sel(conn);
        sel.SetSQL(select);
        sel.BindText("name", name);
        sel.Open();
        ASSERT_FALSE(sel.Eof());
        rows.push_back(sel.Field(0).AsString() + "=" + (sel.Field(1).IsNull() ? "null" : sel.Field(1).AsString()));
    }
    EXPECT_EQ(rows, (std::vector<std::string>{"a=7", "b=null", "c=null"}));
    EXPECT_EQ(RunsOf(IdleStatement(conn, select)), 3);

    // A statement in use belongs to its query alone: two open queries of one
    // SQL step on their own.
    DbQuery all1(conn), all2(conn);
    all1.SetSQL("SELECT name FROM t ORDER BY id");
    all2.SetSQL("SELECT name FROM t ORDER BY id");
    all1.Open();
    all2.Open();
    // Only the first query moves on. Had both shared one statement, this step would have moved the
    // second query off "a" as well.
    all1.Next();
    EXPECT_EQ(all1.Field(0).AsString(), "b");
    EXPECT_EQ(all2.Field(0).AsString(), "a");
    all1.Close();
    all2.Close();

    // Transactions reuse their BEGIN and COMMIT.
    for (int i = 0; i < 3; ++i) {
        DbTransaction tx(conn);
        tx.Commit();
    }
    // An outermost transaction runs exactly these two texts, and each has run three times.
    // Committing straight away is enough, since no rows are involved.
    EXPECT_EQ(RunsOf(IdleStatement(conn, "BEGIN")), 3);
    EXPECT_EQ(RunsOf(IdleStatement(conn, "COMMIT")), 3);
}

TEST_F(DbQueryTest, KeptStatementsNeverCrossToAnotherFileOrOutliveTheConnection)
{
    {
        DbQuery ins(conn);
        ins.SetSQL("INSERT INTO t (name) VALUES (:name)");
        ins.BindText("name", "first file");
        ins.ExecSQL();
    }
    // A query still open when its connection closes and opens another file.
    DbQuery open(conn);
    open.SetSQL("SELECT name FROM t");
    // Holds a statement compiled for the first file across the Close and Open below.
    open.Open();
    ASSERT_EQ(open.Field(0).AsString(), "first file");

    conn.Close();
    conn.Open(dir.file("other.db"));
    // The same table layout as in the first file, so the same INSERT text is valid in both and a
    // kept statement could be mistaken for a match.
    conn.Exec("CREATE TABLE t (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT NOT NULL UNIQUE, n32 INTEGER, "
              "n64 INTEGER)");
    EXPECT_EQ(IdleStatement(conn, "INSERT INTO t (name) VALUES (:name)"), nullptr)
        << "nothing compiled for the old file came along";
    // Closing this late gives up a statement of the old connection. It must not enter the store of
    // the new one, where the same SELECT text would pick it up.
    open.Close();
    EXPECT_EQ(IdleStatement(conn, "SELECT name FROM t"), nullptr) << "the old file's statement is not kept here";

    {
        DbQuery ins(conn);
        ins.SetSQL("INSERT INTO t (name) VALUES (:name)");
        ins.BindText("name", "second file");
        ins.ExecSQL();
    }
    DbQuery sel(conn);
    sel.SetSQL("SELECT name FROM t");
    sel.Open();
    ASSERT_FALSE(sel.Eof());
    // The one row proves that the insert reached the new file and that "first file" is not read
    // from the old one.
    EXPECT_EQ(sel.Field(0).AsString(), "second file");
    sel.Next();
    EXPECT_TRUE(sel.Eof());
}

} // namespace
} // namespace zantoro::db
