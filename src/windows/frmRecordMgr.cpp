/*
 * Lists the stored check records in a document grid and, below it, the chapters of the current
 * document, joined as master and detail through dsDoc_. The constructor builds the widgets first,
 * then the queries, fields and grid controllers, and sets ready_ only if the global database is
 * initialized; the button handlers and the resize code test that flag. Ticks are kept outside the
 * database in selectedIds_ and drawn through a calculated field. Choosing a status filter or
 * deleting ticked records works on the rows in memory, while refreshing and clearing go through
 * RebuildGrids, which runs the document query again.
 */
#include "windows/frmRecordMgr.h"

#include "gridctl/DBGridController.h"
#include "gridctl/GridSetup.h"
#include "gridctl/GridWidthCache.h"
#include "gridctl/TDBGrid.h"
#include "platform/db/DataSource.h"
#include "platform/db/QueryDataset.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/ScreenFit.h"
#include "store/FileTool.h"
#include "store/SQLiteManager.h"
#include "windows/GridSupport.h"
#include "windows/WindowSeams.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

namespace zantoro {

namespace {

// Reads the string as UTF-8, which is what QString::fromStdString expects, so stored names and
// paths must be in that encoding to show correctly.
QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

// Each outline level below the first indents the displayed number and name by two spaces: level 3
// gives (3 - 1) * 2 = 4, and a null level counts as 1. The unindented chapter_no and chapter_name
// are selected as well because ChapterGridBeforeSort sorts by them. A status outside the three
// known ones is shown as stored. The :doc_id parameter has the name of the master row's key field.
const char* kChapterSql =
    "SELECT substr('                                        ', 1, (COALESCE(outline_level, 1) - 1) * 2) || "
    "COALESCE(chapter_no, '') AS chapter_no_disp, "
    "substr('                                        ', 1, (COALESCE(outline_level, 1) - 1) * 2) || "
    "COALESCE(chapter_name, '') AS chapter_name_disp, "
    "chapter_no, chapter_name, check_status, "
    "CASE check_status WHEN 'checked' THEN '已检查' WHEN 'pending' THEN '待检查' WHEN 'empty' THEN '空章节' "
    "ELSE check_status END AS check_status_cn, issue_count "
    "FROM chapter_check_status WHERE doc_id = :doc_id ORDER BY chapter_id";

// Builds a correlated subquery, so the text works only inside a SELECT that names the document
// table d, as DocSql does. A document without matching chapters yields 0, not null. Both arguments
// are pasted into the SQL without quoting, so pass literals only.
std::string StatusCount(const char* alias, const char* status)
{
    return std::string(
               "(SELECT COUNT(*) FROM chapter_check_status c WHERE c.doc_id = d.doc_id AND c.check_status = '") +
           status + "') AS " + alias;
}

// Holds the same three translations as the CASE in kChapterSql, here for the raw check_status
// column; a new status has to be added in both places to read alike. Unknown values pass through
// unchanged.
std::string CheckStatusText(const std::string& status)
{
    if (status == "checked")
        return "已检查";
    if (status == "pending")
        return "待检查";
    if (status == "empty")
        return "空章节";
    return status;
}

// A positive whole number in decimal, else 0.
std::int64_t PositiveId(const QString& text)
{
    // toLongLong clears ok for empty text, for text that is not a number and for values beyond 64
    // bits, so these give 0 just as "-3" does; "12" gives 12.
    bool ok = false;
    const qlonglong v = text.toLongLong(&ok);
    return ok && v > 0 ? v : 0;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons in a QDialog are auto-default unless told otherwise, and Enter would then press
    // one of them, possibly a deleting one.
    b->setAutoDefault(false);
    return b;
}

// A panel whose only content is the grid, filling it.
TDBGrid* MakeGridPanel(QWidget* parent, const char* panelName, const char* gridName, QWidget*& panel)
{
    // The panel is handed back through the reference because RebuildGrids pauses painting on it,
    // and the grid does not stay its direct child while a controller holds it.
    panel = new QWidget(parent);
    panel->setObjectName(QString::fromLatin1(panelName));
    auto* layout = new QVBoxLayout(panel);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* grid = new TDBGrid(panel);
    grid->setObjectName(QString::fromLatin1(gridName));
    layout->addWidget(grid);
    return grid;
}

void RemoveNoDataHint(TdxDBGridController* controller)
{
    // Clears this single option and leaves the others as they are. It has to follow each setup or
    // reattachment of a controller, as the callers do.
    controller->SetControllerOptions(WithOption(controller->ControllerOptions(), coShowNoDataHint, false));
}

void ConfigureGrid(widgets::DBGrid* grid)
{
    // Read-only applies to the tick column too: a tick changes through dbgrdDocCellClick, not
    // through cell editing.
    grid->SetReadOnly(true);
    grid->SetOptions(widgets::dgTitles | widgets::dgIndicator | widgets::dgColumnResize | widgets::dgColLines |
                     widgets::dgRowLines | widgets::dgRowSelect | widgets::dgAlwaysShowSelection);
}

} // namespace

// The order matters: widgets, then the database check, queries with their events, the first
// document query, persistent fields, column layout and last the controllers with the sort handlers
// that replace those of the setup.
TfrmRecordMgr::TfrmRecordMgr(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmRecordMgr"));
    setWindowTitle(QStringLiteral("检查记录管理"));
    resize(1200, 775);
    widgets::FitToScreen(*this);
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);

