#include "app/workflow/ResultWorkbook.h"

#include "app/workflow/CidTags.h"
#include "app/workflow/DocCheckState.h"
#include "app/workflow/DocumentRules.h"
#include "office/ExcelApp.h"
#include "office/ResultSheet.h"
#include "office/WorkBook.h"
#include "office/WorkSheet.h"
#include "platform/core/Exception.h"
#include "platform/core/ScratchBeside.h"
#include "store/DbTransaction.h"
#include "store/SQLiteManager.h"
#include "store/logger.h"

#include <filesystem>
#include <optional>
#include <system_error>

namespace zantoro {

namespace {

std::vector<std::string> SheetRow(const TChapterInfo* info, const TFindingRow& row)
{
    // Same column order as THistoryRow, so old and new rows line up. Without a chapter its three
    // cells stay blank, but the finding is still shown.
    return {info ? info->No : std::string(),          info ? info->Name : std::string(), row[1], row[2], row[3],
            info ? info->CodeNamePath : std::string()};
}

void FillSheet(TWorkBook& book, std::unique_ptr<TWorkSheet> first, TDocCheckState& state,
               const std::vector<THistoryRow>& history)
{
    TResultSheetWriter sheet(book, std::move(first), true);
    for (const THistoryRow& row : history)
        sheet.AppendRow(std::vector<std::string>(row.begin(), row.end()));
    if (!history.empty())
        Log("已合并历史检查结果 " + std::to_string(history.size()) + " 条到本次检查结果文件，本次新增结果追加其后。");

    // Rows always hold four values here, so no row is malformed.
    for (const auto& task : state.Tasks()) {
        if (task->Status != tsSucceeded)
            continue;
        for (const TFindingRow& row : task->Results)
            sheet.AppendRow(SheetRow(state.FindChapterInfo(CidToInt(row[0])), row));
    }
    sheet.Finish();
}

} // namespace

std::string ResultWorkbookPath(const std::string& docPath, const std::tm& localTime, int counter)
{
    const std::filesystem::path doc(docPath);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &localTime);
    return (doc.parent_path() / ResultWorkbookFileName(doc.stem().string(), stamp, counter)).string();
}

std::string FreeResultWorkbookPath(const std::string& docPath, const std::tm& localTime,
                                   const std::function<bool(const std::string&)>& taken)
{
    std::string candidate = ResultWorkbookPath(docPath, localTime);
    // Bounded: past the last counter the name is used as it is and the save
    // reports what stands in its way.
    for (int counter = 2; counter <= 9999 && taken(candidate); ++counter)
        candidate = ResultWorkbookPath(docPath, localTime, counter);
    return candidate;
}

namespace {

bool NameTaken(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

// The record names the workbook (and is "completed" when the check is
// complete) before the workbook takes its name, all in one transaction: a
// run killed in between leaves a record whose workbook the next run finds
// in the temporary folder (ClearLeftoversOf), never a workbook the record
// does not know of, which a rerun would write a second time.
void RecordWorkbook(std::int64_t docId, const std::string& path, bool completesRecord, const char* status)
{
    TDbTransaction tx(GetGlobalDB());
    SetResultFilePath(docId, path);
    if (completesRecord)
        UpdateDocStatus(docId, status);
    tx.Commit();
}

} // namespace

std::optional<std::string> WriteResultWorkbook(TDocCheckState& state, const std::string& docPath,
                                               std::vector<std::string>& resultFiles, bool completesRecord)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    std::string fileName = FreeResultWorkbookPath(docPath, local, NameTaken);

    // Earlier runs' findings are read before this run's are added.
    const std::vector<THistoryRow> history = state.HistoryRows();
    state.StoreUnjudgedFindings();

    // The workbook is saved into a private folder beside its name, under its
    // name, and moved into place once the record names it.
    std::optional<ScratchBeside> scratch;
    try {
        scratch.emplace(fileName);
    } catch (const Exception& e) {
        LogError("保存工作簿失败：" + e.Message());
    }
    std::optional<std::string> saved;
    if (scratch) {
        TExcelApp app;
        std::unique_ptr<TWorkBook> book = app.AddWorkbook();
        if (std::unique_ptr<TWorkSheet> sheet = book->GetSheet(1)) {
            FillSheet(*book, std::move(sheet), state, history);
            saved = book->SaveAs(scratch->Inside(std::filesystem::path(fileName).filename().string()));
        }
        book->Close();
    }

    std::optional<std::string> written;
    if (saved) {
        const std::string previous = GetResultFilePath(state.DocId());
        try {
            // A name taken since it was chosen is chosen afresh; the file in
            // the private folder always carries the recorded name.
            std::string inside = *saved;
            for (int attempt = 0; attempt < 10 && !written; ++attempt) {
                RecordWorkbook(state.DocId(), fileName, completesRecord, "completed");
                if (ScratchBeside::MoveToFreeName(inside, fileName)) {
                    written = fileName;
                } else {
                    fileName = FreeResultWorkbookPath(docPath, local, NameTaken);
                    const std::string renamed = scratch->Inside(std::filesystem::path(fileName).filename().string());
                    ScratchBeside::MoveOver(inside, renamed);
                    inside = renamed;
                }
            }
        } catch (const Exception& e) {
            LogError("保存工作簿失败：" + e.Message());
        }
        if (!written)
            RecordWorkbook(state.DocId(), previous, completesRecord, "pending");
    }

    if (!written) {
        Log("检查结果文件未能保存，本次检查结果已存入检查记录: " + fileName);
        return std::nullopt;
    }
    Log("检查结果已保存: " + *written);
    resultFiles.push_back(*written);
    return written;
}

} // namespace zantoro
