/*
 * Exercises the routines that store document, chapter and finding records, against a real SQLite
 * file that the fixture opens in a temporary folder for each test. Tests write through the
 * routines and read back through their counterparts or by raw SQL with Scalar and Count, so a
 * stored value can be checked apart from the code that wrote it. The tables are tied by doc_id,
 * and findings also by chapter id, so a document is built top down: record, chapters, findings.
 * Later tests force a statement to fail and check that deletes and transaction scopes apply wholly
 * or not at all.
 */
#include "StoreFixture.h"
#include "platform/db/DbError.h"
#include "store/DbTransaction.h"

#include <regex>

using namespace zantoro;

namespace {

// The helpers give predictable row counts: a document from MakeDoc with n chapters owns 1 + n + n
// rows, so RowsOf yields 7 for three chapters, 5 for two and 3 for one.
class CheckRecordsTest : public test::StoreFixture {
protected:
    // A document with chapters 1..n and one finding per chapter.
    std::int64_t MakeDoc(const std::string& path, int chapters, std::int64_t stamp = 100)
    {
        const std::int64_t id = InsertDocRecord(path, "f.docx", stamp, chapters, "{CONN}");
        for (int i = 1; i <= chapters; ++i) {
            InsertChapterStatus(id, i, "code" + std::to_string(i), std::to_string(i), "章" + std::to_string(i), 1);
            // A finding refers to the chapter's database id, not to its order number, so the
            // chapter row has to exist before its finding is inserted.
            InsertCheckResult(id, GetChapterId(id, i), "错字", "正字", "错别字");
        }
        return id;
    }
    // Sums the document's rows over all three tables, so a delete that misses one of them leaves a
    // sum above zero.
    int RowsOf(std::int64_t docId)
    {
        const std::string w = " WHERE doc_id = " + std::to_string(docId);
        return Count("doc_check_records" + w) + Count("chapter_check_status" + w) + Count("check_results" + w);
    }
};

TEST_F(CheckRecordsTest, DocumentRecordLifecycle)
{
    const std::int64_t id = InsertDocRecord("/d/a.docx", "a.docx", 12345, 4, "{C}");
    ASSERT_GT(id, 0);
    EXPECT_EQ(FindDocRecord("/d/a.docx", 12345), id);
    // Path and stamp must both match; -1 stands for "no record".
    EXPECT_EQ(FindDocRecord("/d/a.docx", 999), -1);
    EXPECT_EQ(FindLatestDocRecord("/d/a.docx"), id);
    EXPECT_EQ(FindLatestDocRecord("/d/other.docx"), -1);
    // The second record has the smaller stamp (999 against 12345) and still counts as the latest,
    // so "latest" goes by insertion and not by stamp.
    const std::int64_t second = InsertDocRecord("/d/a.docx", "a.docx", 999, 4, "{C}");
    EXPECT_EQ(FindLatestDocRecord("/d/a.docx"), second);

    std::string name, path, status, started;
    int total = 0, checked = 0, issues = 0;
    ASSERT_TRUE(GetDocRecordInfo(id, name, path, status, total, checked, issues, started));
    EXPECT_EQ(name, "a.docx");
    EXPECT_EQ(path, "/d/a.docx");
    EXPECT_EQ(status, "pending");
    EXPECT_EQ(total, 4);
    // Only the shape of the start time can be checked, because its value depends on when the test
    // runs.
    EXPECT_TRUE(std::regex_match(started, std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})"))) << started;
    // Asked in SQL because a NULL read as a string could look the same as an empty text.
    EXPECT_EQ(Scalar("SELECT completed_at IS NULL FROM doc_check_records WHERE doc_id = " + std::to_string(id)), "1");

    UpdateDocCounts(id, 2, 1, 1, 9);
    ASSERT_TRUE(GetDocRecordInfo(id, name, path, status, total, checked, issues, started));
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(issues, 9);

    UpdateDocStatus(id, "completed");
    // A fixed past time replaces whatever "completed" left in the column. If one of the next
    // status changes wrote the column again, the old date would be gone and the comparison would
    // fail.
    db->ExecSQL("UPDATE doc_check_records SET completed_at = '2001-02-03 04:05:06'");
    UpdateDocStatus(id, "pending");
    EXPECT_EQ(Scalar("SELECT completed_at FROM doc_check_records WHERE doc_id = " + std::to_string(id)),
              "2001-02-03 04:05:06");
    UpdateDocStatus(id, "Completed"); // not the status word: completed_at stays
    EXPECT_EQ(Scalar("SELECT completed_at FROM doc_check_records WHERE doc_id = " + std::to_string(id)),
              "2001-02-03 04:05:06");

    SetResultFilePath(id, "/d/a_结果.xlsx");
    EXPECT_EQ(GetResultFilePath(id), "/d/a_结果.xlsx");
    DeleteDocRecord(id);
    // A missing record yields an empty path, not an error.
    EXPECT_EQ(GetResultFilePath(id), "");
    EXPECT_FALSE(GetDocRecordInfo(id, name, path, status, total, checked, issues, started));
}

TEST_F(CheckRecordsTest, StampWithTopBitSetIsFoundAgain)
{
    const std::int64_t stamp = 0xF0001234LL; // above INT32_MAX
    const std::int64_t id = InsertDocRecord("/x.docx", "x.docx", stamp, 1, "");
    EXPECT_EQ(FindDocRecord("/x.docx", stamp), id);
    // The column holds the low 32 bits as a signed number: 4026536500 is stored as -268430796.
    // Insert and lookup must narrow the stamp in the same way, or the record would not be found
    // again.
    EXPECT_EQ(Scalar("SELECT doc_timestamp FROM doc_check_records"), std::to_string(static_cast<std::int32_t>(stamp)));
}

TEST_F(CheckRecordsTest, ChapterStatusAndCounts)
{
    const std::int64_t id = InsertDocRecord("/c.docx", "c.docx", 1, 4, "");
    // Starting at -1 shows that the call really writes its outputs: four untouched values would
    // add up to -4, not 0.
    int total = -1, checked = -1, pending = -1, empty = -1;
    EXPECT_TRUE(GetChapterStatusCounts(id, total, checked, pending, empty));
    EXPECT_EQ(total + checked + pending + empty, 0);

    for (int i = 1; i <= 4; ++i)
        InsertChapterStatus(id, i, "p", "", "", 2);
    EXPECT_EQ(GetChapterStatus(id, 1), "pending");
    EXPECT_EQ(GetChapterStatus(id, 99), "");
    UpdateChapterStatus(id, 1, "checked", 3);
    UpdateChapterStatus(id, 2, "checked", 2);
    UpdateChapterStatus(id, 3, "empty", 0);
    UpdateChapterStatus(id, 4, "Checked", 5);  // differs in case only
    UpdateChapterStatus(id, 77, "checked", 1); // no such row: nothing
    EXPECT_TRUE(IsChapterChecked(id, 1));
    EXPECT_FALSE(IsChapterChecked(id, 4));
    std::string status;
    int issues = -1;
    ASSERT_TRUE(GetChapterStatusAndIssues(id, 1, status, issues));
    EXPECT_EQ(status, "checked");
    EXPECT_EQ(issues, 3);
    EXPECT_FALSE(GetChapterStatusAndIssues(id, 77, status, issues));
    ASSERT_TRUE(GetChapterStatusCounts(id, total, checked, pending, empty));
    EXPECT_EQ(total, 4);
    // Chapter 4 with "Checked" is counted in the total only, so the three status counts add up to
    // 3 out of 4.
    EXPECT_EQ(checked, 2);
    EXPECT_EQ(pending, 0);
    EXPECT_EQ(empty, 1);
    // The issue total ignores the status word: 3 + 2 + 0 + 5, including the chapter that no status
    // count covers.
    EXPECT_EQ(GetDocIssueTotal(id), 10);
    EXPECT_EQ(Count("chapter_check_status WHERE doc_id = " + std::to_string(id)), 4);
}

TEST_F(CheckRecordsTest, SecondChapterRowOfSameOrderRaises)
{
    const std::int64_t id = InsertDocRecord("/u.docx", "u.docx", 1, 1, "");
    InsertChapterStatus(id, 1, "p", "1", "a", 1);
    // A plain try block instead of EXPECT_THROW, since the class name and the message of the
    // exception are checked as well.
    try {
        InsertChapterStatus(id, 1, "p", "1", "b", 1);
        FAIL() << "UNIQUE(doc_id, chapter_order) not enforced";
    } catch (const db::DbError& e) {
        EXPECT_EQ(e.ClassName(), "EZSQLException");
        EXPECT_NE(std::string(e.what()).find("UNIQUE"), std::string::npos);
    }
    EXPECT_EQ(Count("chapter_check_status"), 1);
}

TEST_F(CheckRecordsTest, ResultsQueryOrderAndOrphans)
{
    const std::int64_t id = InsertDocRecord("/r.docx", "r.docx", 1, 2, "");
    InsertChapterStatus(id, 1, "A", "1", "一", 1);
    InsertChapterStatus(id, 2, "B", "2", "二", 1);
    const auto ch1 = GetChapterId(id, 1), ch2 = GetChapterId(id, 2);
    // Findings go in with their chapters mixed, so insertion order (o3, o1, o4, o2) differs from
    // the expected one: by chapter first, then by insertion within a chapter. The orphan's chapter
    // id has no row, yet the finding must still be listed, at the end.
    InsertCheckResult(id, ch2, "o3", "f3", "t3");
    InsertCheckResult(id, ch1, "o1", "f1", "t1");
    InsertCheckResult(id, ch2, "o4", "f4", "");
    InsertCheckResult(id, ch1, "o2", "f2", "t2");
    InsertCheckResult(id, 9999, "orphan", "f", "t");

    auto q = OpenResultsQuery(id);
    ASSERT_NE(q, nullptr);
    ASSERT_TRUE(q->Active());
    std::vector<std::string> origins;
    for (; !q->Eof(); q->Next())
        origins.push_back(q->Field(3).AsString());
    EXPECT_EQ(origins, (std::vector<std::string>{"o1", "o2", "o3", "o4", "orphan"}));
    // Opening again after the loop has reached the end starts over at the first row, which belongs
    // to chapter 1.
    q->Open();
    EXPECT_EQ(q->FieldName(0), "chapter_no");
    EXPECT_EQ(q->Field(1).AsString(), "一");
    EXPECT_EQ(q->FieldByName("chapter_code_name_path").AsString(), "A");

    DeleteChapterResults(id, ch2);
    // Five findings less the two of chapter 2; those of chapter 1 and the orphan stay.
    EXPECT_EQ(Count("check_results"), 3);

    // An unknown document gives an open query without rows, not a null pointer.
    auto empty = OpenResultsQuery(id + 100);
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->Active());
    EXPECT_TRUE(empty->Eof());
}

