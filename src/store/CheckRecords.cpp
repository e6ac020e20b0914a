#include "store/CheckRecords.h"

#include "store/DbTransaction.h"
#include "store/SQLiteManager.h"

namespace zantoro {

namespace {

// Ids and stamps are stored as 32-bit signed values; a stamp with its top bit
// set becomes the same negative number on insert and on lookup.
std::int32_t As32(std::int64_t v)
{
    // Keeps the low 32 bits: 4026531840 becomes -268435456, while values below 2147483648 stay the
    // same. A -1 from a failed lookup also stays -1 and matches no record, as SQLite numbers these
    // rows from 1.
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(static_cast<std::uint64_t>(v)));
}

// Uses the global database without a check, so callers test GlobalDBReady first.
std::unique_ptr<db::DbQuery> NewQuery(const char* sql)
{
    auto q = GetGlobalDB()->CreateQuery();
    q->SetSQL(sql);
    return q;
}

} // namespace

void CreateCheckTables()
{
    if (!GlobalDBReady())
        return;
    static const char* const statements[] = {
        "CREATE TABLE IF NOT EXISTS doc_check_records (doc_id INTEGER PRIMARY KEY AUTOINCREMENT, doc_path TEXT NOT "
        "NULL, doc_filename TEXT NOT NULL, doc_timestamp INTEGER NOT NULL, total_chapters INTEGER DEFAULT 0, "
        "checked_count INTEGER DEFAULT 0, pending_count INTEGER DEFAULT 0, empty_count INTEGER DEFAULT 0, issue_count "
        "INTEGER DEFAULT 0, status TEXT DEFAULT 'pending', connection_id TEXT, started_at DATETIME, completed_at "
        "DATETIME, result_file_path TEXT DEFAULT '', created_at DATETIME DEFAULT CURRENT_TIMESTAMP)",
        "CREATE INDEX IF NOT EXISTS idx_doc_path ON doc_check_records(doc_path)",
        "CREATE INDEX IF NOT EXISTS idx_doc_status ON doc_check_records(status)",
        "CREATE TABLE IF NOT EXISTS chapter_check_status (chapter_id INTEGER PRIMARY KEY AUTOINCREMENT, doc_id INTEGER "
        "NOT NULL, chapter_order INTEGER NOT NULL, chapter_code_name_path TEXT NOT NULL, chapter_no TEXT DEFAULT '', "
        "chapter_name TEXT DEFAULT '', outline_level INTEGER DEFAULT 1, check_status TEXT DEFAULT 'pending', "
        "task_count INTEGER DEFAULT 0, issue_count INTEGER DEFAULT 0, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP, "
        "UNIQUE(doc_id, chapter_order))",
        "CREATE INDEX IF NOT EXISTS idx_chapter_doc ON chapter_check_status(doc_id)",
        "CREATE INDEX IF NOT EXISTS idx_chapter_status ON chapter_check_status(check_status)",
        // Covers the record manager's per-document status counts, so they are
        // read from the index alone instead of from every chapter row.
        "CREATE INDEX IF NOT EXISTS idx_chapter_doc_status ON chapter_check_status(doc_id, check_status)",
        "CREATE TABLE IF NOT EXISTS check_results (result_id INTEGER PRIMARY KEY AUTOINCREMENT, doc_id INTEGER NOT "
        "NULL, chapter_id INTEGER NOT NULL, origin_text TEXT, fix_suggestion TEXT, problem_type TEXT DEFAULT '', "
        "created_at DATETIME DEFAULT CURRENT_TIMESTAMP)",
        "CREATE INDEX IF NOT EXISTS idx_result_doc ON check_results(doc_id)",
        "CREATE INDEX IF NOT EXISTS idx_result_chapter ON check_results(chapter_id)",
        "CREATE TABLE IF NOT EXISTS local_notifications (id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER "
        "UNIQUE NOT NULL, title TEXT NOT NULL, summary TEXT, link_url TEXT, published_at TEXT, is_read INTEGER NOT "
        "NULL DEFAULT 0)",
    };
    auto q = GetGlobalDB()->CreateQuery();
    for (const char* sql : statements) {
        q->SetSQL(sql);
        q->ExecSQL();
    }
}

