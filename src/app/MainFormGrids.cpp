#include "app/Dialogs.h"
#include "app/MainForm.h"
#include "app/ProgressGrids.h"
#include "app/RunFormat.h"
#include "office/Document.h"
#include "store/CheckRecords.h"
#include "store/FileTool.h"
#include "windows/WindowSeams.h"

namespace zantoro {

void TForm1::SetupProgressGrids()
{
    Grids = std::make_unique<TProgressGrids>(ProgressGridLayout, tabSheet2);
    // Both handlers capture this form, so the grids must be gone before the form is.
    Grids->DocData().AfterScroll = [this](db::Dataset&) { FilterChaptersToDoc(); };
    Grids->SetDocDoubleClick([this] { DocGridDblClick(); });
    // These calls must follow the assignment to Grids: before it they would return silently and
    // leave the columns unset.
    SetupDocColumns();
    SetupChapterColumns();
    FitProgressGrids();
}

void TForm1::DestroyProgressGrids()
{
    if (Grids)
        Grids->DetachControllers();
    try {
        Grids.reset();
    } catch (...) {
        // Closing must go on whatever the grids report.
    }
}

void TForm1::FitProgressGrids()
{
    if (!Grids)
        return;
    Grids->AutoFitDocColumns();
    FitChapterGridColumns();
}

void TForm1::SetupDocColumns()
{
    if (Grids)
        Grids->SetupDocColumns();
}

void TForm1::SetupChapterColumns()
{
    if (Grids)
        Grids->SetupChapterColumns();
}

void TForm1::FitChapterGridColumns()
{
    if (Grids)
        Grids->FitChapterColumns();
}

void TForm1::FillDocGrid(const std::vector<std::string>& files)
{
    if (!Grids)
        return;
    Grids->FillDocRows(files);
    SetupDocColumns();
    // Widths are measured last, once the new rows and the column setup are in place.
    Grids->AutoFitDocColumns();
}

void TForm1::FillChapterGrid(const TChapterList& chapters, std::int64_t docId,
                             const std::map<int, TStoredChapter>& stored)
{
    if (!Grids)
        return;
    std::vector<TChapterRowData> rows;
    rows.reserve(chapters.size());
    int order = 0;
    for (const auto& ch : chapters) {
        // Counting starts at 1 to match the ids given to stored chapter rows: the third chapter
        // gets order 3 and looks up stored entry 3.
        ++order;
        TChapterRowData r;
        r.Order = order;
        r.No = ch->GetNumber();
        r.Name = ch->GetTitle();
        r.Level = ch->GetLevel();
        if (const auto it = stored.find(order); it != stored.end()) {
            const std::string& status = it->second.Status;
            // Any status other than these two, such as "pending", is shown as still to be checked.
            r.StatusText = status == "checked" ? "已检查" : status == "empty" ? "空章节" : "待检查";
            r.Issues = it->second.Issues;
        } else {
            r.StatusText = "待检查";
            r.Issues = 0;
        }
        rows.push_back(std::move(r));
    }
    Grids->AppendChapterRows(docId, rows);
    SetupChapterColumns();
    FitChapterGridColumns();
}

void TForm1::UpdateDocRow(const std::string& docPath, std::int64_t docId, int totalChapters, int emptyCount,
                          int checkedCount, int issueCount, const std::string& startedAt,
                          const std::string& completedAt, const std::string& statusText)
{
    if (!Grids)
        return;
    Grids->UpdateDocRow(docPath, docId, totalChapters, emptyCount, checkedCount, issueCount, startedAt, completedAt,
                        statusText);
    // New texts in the row may need wider columns; the grid holds one row
    // per document, so measuring it again is cheap.
    if (!startedAt.empty() || !completedAt.empty() || !statusText.empty())
        Grids->RemeasureDocColumns();
}

void TForm1::UpdateDocRowEmptyCount(const std::string& docPath, int emptyCount)
{
    if (Grids)
        Grids->UpdateDocRowEmptyCount(docPath, emptyCount);
}

void TForm1::UpdateDocRowCounts(const std::string& path, int checked, int issues)
{
    if (Grids)
        Grids->UpdateDocRowCounts(path, checked, issues);
}

// The cid is the chapter's position counted from 1, the same number FillChapterGrid puts in Order.
void TForm1::UpdateChapterRow(std::int64_t docId, int cid, const std::string& statusText, int issues)
{
    if (Grids)
        Grids->UpdateChapterRow(docId, cid, statusText, issues);
}

void TForm1::FilterChaptersToDoc()
{
    if (Grids)
        Grids->FilterChaptersToDoc();
}

void TForm1::DocGridDblClick()
{
    if (!Grids || !Grids->DocData().Active() || Grids->DocData().IsEmpty())
        return;
    db::Dataset& docs = Grids->DocData();
    const std::int64_t docId = docs.FieldByName("doc_id").AsLargeInt();
    if (docId <= 0) {
        ui::ShowMessage(this, ui::BoxKind::Information, ui::AppTitle(),
                        QStringLiteral("该文件尚未开始检查，暂无检查结果文件。"));
        return;
    }
    if (docs.FieldByName("status_cn").AsString() == "检查中") {
        ui::ShowMessage(this, ui::BoxKind::Information, ui::AppTitle(),
                        QStringLiteral("文件正在检查中，检查结果表格暂不能查看，请稍候。"));
        return;
    }
    const std::string path = GetResultFilePath(docId);
    if (path.empty()) {
        ui::ShowMessage(this, ui::BoxKind::Information, ui::AppTitle(), QStringLiteral("该文件暂无检查结果文件。"));
        return;
    }
    const QString qpath = QString::fromStdString(path);
    if (!TFileTool::FileExists(path)) {
        ui::ShowMessage(this, ui::BoxKind::Warning, ui::AppTitle(),
                        QStringLiteral("检查结果文件不存在，可能已被移动或删除。\n\n") + qpath);
        return;
    }
    if (!ui::Confirm(this, ui::BoxKind::Question, ui::AppTitle(), QStringLiteral("是否要打开检查结果文件？\n") + qpath,
                     QStringLiteral("打开"), QStringLiteral("取消")))
        return;
    if (!windows::OpenWithShell(path))
        ui::ShowMessage(this, ui::BoxKind::Warning, ui::AppTitle(),
                        QStringLiteral("无法打开检查结果文件，可能已被移动、删除，或没有关联的打开程序。\n\n") + qpath);
}

} // namespace zantoro