TEST_F(CheckRecordsTest, DeleteDocRecordKeepsOtherDocuments)
{
    const auto a = MakeDoc("/a.docx", 3);
    const auto b = MakeDoc("/b.docx", 2);
    DeleteDocRecord(a);
    EXPECT_EQ(RowsOf(a), 0);
    EXPECT_EQ(RowsOf(b), 1 + 2 + 2);
    DeleteDocRecord(12345); // no such record
    EXPECT_EQ(RowsOf(b), 5);
}

TEST_F(CheckRecordsTest, ClearAllRecordsKeepsSettingsAndNotificationsAndNeverReusesIds)
{
    MakeDoc("/a.docx", 2);
    const auto last = MakeDoc("/b.docx", 2);
    // The highest ids are noted before the clearing. A plain SQLite rowid would start again at 1
    // in an emptied table, which the comparisons further down would catch.
    const auto lastChapter = GetChapterId(last, 2);
    const auto lastResult = std::stoll(Scalar("SELECT MAX(result_id) FROM check_results"));
    InsertNotification(7, "t", "s", "l", "2025-01-01");
    SetAppSetting("last_connection_id", "{X}");

    ClearAllRecords();
    int docs = -1, chapters = -1, results = -1;
    ASSERT_TRUE(GetRecordCounts(docs, chapters, results));
    EXPECT_EQ(docs + chapters + results, 0);
    EXPECT_EQ(CountUnreadNotifications(), 1);
    EXPECT_EQ(GetAppSetting("last_connection_id", ""), "{X}");

    // Ids keep counting after the deletion, also across a reopen.
    OpenGlobal();
    const auto next = MakeDoc("/c.docx", 1);
    EXPECT_GT(next, last);
    EXPECT_GT(GetChapterId(next, 1), lastChapter);
    EXPECT_GT(std::stoll(Scalar("SELECT MAX(result_id) FROM check_results")), lastResult);
    ASSERT_TRUE(GetRecordCounts(docs, chapters, results));
    EXPECT_EQ(docs, 1);
    EXPECT_EQ(chapters, 1);
    EXPECT_EQ(results, 1);
}