std::int64_t InsertDocRecord(const std::string& path, const std::string& fileName, std::int64_t stamp,
                             int totalChapters, const std::string& connectionId)
{
    if (!GlobalDBReady())
        return -1;
    // The times are given explicitly because the column default CURRENT_TIMESTAMP is UTC. At
    // UTC+8, a check begun at 10:00 would otherwise be recorded as 02:00. The counts are left to
    // their default of 0.
    auto q = NewQuery("INSERT INTO doc_check_records (doc_path, doc_filename, doc_timestamp, total_chapters, status, "
                      "connection_id, started_at, created_at) VALUES (:doc_path, :doc_filename, :doc_timestamp, "
                      ":total_chapters, 'pending', :connection_id, datetime('now', 'localtime'), datetime('now', "
                      "'localtime'))");
    q->BindText("doc_path", path);
    q->BindText("doc_filename", fileName);
    q->BindInt32("doc_timestamp", As32(stamp));
    q->BindInt32("total_chapters", totalChapters);
    q->BindText("connection_id", connectionId);
    q->ExecSQL();
    // last_insert_rowid belongs to the database connection and changes with the next insert on it,
    // so it must be read right after this one.
    q->SetSQL("SELECT last_insert_rowid()");
    q->Open();
    return q->Eof() ? -1 : q->Field(0).AsInt64();
}

// Matches one version of a file by exact path and stamp; As32 has to be applied here just as on
// insert, or large stamps would not be found. No constraint forbids two records with the same
// pair, so a caller who wants one per version looks here before InsertDocRecord.
std::int64_t FindDocRecord(const std::string& path, std::int64_t stamp)
{
    if (!GlobalDBReady())
        return -1;
    auto q = NewQuery("SELECT doc_id FROM doc_check_records WHERE doc_path = :doc_path AND doc_timestamp = "
                      ":doc_timestamp");
    q->BindText("doc_path", path);
    q->BindInt32("doc_timestamp", As32(stamp));
    q->Open();
    return q->Eof() ? -1 : q->Field(0).AsInt64();
}

// Latest means the highest doc_id, that is the record inserted last, whatever its file stamp says.
std::int64_t FindLatestDocRecord(const std::string& path)
{
    if (!GlobalDBReady())
        return -1;
    auto q = NewQuery("SELECT doc_id FROM doc_check_records WHERE doc_path = :doc_path ORDER BY doc_id DESC LIMIT 1");
    q->BindText("doc_path", path);
    q->Open();
    return q->Eof() ? -1 : q->Field(0).AsInt64();
}

// Writes absolute values, not increments, and leaves total_chapters alone. Mind the order of the
// arguments: empty comes before pending here, but after it in GetChapterStatusCounts, and the
// compiler cannot tell the ints apart.
void UpdateDocCounts(std::int64_t docId, int checked, int empty, int pending, int issues)
{
    if (!GlobalDBReady())
        return;
    auto q = NewQuery("UPDATE doc_check_records SET checked_count = :checked_count, empty_count = :empty_count, "
                      "pending_count = :pending_count, issue_count = :issue_count WHERE doc_id = :doc_id");
    q->BindInt32("checked_count", checked);
    q->BindInt32("empty_count", empty);
    q->BindInt32("pending_count", pending);
    q->BindInt32("issue_count", issues);
    q->BindInt32("doc_id", As32(docId));
    q->ExecSQL();
}

void UpdateDocStatus(std::int64_t docId, const std::string& status)
{
    if (!GlobalDBReady())
        return;
    // Only the exact text "completed" sets the completion time. Another status leaves an earlier
    // completed_at in place, so a record set back to pending still carries it. Both statements
    // take the same two parameters.
    auto q = NewQuery(status == "completed" ? "UPDATE doc_check_records SET status = :status, completed_at = "
                                              "datetime('now', 'localtime') WHERE doc_id = :doc_id"
                                            : "UPDATE doc_check_records SET status = :status WHERE doc_id = :doc_id");
    q->BindText("status", status);
    q->BindInt32("doc_id", As32(docId));
    q->ExecSQL();
}

void SetResultFilePath(std::int64_t docId, const std::string& path)
{
    if (!GlobalDBReady())
        return;
    auto q = NewQuery("UPDATE doc_check_records SET result_file_path = :result_file_path WHERE doc_id = :doc_id");
    q->BindText("result_file_path", path);
    q->BindInt32("doc_id", As32(docId));
    q->ExecSQL();
}

// An empty result means that there is no such record or that no path has been set; the two cannot
// be told apart here.
std::string GetResultFilePath(std::int64_t docId)
{
    if (!GlobalDBReady())
        return {};
    auto q = NewQuery("SELECT result_file_path FROM doc_check_records WHERE doc_id = :doc_id");
    q->BindInt32("doc_id", As32(docId));
    q->Open();
    return q->Eof() ? std::string() : q->Field(0).AsString();
}