    auto* lblFilter = new QLabel(QStringLiteral("筛选:"), this);
    lblFilter->setObjectName(QStringLiteral("lblFilter"));
    cmbFilter = new QComboBox(this);
    cmbFilter->setObjectName(QStringLiteral("cmbFilter"));
    btnRefresh = MakeButton(this, "btnRefresh", QStringLiteral("刷新"));
    btnOpenResult = MakeButton(this, "btnOpenResult", QStringLiteral("打开检查记录文件"));
    btnExportResult = MakeButton(this, "btnExportResult", QStringLiteral("导出检查记录"));
    btnDelete = MakeButton(this, "btnDelete", QStringLiteral("删除选中记录"));
    btnClearAll = MakeButton(this, "btnClearAll", QStringLiteral("清空全部记录"));
    btnClose = MakeButton(this, "btnClose", QStringLiteral("关闭"));
    dbgrdDoc = MakeGridPanel(this, "pnlDoc", "dbgrdDoc", pnlDoc);
    // The document panel keeps this height, so when the window grows the extra space goes to the
    // chapter panel, which is added with a stretch of 1.
    pnlDoc->setFixedHeight(275);
    lblDocPath = new QLabel(QStringLiteral("路径: "), this);
    lblDocPath->setObjectName(QStringLiteral("lblDocPath"));
    // A QLabel otherwise guesses whether its text is rich text, and a path containing something
    // like <b> could be rendered as markup instead of shown literally.
    lblDocPath->setTextFormat(Qt::PlainText);
    btnOpenFolder = MakeButton(this, "btnOpenFolder", QStringLiteral("查看所在目录"));
    btnViewOriginal = MakeButton(this, "btnViewOriginal", QStringLiteral("查看原文档"));
    dbgrdChapter = MakeGridPanel(this, "pnlChapter", "dbgrdChapter", pnlChapter);
    ConfigureGrid(dbgrdDoc);
    ConfigureGrid(dbgrdChapter);

    auto* top = new QHBoxLayout;
    top->addWidget(lblFilter);
    top->addWidget(cmbFilter);
    top->addWidget(btnRefresh);
    top->addStretch(1);
    for (QPushButton* b : {btnOpenResult, btnExportResult, btnDelete, btnClearAll, btnClose})
        top->addWidget(b);
    auto* pathRow = new QHBoxLayout;
    pathRow->addWidget(lblDocPath, 1);
    pathRow->addWidget(btnOpenFolder);
    pathRow->addWidget(btnViewOriginal);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(pnlDoc);
    layout->addLayout(pathRow);
    layout->addWidget(pnlChapter, 1);

    // Wraps a member handler so that each bound button runs it through RunHandler with this window
    // as the owner. The close button needs no handler and goes straight to reject.
    auto bind = [this](QPushButton* b, void (TfrmRecordMgr::*handler)()) {
        connect(b, &QPushButton::clicked, this,
                [this, handler] { windows::RunHandler(this, [&] { (this->*handler)(); }); });
    };
    bind(btnRefresh, &TfrmRecordMgr::btnRefreshClick);
    bind(btnOpenResult, &TfrmRecordMgr::btnOpenResultClick);
    bind(btnExportResult, &TfrmRecordMgr::btnExportResultClick);
    bind(btnDelete, &TfrmRecordMgr::btnDeleteClick);
    bind(btnClearAll, &TfrmRecordMgr::btnClearAllClick);
    bind(btnOpenFolder, &TfrmRecordMgr::btnOpenFolderClick);
    bind(btnViewOriginal, &TfrmRecordMgr::btnViewOriginalClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::reject);

    // FormCreate
    TSQLiteManager* db = GetGlobalDB();
    // On this early return the window still exists and can be closed, but queries, data sources
    // and controllers stay null and ready_ stays false. Code reachable in that state must test one
    // of them first.
    if (!db || !db->IsInitialized()) {
        ShowWarning(QStringLiteral("数据库未初始化，无法查看检查记录。"));
        return;
    }
    // From here on handlers may take the controllers and queries for granted, so the objects
    // created next must not be made conditional without changing those tests.
    ready_ = true;
    docController_ = std::make_unique<TdxDBGridController>();
    chapterController_ = std::make_unique<TdxDBGridController>();
    docQuery_ = std::make_unique<db::QueryDataset>(*db->GetConnection());
    chapterQuery_ = std::make_unique<db::QueryDataset>(*db->GetConnection());
    dsDoc_ = std::make_unique<db::DataSource>();
    dsChapter_ = std::make_unique<db::DataSource>();

