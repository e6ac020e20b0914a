/*
 * Works out file names, setting values and the start and end decisions of a document's check from
 * its arguments alone, with no shared state. The two name builders give the fixed parts of a name,
 * such as marker, stamp and extension, their full room and cut only the document's own part.
 * IsWrittenForDocument recognises names by building them again with those same builders, so a
 * change to a builder carries over to the recognition. DecideResume applies before the work and
 * DecideFinish after it, with CompletesOnceSaved asking DecideFinish ahead of the save.
 */
#include "app/workflow/DocumentRules.h"

#include "platform/core/Ascii.h"
#include "platform/core/IntegerText.h"
#include "platform/core/ScratchBeside.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace zantoro {

namespace {

constexpr std::string_view kWorkbookPrefix = "校对结果";
constexpr std::string_view kWorkbookExt = ".xlsx";
constexpr std::size_t kWorkbookStampDigits = 14;
constexpr std::size_t kCopyStampDigits = 17;

// The exact length matters: a substr that ran into the end of a name comes back shorter and is
// refused here.
bool IsDigits(std::string_view s, std::size_t count)
{
    return s.size() == count && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A name cut at the end of a temporary folder's name: anything that still
// begins the way this document's names begin counts.
bool BeginsCompatibly(std::string_view name, std::string_view expectedStart)
{
    // Only the common length is compared, so a name cut inside the expected start still matches.
    const std::size_t n = std::min(name.size(), expectedStart.size());
    if (name.substr(0, n) != expectedStart.substr(0, n))
        return false;
    // Whatever follows the start may hold only ASCII letters, digits, '_' and '.', which covers
    // stamps, counters and plain extensions but no further stem text in another script.
    const std::string_view rest = name.substr(n);
    return std::all_of(rest.begin(), rest.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '_' || c == '.' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    });
}

// Names that long are cut when a temporary folder carries them.
constexpr std::size_t kCutNamesFrom = kNameMax - 24;

} // namespace

std::string TemporaryCopyPath(const std::string& path, const std::string& stampMs)
{
    const QFileInfo fi(QString::fromStdString(path));
    const std::string suffix = fi.suffix().toStdString();
    std::string tail = std::string(kTemporaryCopyMarker) + stampMs;
    if (!suffix.empty())
        tail += "." + suffix;
    // Sizes are bytes, not characters. The inner min keeps the unsigned subtraction from wrapping
    // when the tail alone exceeds the limit; the base is then cut to nothing.
    const std::string base = CutUtf8(fi.completeBaseName().toStdString(), kNameMax - std::min(kNameMax, tail.size()));
    return fi.absolutePath().toStdString() + "/" + base + tail;
}

bool IsTemporaryCopyName(std::string_view fileName)
{
    return fileName.find(kTemporaryCopyMarker) != std::string_view::npos;
}

std::string ResultWorkbookFileName(std::string_view stem, std::string_view stamp, int counter)
{
    std::string tail(stamp);
    if (counter > 0)
        tail += "_" + std::to_string(counter);
    tail += kWorkbookExt;
    // The counter is part of the fixed size, so a long stem loses more bytes with "_10" than with
    // "_2".
    const std::size_t fixed = kWorkbookPrefix.size() + tail.size();
    return std::string(kWorkbookPrefix) + CutUtf8(stem, kNameMax - std::min(kNameMax, fixed)) + tail;
}

bool IsWrittenForDocument(const std::string& docPath, std::string_view name)
{
    const QFileInfo fi(QString::fromStdString(docPath));
    const std::string stem = fi.completeBaseName().toStdString();
    // The workbook: 校对结果<stem><14 digits>[_<counter>].xlsx.
    if (name.size() > kWorkbookPrefix.size() + kWorkbookStampDigits + kWorkbookExt.size() &&
        name.substr(name.size() - kWorkbookExt.size()) == kWorkbookExt) {
        std::string_view body = name.substr(0, name.size() - kWorkbookExt.size());
        int counter = 0;
        // Only one to four digits after the last underscore count as a counter, which also keeps
        // stoi within range. In "报告_20240101120000" the 14 digits after the underscore are too
        // many, so they stay in the body as the stamp.
        if (const std::size_t us = body.rfind('_'); us != std::string_view::npos && us + 1 < body.size() &&
                                                    body.size() - us - 1 <= 4 &&
                                                    IsDigits(body.substr(us + 1), body.size() - us - 1)) {
            counter = std::stoi(std::string(body.substr(us + 1)));
            body = body.substr(0, us);
        }
        if (body.size() > kWorkbookStampDigits) {
            const std::string_view stamp = body.substr(body.size() - kWorkbookStampDigits);
            // Comparing with the rebuilt name covers a cut stem and refuses odd spellings: "_02"
            // is read as 2, is rebuilt as "_2" and so does not match.
            if (IsDigits(stamp, kWorkbookStampDigits) && name == ResultWorkbookFileName(stem, stamp, counter))
                return true;
        }
    }
    // The temporary copy: <stem>_AI检查临时_<17 digits>[.<ext>].
    const std::string copyPath = TemporaryCopyPath(docPath, std::string(kCopyStampDigits, '0'));
    // The zeros only give the stamp its length; the digits themselves are never compared with
    // them.
    const std::string copyName = copyPath.substr(copyPath.rfind('/') + 1);
    if (name.size() == copyName.size()) {
        // The last marker is taken because the stem may contain the same text itself.
        const std::size_t at = copyName.rfind(kTemporaryCopyMarker);
        const std::size_t digits = at + kTemporaryCopyMarker.size();
        // Equal sizes guarantee that the offsets below lie inside name, so substr cannot throw.
        if (name.substr(0, digits) == std::string_view(copyName).substr(0, digits) &&
            IsDigits(name.substr(digits, kCopyStampDigits), kCopyStampDigits) &&
            name.substr(digits + kCopyStampDigits) == std::string_view(copyName).substr(digits + kCopyStampDigits))
            return true;
    }
    // A shorter name cannot have been cut, so it had to match in full above.
    if (name.size() < kCutNamesFrom)
        return false;
    if (BeginsCompatibly(name, copyName.substr(0, copyName.rfind(kTemporaryCopyMarker) + kTemporaryCopyMarker.size())))
        return true;
    // The workbook's stem is cut by as much as its counter needs.
    for (int counter : {0, 2, 10, 100, 1000}) {
        // One counter for each possible length, none to four digits, is enough because only the
        // length changes the cut. FreeResultWorkbookPath starts at 2 and stops at 9999.
        const std::string full = ResultWorkbookFileName(stem, std::string(kWorkbookStampDigits, '0'), counter);
        // What remains after removing the tail is the prefix and the cut stem. For counter 10 the
        // tail is 14 + 5 + 3 = 22 bytes.
        const std::size_t tail =
            kWorkbookStampDigits + kWorkbookExt.size() + (counter > 0 ? std::to_string(counter).size() + 1 : 0);
        if (BeginsCompatibly(name, std::string_view(full).substr(0, full.size() - tail)))
            return true;
    }
    return false;
}

