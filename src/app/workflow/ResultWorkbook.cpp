#include "app/workflow/ResultWorkbook.h"

#include "app/workflow/CidTags.h"
#include "app/workflow/DocCheckState.h"
#include "office/ExcelApp.h"
#include "office/ResultSheet.h"
#include "office/WorkBook.h"
#include "office/WorkSheet.h"
#include "store/DbTransaction.h"
#include "store/SQLiteManager.h"
#include "store/logger.h"

#include <filesystem>
#include <system_error>

namespace zantoro {

namespace {

std::vector<std::string> SheetRow(const TChapterInfo* info, const TFindingRow& row)
{
    return {info ? info->No : std::string(),          info ? info->Name : std::string(), row[1], row[2], row[3],
            info ? info->CodeNamePath : std::string()};
}

void FillSheet(TWorkSheet& sheet, TDocCheckState& state, const std::vector<THistoryRow>& history)
{
    // Chapter numbers such as 1.10 stay text.
    sheet.SetColumnFormat(1, "@");
    BeginResultSheet(sheet);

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

    FinishResultSheet(sheet);
}

} // namespace

std::string ResultWorkbookPath(const std::string& docPath, const std::tm& localTime)
{
    const std::filesystem::path doc(docPath);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S", &localTime);
    const std::string name = "校对结果" + doc.stem().string() + stamp + ".xlsx";
    return (doc.parent_path() / name).string();
}

std::string FreeResultWorkbookPath(const std::string& docPath, const std::tm& localTime,
                                   const std::function<bool(const std::string&)>& taken)
{
    const std::string first = ResultWorkbookPath(docPath, localTime);
    const std::string stem = first.substr(0, first.size() - std::string_view(".xlsx").size());
    std::string candidate = first;
    // Bounded: past the last counter the name is used as it is and the save
    // reports what stands in its way.
    for (int counter = 2; counter <= 9999 && taken(candidate); ++counter)
        candidate = stem + "_" + std::to_string(counter) + ".xlsx";
    return candidate;
}

std::optional<std::string> WriteResultWorkbook(TDocCheckState& state, const std::string& docPath,
                                               std::vector<std::string>& resultFiles)
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    const std::string fileName = FreeResultWorkbookPath(docPath, local, [](const std::string& path) {
        std::error_code ec;
        return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
    });

    // Earlier runs' findings are read before this run's are added.
    const std::vector<THistoryRow> history = state.HistoryRows();
    state.StoreUnjudgedFindings();

    std::optional<std::string> written;
    {
        TExcelApp app;
        std::unique_ptr<TWorkBook> book = app.AddWorkbook();
        if (std::unique_ptr<TWorkSheet> sheet = book->GetSheet(1)) {
            FillSheet(*sheet, state, history);
            sheet.reset();
            written = book->SaveAs(fileName);
        }
        book->Close();
    }

    if (!written) {
        Log("检查结果文件未能保存，本次检查结果已存入检查记录: " + fileName);
        return std::nullopt;
    }
    SetResultFilePath(state.DocId(), *written);
    Log("检查结果已保存: " + *written);
    resultFiles.push_back(*written);
    return written;
}

} // namespace zantoro