    // The tick is derived from selectedIds_ by doc_id, not by row position, so it stays with its
    // record when rows are sorted or filtered. Both fields are looked up leniently because
    // is_selected is added only after the query has been opened once.
    docQuery_->OnCalcFields = [this](db::Dataset& ds) {
        db::Field* sel = ds.FindField("is_selected");
        const db::Field* id = ds.FindField("doc_id");
        if (sel && id)
            sel->SetAsBoolean(selectedIds_.contains(QString::number(id->AsLargeInt())));
    };
    // Moving to another row changes the path label; code that removes or hides rows calls
    // UpdateDocPath itself as well.
    docQuery_->AfterScroll = [this](db::Dataset&) { UpdateDocPath(); };
    chapterQuery_->SetSQL(kChapterSql);
    chapterQuery_->SetMasterSource(dsDoc_.get());
    // Hooked on opening rather than once, because the constructor closes this query, creates its
    // fields and opens it again; the field present after each open gets the text handler.
    chapterQuery_->AfterOpen = [](db::Dataset& ds) {
        if (db::Field* f = ds.FindField("check_status"))
            f->OnGetText = [](db::Field& sender, std::string& text, bool) {
                text = CheckStatusText(sender.AsString());
            };
    };
    dsDoc_->SetDataSet(docQuery_.get());
    dsChapter_->SetDataSet(chapterQuery_.get());
    dbgrdDoc->SetDataSource(dsDoc_.get());
    dbgrdChapter->SetDataSource(dsChapter_.get());
    dbgrdDoc->OnDblClick = [this](widgets::DBGrid&) { windows::RunHandler(this, [this] { DocGridDblClick(); }); };
    dbgrdDoc->OnCellClick = [this](widgets::DBGrid&, widgets::GridColumn& c) {
        windows::RunHandler(this, [&] { dbgrdDocCellClick(c); });
    };

    // The order of these entries must match the conditions in ApplyStatusFilter, which are picked
    // by index.
    cmbFilter->addItems({QStringLiteral("全部记录"), QStringLiteral("已完成"), QStringLiteral("未完成")});
    cmbFilter->setCurrentIndex(0);
    // The activated signal comes from a choice by the user only, so setting the index from code
    // does not run the handler.
    connect(cmbFilter, &QComboBox::activated, this,
            [this] { windows::RunHandler(this, [this] { cmbFilterChange(); }); });

    // The document query runs once here; its fields are made persistent over
    // the rows it has read.
    RefreshDocQuery();
    // Memo definitions must be turned into strings before CreateFields builds the fields from
    // them. The definitions come from the opened query, which is why RefreshDocQuery runs first.
    ConvertMemoColumns(*docQuery_);
    docQuery_->CreateFields();
    // Added after CreateFields, next to the fields of the query. Its value comes from
    // OnCalcFields, and the grid shows it as a word through OnGetText.
    db::Field& selected = docQuery_->AddCalculatedField("is_selected", db::ftBoolean);
    selected.OnGetText = [](db::Field& sender, std::string& text, bool) { text = sender.AsBoolean() ? "是" : "否"; };
    ApplyStatusFilter();

    // The query may already be open through its master. It is opened if not, so that its field
    // definitions are known, then closed while the fields are built, and opened again with them.
    if (!chapterQuery_->Active())
        chapterQuery_->Open();
    chapterQuery_->Close();
    ConvertMemoColumns(*chapterQuery_);
    chapterQuery_->CreateFields();
    chapterQuery_->Open();

    // Columns arranged before the setup fits them, so that their widths are
    // measured once (the fitting measures again when the columns move).
    SetupDocColumns();
    SetupChapterColumns();
    SetupGridController(dbgrdDoc, docController_.get());
    SetupGridController(dbgrdChapter, chapterController_.get());
    RemoveNoDataHint(docController_.get());
    RemoveNoDataHint(chapterController_.get());
    LayoutGrids();
    // Replaces the sorting guard that the setup installed: the window sorts
    // the queries itself.
    docController_->OnBeforeSortColumn = [this](TdxCustomDBGridController&, widgets::GridColumn* c, bool& allow) {
        // Set before the handler runs, so the controller's own sort stays off even if the handler
        // stops early.
        allow = false;
        windows::RunHandler(this, [&] { DocGridBeforeSort(c, allow); });
    };
    chapterController_->OnBeforeSortColumn = [this](TdxCustomDBGridController&, widgets::GridColumn* c, bool& allow) {
        allow = false;
        windows::RunHandler(this, [&] { ChapterGridBeforeSort(c, allow); });
    };
    UpdateDocPath();
}