// Removes rows only. The file named by result_file_path stays on disk, and its path must be read
// before this call if it is still needed.
void DeleteDocRecord(std::int64_t docId)
{
    if (!GlobalDBReady())
        return;
    // Findings, chapters and the record go together: a failure part-way must
    // not leave rows of a record that is gone.
    TDbTransaction tx(GetGlobalDB());
    auto q = GetGlobalDB()->CreateQuery();
    for (const char* sql :
         {"DELETE FROM check_results WHERE doc_id = :doc_id", "DELETE FROM chapter_check_status WHERE doc_id = :doc_id",
          "DELETE FROM doc_check_records WHERE doc_id = :doc_id"}) {
        // A new statement has no values bound, so doc_id is bound again for each of the three.
        q->SetSQL(sql);
        q->BindInt32("doc_id", As32(docId));
        q->ExecSQL();
    }
    tx.Commit();
}

// The outputs are written only when the record exists; on false they keep the caller's values. The
// counts are those last stored by UpdateDocCounts, which can lag behind the chapter rows, whereas
// GetDocIssueTotal adds those up afresh.
bool GetDocRecordInfo(std::int64_t docId, std::string& fileName, std::string& path, std::string& status,
                      int& totalChapters, int& checkedCount, int& issueCount, std::string& startedAt)
{
    if (!GlobalDBReady())
        return false;
    auto q = NewQuery("SELECT doc_filename, doc_path, status, total_chapters, checked_count, issue_count, started_at "
                      "FROM doc_check_records WHERE doc_id = :doc_id");
    q->BindInt32("doc_id", As32(docId));
    q->Open();
    if (q->Eof())
        return false;
    fileName = q->FieldByName("doc_filename").AsString();
    path = q->FieldByName("doc_path").AsString();
    status = q->FieldByName("status").AsString();
    totalChapters = q->FieldByName("total_chapters").AsInteger();
    checkedCount = q->FieldByName("checked_count").AsInteger();
    issueCount = q->FieldByName("issue_count").AsInteger();
    startedAt = q->FieldByName("started_at").AsString();
    return true;
}

void InsertChapterStatus(std::int64_t docId, int chapterOrder, const std::string& codeNamePath,
                         const std::string& chapterNo, const std::string& chapterName, int outlineLevel)
{
    // The inner braces fill one TChapterStatusRow by position, so their order must follow its
    // fields.
    InsertChapterStatuses(docId, {{chapterOrder, codeNamePath, chapterNo, chapterName, outlineLevel}});
}

void InsertChapterStatuses(std::int64_t docId, const std::vector<TChapterStatusRow>& rows)
{
    if (!GlobalDBReady())
        return;
    // Prepared once and bound again for each row; an empty list runs nothing. No transaction is
    // opened here, so a caller who needs all rows or none has to hold one. A chapter_order already
    // used for this document breaks the UNIQUE rule and the insert fails.
    auto q = NewQuery("INSERT INTO chapter_check_status (doc_id, chapter_order, chapter_code_name_path, chapter_no, "
                      "chapter_name, outline_level, check_status, updated_at) VALUES (:doc_id, :chapter_order, "
                      ":chapter_code_name_path, :chapter_no, :chapter_name, :outline_level, 'pending', "
                      "datetime('now', 'localtime'))");
    for (const TChapterStatusRow& r : rows) {
        q->BindInt32("doc_id", As32(docId));
        q->BindInt32("chapter_order", r.ChapterOrder);
        q->BindText("chapter_code_name_path", r.CodeNamePath);
        q->BindText("chapter_no", r.ChapterNo);
        q->BindText("chapter_name", r.ChapterName);
        q->BindInt32("outline_level", r.OutlineLevel);
        q->ExecSQL();
    }
}

// An empty string means that no row exists, since a new row starts as 'pending'.
std::string GetChapterStatus(std::int64_t docId, int chapterOrder)
{
    if (!GlobalDBReady())
        return {};
    auto q = NewQuery("SELECT check_status FROM chapter_check_status WHERE doc_id = :doc_id AND chapter_order = "
                      ":chapter_order");
    q->BindInt32("doc_id", As32(docId));
    q->BindInt32("chapter_order", chapterOrder);
    q->Open();
    return q->Eof() ? std::string() : q->Field(0).AsString();
}