int SettingIntOr(std::string_view text, int fallback)
{
    // Parsing into 64 bits lets the range check see values an int cannot hold: "3000000000" gives
    // the fallback instead of a wrapped number.
    const std::optional<std::int64_t> value = ParseInteger(TrimText(text));
    if (!value || *value < INT_MIN || *value > INT_MAX)
        return fallback;
    return static_cast<int>(*value);
}

int ThreadCountSetting(std::string_view text)
{
    const int value = SettingIntOr(text, 0);
    // Zero must bypass the clamp, or automatic would turn into one worker. So -5 becomes 1, 100
    // becomes 32 and 0 stays 0.
    return value == 0 ? 0 : std::clamp(value, 1, kMaxThreadCount);
}

TResumeStep DecideResume(const TChapterCounts& counts, bool workbookWritten)
{
    // The counts must add up as well: 7 checked and 3 empty of 10 is settled, while 7 and 2 of 10
    // is checked again even with nothing pending. A record without chapters is never settled.
    const bool settled =
        counts.ok && counts.total > 0 && counts.pending == 0 && counts.checked + counts.empty == counts.total;
    if (!settled)
        return TResumeStep::Check;
    // A document of empty chapters only has no findings and never gets a workbook.
    if (counts.checked > 0 && !workbookWritten)
        return TResumeStep::WriteWorkbook;
    return TResumeStep::Skip;
}

// The first matching case wins, so the order carries meaning: each test relies on the ones above
// having failed. Only one branch sets completed.
TFinishOutcome DecideFinish(const TFinishFacts& facts)
{
    TFinishOutcome out;
    if (facts.chapterCount == 0) {
        // Not even the virtual chapter of a document without headings: nothing
        // was checked, whatever else happened.
        out.writeStatus = false;
        out.rowText = "未完成";
        out.logText = "文档AI检查未完成，文档中没有可检查的章节: ";
        return out;
    }
    // No log line is set and the record keeps the status it has; only the row tells whether
    // everything had been checked before.
    if (facts.nothingToSend) {
        out.writeStatus = false;
        out.rowText = !facts.aborted && !facts.pendingLeft ? "完成" : "未完成";
        return out;
    }
    // writeStatus keeps its default here, so the record is set to "pending" and a later run takes
    // the document up again.
    if (!facts.hasResults) {
        out.rowText = "未完成";
        out.logText = facts.aborted ? "文档AI检查已中止，无新检查结果，不生成新的检查结果文件: "
                                    : "文档AI检查无成功任务，不生成新的检查结果文件: ";
        return out;
    }
    if (!facts.workbookSaved) {
        out.rowText = "结果文件未能保存";
        out.logText = "文档AI检查未完成，检查结果文件未能保存: ";
        return out;
    }
    if (!facts.aborted && facts.failedTasks == 0) {
        out.completed = true;
        out.rowText = "完成";
        out.logText = "文档AI检查完毕: ";
        return out;
    }
    // A workbook exists at this point but does not complete the record. When a run was both
    // aborted and had failures, the abort is what gets logged.
    out.rowText = "未完成";
    out.logText = facts.aborted ? "文档AI检查已中止，未完成: " : "文档AI检查未完成，存在失败的检查任务: ";
    return out;
}

bool CompletesOnceSaved(TFinishFacts facts)
{
    // The facts are a copy, so the caller's stay unchanged. Asking DecideFinish itself keeps this
    // forecast equal to the final decision.
    facts.workbookSaved = true;
    return DecideFinish(facts).completed;
}

} // namespace zantoro