TfrmRecordMgr::~TfrmRecordMgr()
{
    // The controllers go first: detaching gives the grids back their own
    // handlers and frees what the controllers built around them.
    DetachControllers();
    docController_.reset();
    chapterController_.reset();
    // Members are destroyed before the base class deletes the child widgets, so the grids outlive
    // the data sources and must let go of them here. The grids exist even when the database check
    // failed, hence no null test.
    dbgrdDoc->SetDataSource(nullptr);
    dbgrdChapter->SetDataSource(nullptr);
    // Null when the constructor returned at the database check. Otherwise the detail query is
    // unlinked before the data source it follows is destroyed.
    if (chapterQuery_)
        chapterQuery_->SetMasterSource(nullptr);
}

// Changes the definitions in place, so it has an effect only when called before CreateFields.
// Other column types keep their type and size.
void TfrmRecordMgr::ConvertMemoColumns(db::QueryDataset& query)
{
    for (db::FieldDef& def : query.FieldDefs()) {
        if (db::IsMemoType(def.type)) {
            def.type = db::ftString;
            def.size = 2048;
        }
    }
}

// Every record, newest first. Choosing a record filter must not run the
// counts again, so the filter works on the rows in memory through
// is_completed: 1 for 'completed', 0 for another status, null for a record
// without one, which neither filter shows (as "status = 'completed'" and
// "status <> 'completed'" do not).
std::string TfrmRecordMgr::DocSql()
{
    // StatusCount refers to the alias d given here. The three counts are evaluated for each
    // document, which is the cost the in-memory filter avoids. A status such as 'paused' would be
    // shown as it is and get is_completed 0.
    return "SELECT d.doc_id, d.doc_path, d.doc_filename, d.doc_timestamp, d.total_chapters, " +
           StatusCount("empty_count", "empty") + ", " + StatusCount("checked_count", "checked") + ", " +
           StatusCount("pending_count", "pending") +
           ", d.issue_count, d.status, d.connection_id, d.started_at, d.completed_at, d.created_at, "
           "CASE d.status WHEN 'completed' THEN '完成' WHEN 'pending' THEN '未完成' ELSE d.status END "
           "AS status_cn, d.status = 'completed' AS is_completed FROM doc_check_records d ORDER BY created_at DESC";
}

void TfrmRecordMgr::RefreshDocQuery()
{
    // The set is closed before its SQL is replaced. Called directly only while no controller is
    // attached: in the constructor before the setup, and in RebuildGrids after detaching.
    docQuery_->Close();
    docQuery_->SetSQL(DocSql());
    docQuery_->Open();
}

void TfrmRecordMgr::ApplyStatusFilter()
{
    static const char* const filters[] = {"", "is_completed = 1", "is_completed = 0"};
    // The clamp turns -1, the index of a combo box without a selection, into 0 and keeps the array
    // access in range. Index 2 picks is_completed = 0.
    const int index = std::clamp(cmbFilter->currentIndex(), 0, 2);
    docQuery_->SetFilter(filters[index]);
    docQuery_->SetFiltered(true);
}

// May run from AfterScroll at any stage of opening, so it checks the query, its state, its rows
// and the field before reading. With no row to show, label and tooltip are both reset, so no path
// of a former row remains.
void TfrmRecordMgr::UpdateDocPath()
{
    if (docQuery_ && docQuery_->Active() && !docQuery_->IsEmpty() && docQuery_->FindField("doc_path")) {
        // The tooltip carries the same path for the case that the label is too narrow for it.
        const QString path = Q(docQuery_->FieldByName("doc_path").AsString());
        lblDocPath->setText(QStringLiteral("路径: ") + path);
        lblDocPath->setToolTip(path);
    } else {
        lblDocPath->setText(QStringLiteral("路径: "));
        lblDocPath->setToolTip(QString());
    }
}

// Runs once before the controllers are set up and again from LayoutGrids after each rebuild. The
// field names must match the aliases in DocSql and the calculated is_selected.
void TfrmRecordMgr::SetupDocColumns()
{
    windows::ArrangeColumns(dbgrdDoc,
                            {{"is_selected", QStringLiteral("选择")},
                             {"doc_filename", QStringLiteral("文档名称")},
                             {"total_chapters", QStringLiteral("总章节")},
                             {"empty_count", QStringLiteral("无内容章节数")},
                             {"checked_count", QStringLiteral("已检查")},
                             {"issue_count", QStringLiteral("问题数")},
                             {"started_at", QStringLiteral("开始时间")},
                             {"completed_at", QStringLiteral("完成时间")},
                             {"status_cn", QStringLiteral("状态")}},
                            {{"doc_id", QStringLiteral("记录编号")},
                             {"doc_path", QStringLiteral("文档路径")},
                             {"doc_timestamp", QStringLiteral("文件时间戳")},
                             {"pending_count", QStringLiteral("待检查章节数")},
                             {"status", QStringLiteral("状态代码")},
                             {"connection_id", QStringLiteral("连接编号")},
                             {"created_at", QStringLiteral("记录创建时间")},
                             {"is_completed", QStringLiteral("是否完成")}});
    if (widgets::GridColumn* c = dbgrdDoc->ColumnByFieldName("is_selected"))
        c->SetWidth(50);
}

