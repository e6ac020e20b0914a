/*
 * Gives a test a real check-records database in a temporary directory and reads back what the code
 * under test stored there. The store functions take no database argument and work on the global
 * one, so the constructor sets it before creating tables and rows, and the destructor clears it.
 * The readers go through the same functions and need the object to be alive and still the global
 * database.
 */
#pragma once

#include "store/SQLiteManager.h"
#include "support/support_TempDir.h"

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace zantoro::test {

// A fresh check-records database as GlobalDB for the scope, with one
// document record and `chapters` pending chapter rows (CID 1 ... n).
class CheckDb {
public:
    explicit CheckDb(int chapters, const std::string& docPath = "/docs/报告.docx")
        : db_(std::make_unique<TSQLiteManager>(dir_.file("lumetra.idx")))
    {
        SetGlobalDB(db_.get());
        CreateCheckTables();
        docId = InsertDocRecord(docPath, "报告.docx", 12345, chapters, "{conn}");
        for (int cid = 1; cid <= chapters; ++cid)
            InsertChapterStatus(docId, cid, "第" + std::to_string(cid) + "章", std::to_string(cid),
                                "章" + std::to_string(cid), 1);
    }
    // Runs before the members are destroyed, so the global pointer is gone before the database
    // closes. It sets null rather than an earlier database, so of two nested objects the outer one
    // is no longer global afterwards.
    ~CheckDb() { SetGlobalDB(nullptr); }
    CheckDb(const CheckDb&) = delete;
    CheckDb& operator=(const CheckDb&) = delete;

    struct Finding {
        std::string chapterNo, origin, fix, type;
        // Equality and PrintTo let GoogleTest compare whole lists and print readable values on a
        // mismatch.
        bool operator==(const Finding&) const = default;
        friend void PrintTo(const Finding& f, std::ostream* os)
        {
            *os << "{" << f.chapterNo << ", " << f.origin << ", " << f.fix << ", " << f.type << "}";
        }
    };
    // Every stored finding of the document in the results query's order.
    std::vector<Finding> Findings() const
    {
        std::vector<Finding> out;
        auto q = OpenResultsQuery(docId);
        // A null query ends the loop at once and gives an empty list.
        while (q && !q->Eof()) {
            out.push_back({q->FieldByName("chapter_no").AsString(), q->FieldByName("origin_text").AsString(),
                           q->FieldByName("fix_suggestion").AsString(), q->FieldByName("problem_type").AsString()});
            q->Next();
        }
        return out;
    }
    std::string Status(int cid) const { return GetChapterStatus(docId, cid); }
    int Issues(int cid) const
    {
        std::string status;
        // Stays -1 if the lookup fills in nothing, which keeps that case apart from a chapter with
        // 0 issues.
        int issues = -1;
        GetChapterStatusAndIssues(docId, cid, status, issues);
        return issues;
    }

    std::int64_t docId = -1;
    const TempDir& dir() const { return dir_; }

private:
    // Declared before the database: the directory exists when the file is opened, and the file is
    // closed before the directory goes.
    TempDir dir_;
    std::unique_ptr<TSQLiteManager> db_;
};

} // namespace zantoro::test