bool IsChapterChecked(std::int64_t docId, int chapterOrder)
{
    if (!GlobalDBReady())
        return false;
    // An "empty" chapter is not "checked", and neither is one without a row.
    return GetChapterStatus(docId, chapterOrder) == "checked";
}

// Unlike GetChapterStatus, the return value tells a missing row from a stored state. status and
// issues stay untouched on false.
bool GetChapterStatusAndIssues(std::int64_t docId, int chapterOrder, std::string& status, int& issues)
{
    if (!GlobalDBReady())
        return false;
    auto q = NewQuery("SELECT check_status, COALESCE(issue_count, 0) FROM chapter_check_status WHERE doc_id = "
                      ":doc_id AND chapter_order = :chapter_order");
    q->BindInt32("doc_id", As32(docId));
    q->BindInt32("chapter_order", chapterOrder);
    q->Open();
    if (q->Eof())
        return false;
    status = q->Field(0).AsString();
    issues = q->Field(1).AsInteger();
    return true;
}

// Reads a whole document in one query, keyed by chapter order, which spares a caller one lookup
// per chapter. An empty map means no chapters or no database.
std::map<int, TStoredChapter> GetStoredChapters(std::int64_t docId)
{
    std::map<int, TStoredChapter> out;
    if (!GlobalDBReady())
        return out;
    auto q = NewQuery("SELECT chapter_order, check_status, COALESCE(issue_count, 0), chapter_id FROM "
                      "chapter_check_status WHERE doc_id = :doc_id");
    q->BindInt32("doc_id", As32(docId));
    q->Open();
    // The values fill TStoredChapter by position: state, issue count, chapter id. The order is
    // unique within a document, so emplace does not meet a key twice.
    for (; !q->Eof(); q->Next())
        out.emplace(q->Field(0).AsInteger(),
                    TStoredChapter{q->Field(1).AsString(), q->Field(2).AsInteger(), q->Field(3).AsInt64()});
    return out;
}

// Changes an existing row only; without one it has no effect. The issue count is replaced, not
// added to, and the totals in the document record do not follow until the caller recounts and
// calls UpdateDocCounts.
void UpdateChapterStatus(std::int64_t docId, int chapterOrder, const std::string& status, int issues)
{
    if (!GlobalDBReady())
        return;
    auto q = NewQuery("UPDATE chapter_check_status SET check_status = :check_status, issue_count = :issue_count, "
                      "updated_at = datetime('now', 'localtime') WHERE doc_id = :doc_id AND chapter_order = "
                      ":chapter_order");
    q->BindText("check_status", status);
    q->BindInt32("issue_count", issues);
    q->BindInt32("doc_id", As32(docId));
    q->BindInt32("chapter_order", chapterOrder);
    q->ExecSQL();
}

// Turns the order within a document into the row id that InsertCheckResult and
// DeleteChapterResults expect. Test for -1 before passing it on, because InsertCheckResult would
// store it as given.
std::int64_t GetChapterId(std::int64_t docId, int chapterOrder)
{
    if (!GlobalDBReady())
        return -1;
    auto q = NewQuery("SELECT chapter_id FROM chapter_check_status WHERE doc_id = :doc_id AND chapter_order = "
                      ":chapter_order");
    q->BindInt32("doc_id", As32(docId));
    q->BindInt32("chapter_order", chapterOrder);
    q->Open();
    return q->Eof() ? -1 : q->Field(0).AsInt64();
}

bool GetChapterStatusCounts(std::int64_t docId, int& total, int& checked, int& pending, int& empty)
{
    // GROUP BY returns no row for a state that no chapter has, so that output must already be 0.
    total = checked = pending = empty = 0;
    if (!GlobalDBReady())
        return false;
    auto q = NewQuery("SELECT check_status, COUNT(*) FROM chapter_check_status WHERE doc_id = :doc_id GROUP BY "
                      "check_status");
    q->BindInt32("doc_id", As32(docId));
    for (q->Open(); !q->Eof(); q->Next()) {
        const std::string status = q->Field(0).AsString();
        const int count = q->Field(1).AsInteger();
        if (status == "checked")
            checked = count;
        else if (status == "pending")
            pending = count;
        else if (status == "empty")
            empty = count;
        // Counts chapters in an unrecognised state too, so total can exceed the sum of the other
        // three. With 5 checked, 3 pending and 2 empty it is 10.
        total += count;
    }
    // True even for a document without chapters, which gives four zeros; false only means that the
    // database was not ready.
    return true;
}

