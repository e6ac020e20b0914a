#pragma once

#include "platform/db/DbQuery.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zantoro {

// Check records in "lumetra.idx", on GlobalDB. Every routine returns its
// neutral result (-1, empty text, false, 0, nullptr, or nothing) when
// GlobalDBReady() is false; a failing statement throws db::DbError.
// Document and chapter ids travel as 64-bit values but are stored as 32-bit.

// Creates the check tables, their indexes and local_notifications.
void CreateCheckTables();

// Documents
std::int64_t InsertDocRecord(const std::string& path, const std::string& fileName, std::int64_t stamp,
                             int totalChapters, const std::string& connectionId);
std::int64_t FindDocRecord(const std::string& path, std::int64_t stamp);
std::int64_t FindLatestDocRecord(const std::string& path);
void UpdateDocCounts(std::int64_t docId, int checked, int empty, int pending, int issues);
void UpdateDocStatus(std::int64_t docId, const std::string& status);
void SetResultFilePath(std::int64_t docId, const std::string& path);
std::string GetResultFilePath(std::int64_t docId);
// Removes the record with its chapters and findings, all or nothing.
void DeleteDocRecord(std::int64_t docId);
bool GetDocRecordInfo(std::int64_t docId, std::string& fileName, std::string& path, std::string& status,
                      int& totalChapters, int& checkedCount, int& issueCount, std::string& startedAt);

// Chapters
void InsertChapterStatus(std::int64_t docId, int chapterOrder, const std::string& codeNamePath,
                         const std::string& chapterNo, const std::string& chapterName, int outlineLevel);
// One chapter row of InsertChapterStatuses.
struct TChapterStatusRow {
    int ChapterOrder = 0;
    std::string CodeNamePath;
    std::string ChapterNo;
    std::string ChapterName;
    int OutlineLevel = 0;
};
// The same rows as InsertChapterStatus for each, in order, through one
// compiled statement (a long document has thousands of chapters).
void InsertChapterStatuses(std::int64_t docId, const std::vector<TChapterStatusRow>& rows);
std::string GetChapterStatus(std::int64_t docId, int chapterOrder);
bool IsChapterChecked(std::int64_t docId, int chapterOrder);
// One stored chapter row as GetStoredChapters reads it.
struct TStoredChapter {
    std::string Status;
    int Issues = 0;
    std::int64_t ChapterId = -1;
};
// Status, issue count and chapter_id of every stored chapter of a document
// by chapter order, read at once; empty when not ready.
std::map<int, TStoredChapter> GetStoredChapters(std::int64_t docId);
bool GetChapterStatusAndIssues(std::int64_t docId, int chapterOrder, std::string& status, int& issues);
void UpdateChapterStatus(std::int64_t docId, int chapterOrder, const std::string& status, int issues);
std::int64_t GetChapterId(std::int64_t docId, int chapterOrder);
bool GetChapterStatusCounts(std::int64_t docId, int& total, int& checked, int& pending, int& empty);
int GetDocIssueTotal(std::int64_t docId);

// Findings
void InsertCheckResult(std::int64_t docId, std::int64_t chapterId, const std::string& originText,
                       const std::string& fixSuggestion, const std::string& problemType);
void DeleteChapterResults(std::int64_t docId, std::int64_t chapterId);
// An open query over the document's findings: chapter_no, chapter_name,
// chapter_code_name_path, origin_text, fix_suggestion, problem_type, chapter
// by chapter in insertion order. nullptr when not ready.
std::unique_ptr<db::DbQuery> OpenResultsQuery(std::int64_t docId);

// Whole store
// Empties the three check tables, all or nothing; settings and notifications
// stay.
void ClearAllRecords();
bool GetRecordCounts(int& docs, int& chapters, int& results);

} // namespace zantoro