// A failure in the middle of a multi-table delete must leave every table as
// it was. The trigger makes the chapter delete fail after the findings were
// already deleted inside the same transaction.
TEST_F(CheckRecordsTest, FailureInsideDeleteDocRecordChangesNothing)
{
    const auto a = MakeDoc("/a.docx", 3);
    // RAISE(ABORT) undoes only the failing statement. The findings deleted before it come back
    // only if the surrounding transaction is rolled back.
    db->ExecSQL("CREATE TRIGGER fail_chapter_delete BEFORE DELETE ON chapter_check_status BEGIN SELECT "
                "RAISE(ABORT, 'simulated failure'); END");
    EXPECT_THROW(DeleteDocRecord(a), db::DbError);
    EXPECT_EQ(Count("check_results WHERE doc_id = " + std::to_string(a)), 3);
    EXPECT_EQ(Count("chapter_check_status WHERE doc_id = " + std::to_string(a)), 3);
    EXPECT_EQ(Count("doc_check_records WHERE doc_id = " + std::to_string(a)), 1);
    // A transaction left open here would swallow the statements that follow.
    EXPECT_FALSE(db->GetConnection()->InTransaction());

    // The trigger fires per deleted row, so this call fails only because the three chapters
    // survived the first attempt.
    EXPECT_THROW(ClearAllRecords(), db::DbError);
    EXPECT_EQ(RowsOf(a), 7);

    db->ExecSQL("DROP TRIGGER fail_chapter_delete");
    DeleteDocRecord(a);
    EXPECT_EQ(RowsOf(a), 0);
}

