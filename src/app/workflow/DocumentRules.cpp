/*
 * Pure decisions around one document's check: the name of its temporary copy, the reading of
 * numeric settings, whether a stored document needs work, and how a finished check is reported.
 * Results depend on the arguments alone, so callers do the reading and writing. In the two
 * decision functions the order of the tests matters, as an earlier case hides the later ones.
 */
#include "app/workflow/DocumentRules.h"

#include "platform/core/Ascii.h"
#include "platform/core/IntegerText.h"

#include <QFileInfo>

#include <algorithm>
#include <climits>

namespace zantoro {

std::string TemporaryCopyPath(const std::string& path, const std::string& stampMs)
{
    const QFileInfo fi(QString::fromStdString(path));
    const QString suffix = fi.suffix();
    // Only the last extension is split off: "a.b.docx" keeps "a.b" before the marker and ".docx"
    // after the stamp.
    QString name = fi.completeBaseName() +
                   QString::fromUtf8(kTemporaryCopyMarker.data(), static_cast<qsizetype>(kTemporaryCopyMarker.size())) +
                   QString::fromStdString(stampMs);
    if (!suffix.isEmpty())
        name += QLatin1Char('.') + suffix;
    return (fi.absolutePath() + QLatin1Char('/') + name).toStdString();
}

bool IsTemporaryCopyName(std::string_view fileName)
{
    return fileName.find(kTemporaryCopyMarker) != std::string_view::npos;
}

int SettingIntOr(std::string_view text, int fallback)
{
    const std::optional<std::int64_t> value = ParseInteger(TrimText(text));
    // Parsed as 64 bits first, so 3000000000 yields the fallback instead of wrapping.
    if (!value || *value < INT_MIN || *value > INT_MAX)
        return fallback;
    return static_cast<int>(*value);
}

int ThreadCountSetting(std::string_view text)
{
    const int value = SettingIntOr(text, 0);
    // 0 must bypass the clamp, which would make it 1; -3 becomes 1 and 100 becomes 32.
    return value == 0 ? 0 : std::clamp(value, 1, kMaxThreadCount);
}

TResumeStep DecideResume(const TChapterCounts& counts, bool workbookWritten)
{
    // The counts must also add up: 5 chapters with 3 checked, 1 empty and 0 pending leave one
    // unaccounted for, so the document is checked again.
    const bool settled =
        counts.ok && counts.total > 0 && counts.pending == 0 && counts.checked + counts.empty == counts.total;
    if (!settled)
        return TResumeStep::Check;
    // A document of empty chapters only has no findings and never gets a workbook.
    if (counts.checked > 0 && !workbookWritten)
        return TResumeStep::WriteWorkbook;
    return TResumeStep::Skip;
}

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
    if (facts.nothingToSend) {
        out.writeStatus = false;
        out.rowText = !facts.aborted && !facts.pendingLeft ? "完成" : "未完成";
        return out;
    }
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
    // The single path that sets completed; one failed task or an abort leaves the record
    // unfinished even though a workbook was saved.
    if (!facts.aborted && facts.failedTasks == 0) {
        out.completed = true;
        out.rowText = "完成";
        out.logText = "文档AI检查完毕: ";
        return out;
    }
    out.rowText = "未完成";
    out.logText = facts.aborted ? "文档AI检查已中止，未完成: " : "文档AI检查未完成，存在失败的检查任务: ";
    return out;
}

} // namespace zantoro