int GetDocIssueTotal(std::int64_t docId)
{
    if (!GlobalDBReady())
        return 0;
    // SUM over no rows is NULL in SQL, and COALESCE turns that into 0. The sum uses the counts
    // given to UpdateChapterStatus, not the number of rows in check_results.
    auto q = NewQuery("SELECT COALESCE(SUM(issue_count), 0) FROM chapter_check_status WHERE doc_id = :doc_id");
    q->BindInt32("doc_id", As32(docId));
    q->Open();
    return q->Eof() ? 0 : q->Field(0).AsInteger();
}

// Adds a finding without touching issue_count; UpdateChapterStatus has to record the new number.
// Repeated calls pile up, so a chapter checked again needs DeleteChapterResults first.
void InsertCheckResult(std::int64_t docId, std::int64_t chapterId, const std::string& originText,
                       const std::string& fixSuggestion, const std::string& problemType)
{
    if (!GlobalDBReady())
        return;
    auto q = NewQuery("INSERT INTO check_results (doc_id, chapter_id, origin_text, fix_suggestion, problem_type, "
                      "created_at) VALUES (:doc_id, :chapter_id, :origin_text, :fix_suggestion, :problem_type, "
                      "datetime('now', 'localtime'))");
    q->BindInt32("doc_id", As32(docId));
    q->BindInt32("chapter_id", As32(chapterId));
    q->BindText("origin_text", originText);
    q->BindText("fix_suggestion", fixSuggestion);
    q->BindText("problem_type", problemType);
    q->ExecSQL();
}

// Leaves the chapter row and its issue_count as they are; the count is right again only after the
// next UpdateChapterStatus.
void DeleteChapterResults(std::int64_t docId, std::int64_t chapterId)
{
    if (!GlobalDBReady())
        return;
    auto q = NewQuery("DELETE FROM check_results WHERE doc_id = :doc_id AND chapter_id = :chapter_id");
    q->BindInt32("doc_id", As32(docId));
    q->BindInt32("chapter_id", As32(chapterId));
    q->ExecSQL();
}

// Returns the query already open on its first row, and the caller walks it with Eof and Next.
// nullptr means that the database is not ready; no findings gives a query at its end instead.
std::unique_ptr<db::DbQuery> OpenResultsQuery(std::int64_t docId)
{
    if (!GlobalDBReady())
        return nullptr;
    // LEFT JOIN keeps findings whose chapter row does not exist, with NULL in the three chapter
    // columns; an inner join would drop them silently. Sorting by the two ids keeps the findings
    // of a chapter together, in the order they were inserted.
    auto q = NewQuery("SELECT c.chapter_no, c.chapter_name, c.chapter_code_name_path, r.origin_text, "
                      "r.fix_suggestion, r.problem_type FROM check_results r LEFT JOIN chapter_check_status c ON "
                      "r.chapter_id = c.chapter_id WHERE r.doc_id = :doc_id ORDER BY r.chapter_id, r.result_id");
    q->BindInt32("doc_id", As32(docId));
    q->Open();
    return q;
}

// Empties the three check tables in one transaction, so a failure cannot leave findings without
// their document. local_notifications is not touched, and SQLite keeps its AUTOINCREMENT counters,
// so new records do not start again at 1.
void ClearAllRecords()
{
    if (!GlobalDBReady())
        return;
    TDbTransaction tx(GetGlobalDB());
    auto q = GetGlobalDB()->CreateQuery();
    for (const char* sql :
         {"DELETE FROM check_results", "DELETE FROM chapter_check_status", "DELETE FROM doc_check_records"}) {
        q->SetSQL(sql);
        q->ExecSQL();
    }
    tx.Commit();
}

bool GetRecordCounts(int& docs, int& chapters, int& results)
{
    if (!GlobalDBReady())
        return false;
    auto q = GetGlobalDB()->CreateQuery();
    // outs and sqls are matched by index, so a change to one needs the same change in the other
    // and in the loop bound.
    int* const outs[] = {&docs, &chapters, &results};
    const char* const sqls[] = {"SELECT COUNT(*) FROM doc_check_records", "SELECT COUNT(*) FROM chapter_check_status",
                                "SELECT COUNT(*) FROM check_results"};
    for (int i = 0; i < 3; ++i) {
        q->SetSQL(sqls[i]);
        q->Open();
        *outs[i] = q->Eof() ? 0 : q->Field(0).AsInteger();
        // The result is closed before the same query object takes the next statement.
        q->Close();
    }
    return true;
}

} // namespace zantoro
