#pragma once

#include <string>
#include <string_view>

namespace zantoro {

// What a document's check decides before any work and at its end, without
// touching the document, the records or the window.

// The name part that marks the temporary copy of a document without
// headings; such a file is never a document of its own.
inline constexpr std::string_view kTemporaryCopyMarker = "_AI检查临时_";

// The copy of a document without headings, beside it:
// <folder>/<name>_AI检查临时_<stampMs><.ext>, stampMs being the local time
// as yyyymmddhhnnsszzz. A long name is cut (on a character boundary) so the
// copy's name stays within the file system's limit.
std::string TemporaryCopyPath(const std::string& path, const std::string& stampMs);

// Whether a file name is such a copy (left behind by a run that died).
bool IsTemporaryCopyName(std::string_view fileName);

// The result workbook's file name: "校对结果" + stem + stamp + "_" + counter
// (counter 0: none) + ".xlsx", the stem cut on a character boundary so the
// name stays within the file system's limit.
std::string ResultWorkbookFileName(std::string_view stem, std::string_view stamp, int counter);

// Whether a file name that a check writes beside a document (its result
// workbook, its temporary copy) is one of this document's; name may be cut
// at its end, as a temporary folder's name carries it.
bool IsWrittenForDocument(const std::string& docPath, std::string_view name);

// A setting's integer value: the text without the blanks around it, when it
// is a whole decimal number that fits an int; fallback otherwise.
int SettingIntOr(std::string_view text, int fallback);

// Most workers one document runs.
inline constexpr int kMaxThreadCount = 32;

// The thread-count setting: 0 stands for automatic (also for a text that is
// no number); any other value is held to 1 ... kMaxThreadCount.
int ThreadCountSetting(std::string_view text);

// The stored chapter states of a document record; ok is false when they
// could not be read.
struct TChapterCounts {
    bool ok = false;
    int total = 0;
    int checked = 0;
    int pending = 0;
    int empty = 0;
};

enum class TResumeStep {
    Check,         // new, resumed or never fully checked: the document is read
    Skip,          // fully checked, its result workbook written
    WriteWorkbook, // fully checked, no workbook written yet: only the workbook
};

// workbookWritten: the record is "completed" (it is only when its workbook
// was saved) and names a result workbook.
TResumeStep DecideResume(const TChapterCounts& counts, bool workbookWritten);

// How one document's check ended.
struct TFinishFacts {
    int chapterCount = 0;
    bool aborted = false;
    // No task was made: every chapter was empty, heading-only or checked before.
    bool nothingToSend = false;
    // Some chapter is still stored "pending" (read for nothingToSend only).
    bool pendingLeft = false;
    // Tasks that failed or were cancelled; a task replaced by its two halves
    // does not count, its halves do.
    int failedTasks = 0;
    bool hasResults = false;
    bool workbookSaved = false;
};

struct TFinishOutcome {
    // The record becomes "completed"; otherwise it is left or set "pending".
    bool completed = false;
    // Whether the record's status is written at all (not when nothing was sent).
    bool writeStatus = true;
    // The document grid row's status text; "完成" also stamps the row's time.
    std::string rowText;
    // The log line, followed by the document's path; empty for none.
    std::string logText;
};

TFinishOutcome DecideFinish(const TFinishFacts& facts);

// Whether the check of these facts is complete once its workbook is saved.
bool CompletesOnceSaved(TFinishFacts facts);

} // namespace zantoro