// The field names must match the aliases in kChapterSql. The indented display columns and their
// plain counterparts are listed separately, as only the plain ones serve for sorting.
void TfrmRecordMgr::SetupChapterColumns()
{
    windows::ArrangeColumns(dbgrdChapter,
                            {{"chapter_no_disp", QStringLiteral("章节编号")},
                             {"chapter_name_disp", QStringLiteral("章节名称")},
                             {"check_status_cn", QStringLiteral("检查状态"), true},
                             {"issue_count", QStringLiteral("问题数"), true}},
                            {{"chapter_no", QStringLiteral("章节号")},
                             {"chapter_name", QStringLiteral("章节标题")},
                             {"check_status", QStringLiteral("检查状态代码")}});
}

// The steps build on each other: columns are arranged, then fitted, then given fixed columns and
// the minimum width. FitDocumentNames comes last because it reads the resulting widths.
void TfrmRecordMgr::LayoutGrids()
{
    SetupDocColumns();
    SetupChapterColumns();
    AutoFitGridColumns(dbgrdDoc);
    AutoFitGridColumns(dbgrdChapter);
    SetGridFixedColumns(dbgrdChapter, {"chapter_no_disp", "check_status_cn", "issue_count"});
    // The minimum lives in the width cache until its next measuring, so it is
    // set again after every rebuild.
    SetGridColumnMinWidth(dbgrdDoc, "doc_filename", 280);
    FitDocumentNames();
}

void TfrmRecordMgr::FitDocumentNames()
{
    // A long file name would push the other columns out of a window of a
    // usual width; the name column gives up what the others need, down to
    // its minimum, and the cell's hint shows the whole name. Under a larger
    // desktop font the others may leave less than that minimum: the name
    // then narrows further, to a floor that still shows a short name.
    constexpr int kNameMinimum = 280;
    constexpr int kNameFloor = 120;
    widgets::GridColumn* name = dbgrdDoc->ColumnByFieldName("doc_filename");
    if (!name || !name->Visible())
        return;
    int others = 0;
    // Hidden columns take no space and are left out. The name column is recognized by its address,
    // so both lookups must refer to the same column object.
    for (int i = 0; i < dbgrdDoc->ColumnCount(); ++i) {
        const widgets::GridColumn& c = dbgrdDoc->Columns(i);
        if (c.Visible() && &c != name)
            others += c.Width();
    }
    // Space for the scroll bar is set aside, so the columns do not end up underneath it.
    const int available = dbgrdDoc->ClientWidth() - ScrollBarAllowance(*dbgrdDoc);
    if (others + name->Width() <= available)
        return;
    // Narrower than its minimum only when that makes every column fit; a
    // window too narrow for that scrolls instead.
    const int room = available - others;
    // With 1000 available, others at 800 and a name of 400, room is 200 and the name gets 200.
    // With others at 900, room is 100, below the floor of 120, so the name gets 280 and the grid
    // scrolls.
    name->SetWidth(room >= kNameFloor ? room : kNameMinimum);
}

// Tolerates missing controllers because the destructor calls it even when the constructor returned
// early.
void TfrmRecordMgr::DetachControllers()
{
    if (docController_)
        docController_->SetDBGrid(nullptr);
    if (chapterController_)
        chapterController_->SetDBGrid(nullptr);
}

// Expects both controllers to exist; its caller RebuildGrids tests ready_ first.
void TfrmRecordMgr::ReattachControllers()
{
    // Attaching rebuilds the controller's bars visible and keeps its options.
    docController_->SetDBGrid(dbgrdDoc);
    chapterController_->SetDBGrid(dbgrdChapter);
    HideControllerBars(docController_.get());
    HideControllerBars(chapterController_.get());
    RemoveNoDataHint(docController_.get());
    RemoveNoDataHint(chapterController_.get());
}

void TfrmRecordMgr::SaveColumnWidths(TDBGrid* grid, std::map<std::string, int>& list)
{
    // Emptied first so that no column of an earlier layout lingers. Widths are keyed by field
    // name, which keeps them valid when columns are moved or rebuilt.
    list.clear();
    for (int i = 0; i < grid->ColumnCount(); ++i)
        list[grid->Columns(i).FieldName()] = grid->Columns(i).Width();
}

// Columns without a saved entry keep their present width, and an empty list changes nothing.
void TfrmRecordMgr::RestoreColumnWidths(TDBGrid* grid, const std::map<std::string, int>& list)
{
    if (list.empty())
        return;
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        widgets::GridColumn& c = grid->Columns(i);
        if (const auto it = list.find(c.FieldName()); it != list.end())
            c.SetWidth(it->second);
    }
}

