// The record manager's export of a document's stored findings into a new
// result workbook, in the result workbook's sheet form.
#include "windows/frmRecordMgr.h"

#include "office/ExcelApp.h"
#include "office/ResultSheet.h"
#include "office/WorkBook.h"
#include "office/WorkSheet.h"
#include "platform/db/QueryDataset.h"
#include "platform/widgets/MessageBox.h"
#include "store/FileTool.h"
#include "store/SQLiteManager.h"
#include "windows/WindowSeams.h"

#include <QDateTime>

#include <filesystem>

namespace zantoro {

namespace {

// The order of these names is the order of the cells in a sheet row, so moving an entry puts its
// value under another heading.
const char* kColumns[] = {"chapter_no",     "chapter_name", "origin_text",
                          "fix_suggestion", "problem_type", "chapter_code_name_path"};

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

// Returns true only when SaveAs handed back a result. count is the number of rows appended and may
// be above zero even when saving failed, so a caller should read it only after true.
bool TfrmRecordMgr::ExportResults(std::int64_t docId, const std::string& fileName, int& count)
{
    count = 0;
    std::unique_ptr<db::DbQuery> query = OpenResultsQuery(docId);
    if (!query)
        return false;
    TExcelApp app;
    std::unique_ptr<TWorkBook> book = app.AddWorkbook();
    if (!book)
        return false;
    // Stays empty when the new book yields no sheet or when SaveAs fails; both cases end in the
    // same false below.
    std::optional<std::string> written;
    if (std::unique_ptr<TWorkSheet> first = book->GetSheet(1)) {
        // Unlike the check run's workbook, column 1 keeps the general format.
        TResultSheetWriter sheet(*book, std::move(first), false);
        for (; !query->Eof(); query->Next()) {
            std::vector<std::string> row;
            for (const char* column : kColumns) {
                // A null field becomes an empty cell instead of being skipped, which keeps the
                // later values of the row in their own columns.
                const db::DbValue v = query->FieldByName(column);
                row.push_back(v.IsNull() ? std::string() : v.AsString());
            }
            sheet.AppendRow(std::move(row));
            ++count;
        }
        // The writer is finished before SaveAs, so that whatever it still does to the sheet is
        // part of the saved file.
        sheet.Finish();
        written = book->SaveAs(fileName);
    }
    // Reached with and without a sheet, and after a failed save, so the book is closed on each of
    // these paths.
    book->Close();
    // A workbook that was not saved is no export.
    return written.has_value();
}

// Offers an existing result file first, then asks for a target, exports, and offers to open the
// outcome.
void TfrmRecordMgr::btnExportResultClick()
{
    if (!ready_ || !docQuery_->Active())
        return;
    if (docQuery_->IsEmpty()) {
        ShowInfo(QStringLiteral("请先在列表中选择要导出检查记录的文档。"));
        return;
    }
    const std::int64_t docId = CurrentDocId();
    const std::string docPath = CurrentDocPath();
    const std::string stored = GetResultFilePath(docId);
    // A recorded path whose file has since gone counts as no result: the question is skipped and
    // the new export's path is recorded at the end.
    const bool storedExists = !stored.empty() && TFileTool::FileExists(stored);

    if (storedExists) {
        widgets::MessageBoxRequest r;
        r.parent = this;
        r.kind = widgets::MessageKind::Confirmation;
        r.caption = QStringLiteral("检查结果文件已存在");
        r.text = QStringLiteral("该文档已有检查结果文件：\r\n") + Q(stored) +
                 QStringLiteral("\r\n\r\n请选择：打开已有的文件，还是重新生成一份新的？");
        r.buttons = {QStringLiteral("打开已有文件"), QStringLiteral("重新生成一份"), QStringLiteral("取消")};
        // Answers are indexes into buttons, so Escape gives 2, the cancel button.
        r.escapeButton = 2;
        const int answer = widgets::ShowMessageBox(r);
        if (answer == 0) {
            if (!windows::OpenWithShell(stored))
                ShowWarning(windows::CannotOpenText(QStringLiteral("检查结果文件"), stored));
            return;
        }
        if (answer != 1)
            return;
    }

    const std::filesystem::path doc(docPath);
    // For report.docx the proposal is 校对结果report, then fourteen digits of local date and time,
    // then .xlsx, so exports made in different seconds get different names.
    const std::string proposed = "校对结果" + doc.stem().string() +
                                 QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss")).toStdString() +
                                 ".xlsx";
    windows::SaveDialogRequest ask;
    ask.parent = this;
    ask.directory = Q(doc.parent_path().string());
    ask.fileName = Q(proposed);
    ask.filter = QStringLiteral("Excel 文件 (*.xlsx);;所有文件 (*.*)");
    ask.defaultSuffix = QStringLiteral("xlsx");
    const std::optional<std::string> target = windows::AskSaveFileName(ask);
    if (!target)
        return;

    int count = 0;
    // On failure the recorded result path stays untouched and no file is offered for opening.
    if (!ExportResults(docId, *target, count)) {
        ShowWarning(QStringLiteral("导出检查记录失败，请重试。"));
        return;
    }
    // A result workbook that still exists stays the recorded one.
    if (!storedExists)
        SetResultFilePath(docId, *target);

    widgets::MessageBoxRequest done;
    done.parent = this;
    done.kind = widgets::MessageKind::Information;
    done.caption = QStringLiteral("导出成功");
    done.text = QStringLiteral("检查记录已导出（共 %1 条问题），保存到：%2").arg(count).arg(Q(*target)) +
                QStringLiteral("\r\n\r\n请选择下一步操作：");
    done.buttons = {QStringLiteral("打开所在目录"), QStringLiteral("打开文件"), QStringLiteral("关闭")};
    done.escapeButton = 2;
    switch (widgets::ShowMessageBox(done)) {
    case 0:
        ShowInExplorer(*target);
        break;
    case 1:
        if (!windows::OpenWithShell(*target))
            ShowWarning(windows::CannotOpenText(QStringLiteral("检查结果文件"), *target));
        break;
    default:
        break;
    }
}

} // namespace zantoro