TEST_F(CheckRecordsTest, TransactionScopeGroupsRoutines)
{
    std::int64_t id = -1;
    try {
        // Declared inside the try block so that its destructor runs during unwinding, before the
        // handler and the counts below.
        TDbTransaction tx(GetGlobalDB());
        id = InsertDocRecord("/t.docx", "t.docx", 1, 2, "");
        InsertChapterStatus(id, 1, "p", "", "", 1);
        InsertChapterStatus(id, 1, "p", "", "", 1); // raises: the scope rolls back
        tx.Commit();
    } catch (const db::DbError&) {
    }
    // The document insert itself succeeded; its row is gone because Commit was never reached.
    EXPECT_EQ(Count("doc_check_records"), 0);
    EXPECT_EQ(Count("chapter_check_status"), 0);

    {
        TDbTransaction tx(GetGlobalDB());
        id = MakeDoc("/t.docx", 2);
        // DeleteDocRecord nests inside the caller's transaction.
        DeleteDocRecord(id);
        // Still part of the outer scope: the nested delete must not have ended the transaction.
        // After the commit only this document is left, with 1 + 1 + 1 rows.
        id = MakeDoc("/t2.docx", 1);
        tx.Commit();
    }
    EXPECT_EQ(RowsOf(id), 3);
    EXPECT_EQ(Count("doc_check_records"), 1);

    // Without a database the scope is inert.
    TDbTransaction none(nullptr);
    none.Commit();
}

} // namespace

// A database written before the covering index existed gets it at the next
// start, keeps its rows and its schema version, and the per-document status
// count is answered from the index alone.
TEST_F(CheckRecordsTest, ExistingDatabaseGainsTheStatusCountIndex)
{
    const std::int64_t id = MakeDoc("/a.docx", 3);
    // Dropping the index puts the file into the older state; OpenGlobal then runs the table setup
    // over existing tables.
    db->ExecSQL("DROP INDEX idx_chapter_doc_status");
    OpenGlobal();
    // SQLite keeps the text of the statement, so this pins the columns and their order too.
    EXPECT_EQ(Scalar("SELECT sql FROM sqlite_master WHERE name = 'idx_chapter_doc_status'"),
              "CREATE INDEX idx_chapter_doc_status ON chapter_check_status(doc_id, check_status)");
    EXPECT_EQ(RowsOf(id), 7);
    // All version rows are joined into one text, so an extra row would show, for example as "1,1".
    EXPECT_EQ(Scalar("SELECT group_concat(version) FROM db_version"), "1");

    auto plan = db->CreateQuery();
    plan->SetSQL("EXPLAIN QUERY PLAN SELECT COUNT(*) FROM chapter_check_status c WHERE c.doc_id = 1 AND "
                 "c.check_status = 'checked'");
    plan->Open();
    std::string detail;
    // Column 3 of EXPLAIN QUERY PLAN is the readable detail; the steps are joined because a plan
    // may have several rows.
    for (; !plan->Eof(); plan->Next())
        detail += plan->Field(3).AsString() + "\n";
    EXPECT_NE(detail.find("COVERING INDEX idx_chapter_doc_status"), std::string::npos) << detail;
}