// Saves the widths, detaches the controllers, reruns the document query, attaches and lays out
// again, then puts the saved widths back. Widths set by the user thus survive a refresh although
// LayoutGrids fits the columns anew.
void TfrmRecordMgr::RebuildGrids()
{
    if (!ready_)
        return;
    // The grids move out of and back into their controllers' containers, so
    // repainting is paused on the panels that hold them.
    struct Paused {
        QWidget* panel;
        TDBGrid* grid;
        Qt::ScrollBarPolicy h, v;
    };
    // The scroll bar policies are recorded here before the loop below switches them off, so that
    // each grid gets its own settings back.
    Paused paused[] = {
        {pnlDoc, dbgrdDoc, dbgrdDoc->horizontalScrollBarPolicy(), dbgrdDoc->verticalScrollBarPolicy()},
        {pnlChapter, dbgrdChapter, dbgrdChapter->horizontalScrollBarPolicy(), dbgrdChapter->verticalScrollBarPolicy()}};
    for (Paused& p : paused) {
        p.panel->setUpdatesEnabled(false);
        p.grid->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        p.grid->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
    // Shared by the normal and the failing path, so that both undo the same changes.
    auto restore = [&] {
        for (Paused& p : paused) {
            p.grid->setHorizontalScrollBarPolicy(p.h);
            p.grid->setVerticalScrollBarPolicy(p.v);
            p.panel->setUpdatesEnabled(true);
            p.grid->viewport()->update();
        }
    };
    try {
        // Must come before detaching, while the columns still have the widths the user sees.
        SaveColumnWidths(dbgrdDoc, docColumnWidths_);
        SaveColumnWidths(dbgrdChapter, chapterColumnWidths_);
        DetachControllers();
        RefreshDocQuery();
        ReattachControllers();
        LayoutGrids();
        // Must follow LayoutGrids, whose fitting would overwrite the restored widths.
        RestoreColumnWidths(dbgrdDoc, docColumnWidths_);
        RestoreColumnWidths(dbgrdChapter, chapterColumnWidths_);
        UpdateDocPath();
    } catch (...) {
        // Without this a failing query would leave the panels with painting disabled and the grids
        // without scroll bars. The exception then travels on to the handler's caller.
        restore();
        throw;
    }
    restore();
}

// Also usable when the database was not available, since it tests docQuery_ itself.
bool TfrmRecordMgr::HasCurrentRow() const
{
    return docQuery_ && docQuery_->Active() && !docQuery_->IsEmpty();
}

std::string TfrmRecordMgr::CurrentDocPath() const
{
    // A missing field gives an empty path, which the callers treat like a file that cannot be
    // found. The query itself must exist.
    const db::Field* f = docQuery_->FindField("doc_path");
    return f ? f->AsString() : std::string();
}

std::int64_t TfrmRecordMgr::CurrentDocId() const
{
    // Needs a current row, so callers rule out an empty query first.
    return docQuery_->FieldByName("doc_id").AsLargeInt();
}

void TfrmRecordMgr::dbgrdDocCellClick(widgets::GridColumn& column)
{
    // Clicks in other columns only select the row; just the tick column toggles.
    if (!ready_ || column.FieldName() != "is_selected" || !docQuery_->Active() || docQuery_->IsEmpty())
        return;
    const QString id = QString::number(CurrentDocId());
    // Ids are kept as decimal text, the same form OnCalcFields looks up. The list must be changed
    // before RecalcRow, which works out the tick from it. New ticks go to the end, so the delete
    // prompt lists records in the order they were ticked.
    if (selectedIds_.contains(id))
        selectedIds_.removeAll(id);
    else
        selectedIds_.append(id);
    // Only this row's tick changed: the row is redrawn (and tested against a
    // value filter on the tick column) alone.
    docQuery_->RecalcRow(docQuery_->GetBookmark());
}

void TfrmRecordMgr::DocGridDblClick()
{
    const widgets::GridColumn* column = dbgrdDoc->SelectedColumn();
    // Two quick clicks on a tick also count as a double click and should not open the result file.
    if (column && column->FieldName() == "is_selected")
        return;
    OpenResultForCurrent();
}

// The first click on issue_count gives "issue_count Asc", the second "issue_count Desc", the third
// ascending again; another column starts ascending. The caller passes the remembered field and
// direction, so each grid keeps its own.
void TfrmRecordMgr::ToggleSort(db::QueryDataset& query, const std::string& field, std::string& sortField, bool& sortAsc)
{
    if (field != sortField) {
        sortField = field;
        sortAsc = true;
    } else {
        sortAsc = !sortAsc;
    }
    query.SetSortedFields(field + (sortAsc ? " Asc" : " Desc"));
}

void TfrmRecordMgr::DocGridBeforeSort(widgets::GridColumn* column, bool& allowSorting)
{
    allowSorting = false;
    // The tick is calculated from selectedIds_ and is no column of the query, so it is left out of
    // sorting.
    if (!ready_ || !column || column->FieldName().empty() || column->FieldName() == "is_selected")
        return;
    ToggleSort(*docQuery_, column->FieldName(), docSortField_, docSortAsc_);
}

void TfrmRecordMgr::ChapterGridBeforeSort(widgets::GridColumn* column, bool& allowSorting)
{
    allowSorting = false;
    if (!ready_ || !column || column->FieldName().empty())
        return;
    // The display columns start with indent spaces, which would order the rows by outline depth
    // before their text. Sorting therefore uses the plain columns behind them.
    std::string field = column->FieldName();
    if (field == "chapter_no_disp")
        field = "chapter_no";
    else if (field == "chapter_name_disp")
        field = "chapter_name";
    ToggleSort(*chapterQuery_, field, chapterSortField_, chapterSortAsc_);
}

// Serves both the button and the double click. Without a current row it does nothing; the button
// shows its own message before calling. A record without a result path and a path whose file is
// gone are reported separately.
void TfrmRecordMgr::OpenResultForCurrent()
{
    if (!HasCurrentRow())
        return;
    const std::string path = GetResultFilePath(CurrentDocId());
    if (path.empty()) {
        ShowInfo(QStringLiteral("该记录暂无检查结果文件。"));
        return;
    }
    if (!TFileTool::FileExists(path)) {
        ShowWarning(QStringLiteral("检查结果文件不存在，可能已被移动或删除。\r\n\r\n") + Q(path));
        return;
    }
    if (!widgets::Confirm(this, windows::AppTitle(), QStringLiteral("是否要打开检查结果文件？\r\n") + Q(path),
                          QStringLiteral("打开"), QStringLiteral("取消")))
        return;
    if (!windows::OpenWithShell(path))
        ShowWarning(QStringLiteral("无法打开检查结果文件，可能已被移动、删除，或没有关联的打开程序。\r\n\r\n") +
                    Q(path));
}

void TfrmRecordMgr::btnOpenResultClick()
{
    if (!ready_ || !docQuery_->Active())
        return;
    if (docQuery_->IsEmpty()) {
        ShowInfo(QStringLiteral("请先在列表中选择要打开检查结果的记录。"));
        return;
    }
    OpenResultForCurrent();
}

void TfrmRecordMgr::btnViewOriginalClick()
{
    if (!ready_ || !docQuery_->Active())
        return;
    if (docQuery_->IsEmpty()) {
        ShowInfo(QStringLiteral("请先在列表中选择要查看原文档的记录。"));
        return;
    }
    const std::string path = CurrentDocPath();
    // The empty path is tested first, since CurrentDocPath returns it when there is nothing to
    // look for.
    if (path.empty() || !TFileTool::FileExists(path)) {
        ShowWarning(QStringLiteral("原文档没有找到，可能已被移动或删除。\r\n\r\n") + Q(path));
        return;
    }
    if (!widgets::Confirm(this, windows::AppTitle(), QStringLiteral("是否要打开原文档？\r\n") + Q(path),
                          QStringLiteral("打开"), QStringLiteral("取消")))
        return;
    if (!windows::OpenWithShell(path))
        ShowWarning(QStringLiteral("无法打开原文档，可能没有关联的打开程序。\r\n\r\n") + Q(path));
}

void TfrmRecordMgr::btnOpenFolderClick()
{
    if (!ready_ || !docQuery_->Active())
        return;
    if (docQuery_->IsEmpty()) {
        ShowInfo(QStringLiteral("请先在列表中选择要定位的原文档。"));
        return;
    }
    const std::string path = CurrentDocPath();
    if (!path.empty() && TFileTool::FileExists(path))
        ShowInExplorer(path);
    else
        ShowWarning(QStringLiteral("原文档没有找到，可能已被移动或删除。\r\n\r\n") + Q(path));
}

void TfrmRecordMgr::ShowInExplorer(const std::string& path)
{
    // If the file manager cannot be opened, the message names the folder, not the file:
    // /docs/a.docx gives /docs.
    if (!windows::ShowInFileManager(path))
        ShowWarning(windows::CannotOpenText(QStringLiteral("文件所在目录"),
                                            std::filesystem::path(path).parent_path().string()));
}

// Works on the ticked records, not on the current row. Ticks stay when the status filter changes,
// so the list may include records that are hidden at the moment; the prompt therefore reads each
// one from the store by id.
void TfrmRecordMgr::btnDeleteClick()
{
    if (!ready_ || !docQuery_->Active())
        return;
    if (selectedIds_.isEmpty()) {
        ShowInfo(QStringLiteral("请先勾选要删除的记录。"));
        return;
    }
    QStringList lines;
    for (const QString& text : selectedIds_) {
        const std::int64_t id = PositiveId(text);
        std::string fileName, path, status, startedAt;
        int total = 0, checked = 0, issues = 0;
        // A record whose details cannot be read gets no line, and if no line results, nothing is
        // deleted.
        if (id > 0 && GetDocRecordInfo(id, fileName, path, status, total, checked, issues, startedAt))
            lines << QStringLiteral("  - ") + Q(fileName) + QStringLiteral(" (") +
                         (status == "completed" ? QStringLiteral("已完成") : QStringLiteral("未完成")) +
                         QStringLiteral(", ") + QString::number(total) + QStringLiteral("章, ") +
                         QString::number(issues) + QStringLiteral("条问题)");
    }
    const int n = static_cast<int>(lines.size());
    if (n == 0) {
        ShowWarning(QStringLiteral("未能获取选中记录的信息。"));
        return;
    }
    const QString text = QStringLiteral("确定要删除以下 ") + QString::number(n) +
                         QStringLiteral(" 个文档的检查记录吗？\r\n\r\n") + lines.join(QStringLiteral("\r\n")) +
                         QStringLiteral("\r\n\r\n将同时删除关联的章节检查状态和检查结果。\r\n此操作不可恢复！");
    if (!widgets::Confirm(this, QStringLiteral("确认删除"), text, QStringLiteral("删除"), QStringLiteral("取消"),
                          widgets::MessageKind::Warning))
        return;
    // Collects the ids as 64-bit variants, the values by which RemoveRows finds the rows through
    // doc_id.
    std::vector<QVariant> deleted;
    for (const QString& id : selectedIds_) {
        if (const std::int64_t v = PositiveId(id); v > 0) {
            DeleteDocRecord(v);
            deleted.emplace_back(static_cast<qlonglong>(v));
        }
    }
    ShowInfo(QStringLiteral("已删除 ") + QString::number(n) + QStringLiteral(" 个文档的检查记录。"));
    selectedIds_.clear();
    // The other records are unchanged: the deleted rows leave the grid, the
    // others stay where they are, with their filters and widths.
    docQuery_->RemoveRows("doc_id", deleted);
    docController_->RefreshData();
    // The row that was current may be among those removed, so the path label is brought up to
    // date.
    UpdateDocPath();
}

void TfrmRecordMgr::btnClearAllClick()
{
    if (!ready_ || !docQuery_->Active())
        return;
    int docs = 0, chapters = 0, results = 0;
    // The numbers are fetched from the store rather than counted in the grid, so a status filter
    // does not change what the prompt announces. If they cannot be read, nothing is cleared.
    if (!GetRecordCounts(docs, chapters, results)) {
        ShowWarning(QStringLiteral("无法获取记录统计信息。"));
        return;
    }
    if (docs == 0) {
        ShowInfo(QStringLiteral("当前没有检查记录，无需清空。"));
        return;
    }
    const QString text = QStringLiteral("即将删除所有文档的检查记录！\r\n\r\n当前记录统计：\r\n  - ") +
                         QString::number(docs) + QStringLiteral(" 个文档\r\n  - ") + QString::number(chapters) +
                         QStringLiteral(" 条章节检查状态\r\n  - ") + QString::number(results) +
                         QStringLiteral(" 条检查结果\r\n\r\n删除后影响：\r\n  - 断点续查功能将无法恢复之前的进度\r\n"
                                        "  - 已导出的Excel结果文件不受影响\r\n\r\n此操作不可恢复！");
    if (!widgets::Confirm(this, QStringLiteral("警告：确认清空全部检查记录"), text, QStringLiteral("清空"),
                          QStringLiteral("取消"), widgets::MessageKind::Warning))
        return;
    ClearAllRecords();
    ShowInfo(QStringLiteral("已清空全部检查记录。"));
    // Cleared before the rebuild, because the reopened query works out its ticks from this list.
    selectedIds_.clear();
    RebuildGrids();
}

void TfrmRecordMgr::btnRefreshClick()
{
    if (!ready_)
        return;
    // A refresh drops the ticks, unlike a change of the filter, so a deletion afterwards starts
    // from a new choice.
    selectedIds_.clear();
    RebuildGrids();
}

void TfrmRecordMgr::cmbFilterChange()
{
    if (!ready_)
        return;
    // The rows are all in memory: the filter hides and shows them in place,
    // keeping the ticks, the filter row and the column widths.
    ApplyStatusFilter();
    docController_->RefreshData();
    // The filter may have hidden the current row, so the label has to follow whichever row is
    // current now, or go blank.
    UpdateDocPath();
}

void TfrmRecordMgr::ShowInfo(const QString& text)
{
    widgets::ShowInformation(this, windows::AppTitle(), text);
}

void TfrmRecordMgr::ShowWarning(const QString& text)
{
    widgets::ShowWarningBox(this, windows::AppTitle(), text);
}

void TfrmRecordMgr::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // The first resize reaches the window before its grids are laid out; by
    // the time it is shown they have their widths.
    if (ready_) {
        AutoFitGridColumns(dbgrdDoc);
        AutoFitGridColumns(dbgrdChapter);
        FitDocumentNames();
    }
}

void TfrmRecordMgr::resizeEvent(QResizeEvent* event)
{
    QDialog::resizeEvent(event);
    // The resize in the constructor comes before ready_ is set, so an early event does not reach
    // unprepared grids. FitDocumentNames follows the fitting on every resize, because it shortens
    // the name column based on the widths just computed.
    if (ready_) {
        AutoFitGridColumns(dbgrdDoc);
        AutoFitGridColumns(dbgrdChapter);
        FitDocumentNames();
    }
}

} // namespace zantoro
