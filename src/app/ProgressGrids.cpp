/*
 * Keeps two in-memory tables, one of documents and one of their chapters, and shows each in a
 * read-only grid. FillDocRows starts a run's rows; later updates find a row through maps from its
 * key to its bookmark, and search the table when the map has no usable answer. The chapter grid
 * shows the rows whose doc_id the filter names, so the filter has to follow the current document
 * and its id. Sorting is done by the tables, not by the grid controllers. The grids belong to the
 * page, so the destructor must cut their ties to this object.
 */
#include "app/ProgressGrids.h"

#include "app/RunFormat.h"
#include "gridctl/DBGridController.h"
#include "gridctl/GridSetup.h"
#include "gridctl/GridWidthCache.h"
#include "gridctl/TDBGrid.h"

#include <QEvent>
#include <QVBoxLayout>
#include <QWidget>

#include <map>
#include <set>
#include <utility>
#include <vector>

namespace zantoro {

namespace {

// Holds a dataset's display updates back for a scope, also when it fails.
class ControlsHeld {
public:
    explicit ControlsHeld(db::Dataset& ds) : ds_(ds) { ds_.DisableControls(); }
    ~ControlsHeld() { ds_.EnableControls(); }
    // Not copyable: a copy would enable the controls a second time for a single disable.
    ControlsHeld(const ControlsHeld&) = delete;
    ControlsHeld& operator=(const ControlsHeld&) = delete;

private:
    db::Dataset& ds_;
};

// Runs a fit whenever its grid gets a new size or is shown. The window's
// own resize does not reach grids on a page that is not the current one
// (they keep their old size until the page is shown and laid out), so the
// columns are fitted to the width the grid really has.
class RefitOnResize : public QObject {
public:
    RefitOnResize(QWidget* grid, std::function<void()> fit) : QObject(grid), fit_(std::move(fit))
    {
        grid->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A widget already has its new size when the resize event arrives, so the fit can run
        // before the grid handles the event itself. The event is then passed on, not consumed.
        if (watched == parent() && (event->type() == QEvent::Resize || event->type() == QEvent::Show) && fit_)
            fit_();
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<void()> fit_;
};

QVariant Text(const std::string& s)
{
    return QVariant(QString::fromStdString(s));
}

QVariant Int(std::int64_t v)
{
    // std::int64_t is long on some platforms, and QVariant has no constructor that takes a long
    // without ambiguity; the cast picks one on every platform.
    return QVariant(static_cast<qlonglong>(v));
}

} // namespace

TProgressGrids::TProgressGrids(QVBoxLayout* layout, QWidget* page)
    : docData_(std::make_unique<db::MemDataset>()), chapterData_(std::make_unique<db::MemDataset>()),
      dsCheckDoc_(std::make_unique<db::DataSource>()), dsCheckChapter_(std::make_unique<db::DataSource>())
{
    db::MemDataset& doc = *docData_;
    doc.AddFieldDef("doc_filename", db::ftString, 260);
    doc.AddFieldDef("doc_path", db::ftString, 2048);
    doc.AddFieldDef("doc_id", db::ftInteger);
    doc.AddFieldDef("total_chapters", db::ftInteger);
    doc.AddFieldDef("empty_count", db::ftInteger);
    doc.AddFieldDef("checked_count", db::ftInteger);
    doc.AddFieldDef("issue_count", db::ftInteger);
    doc.AddFieldDef("started_at", db::ftString, 20);
    doc.AddFieldDef("completed_at", db::ftString, 20);
    doc.AddFieldDef("status_cn", db::ftString, 20);
    doc.CreateDataset();

    db::MemDataset& ch = *chapterData_;
    ch.AddFieldDef("doc_id", db::ftInteger);
    ch.AddFieldDef("chapter_order", db::ftInteger);
    ch.AddFieldDef("chapter_no", db::ftString, 100);
    ch.AddFieldDef("chapter_name", db::ftString, 500);
    ch.AddFieldDef("outline_level", db::ftInteger);
    // The two fields ending in _disp hold the indented text for the grid. The plain fields beside
    // them keep the same text without indent, which is what sorting uses.
    ch.AddFieldDef("chapter_no_disp", db::ftString, 120);
    ch.AddFieldDef("chapter_name_disp", db::ftString, 520);
    ch.AddFieldDef("check_status_cn", db::ftString, 20);
    ch.AddFieldDef("issue_count", db::ftInteger);
    ch.CreateDataset();
    ch.Open();
    // The id -1 stands for no document, as in FilterChaptersToDoc, so the chapter grid starts out
    // empty.
    ch.SetFilter("doc_id = -1");
    ch.SetFiltered(true);

    dsCheckDoc_->SetDataSet(docData_.get());
    dsCheckChapter_->SetDataSet(chapterData_.get());
    // Without a layout or page no grids are made and both grid pointers stay null. The tables work
    // all the same, which is why the grid methods test the pointers first.
    CreateViews(layout, page);
    AttachControllers();
    doc.Open();
}

TProgressGrids::~TProgressGrids()
{
    // The grids belong to the page and may outlive this object; their fits
    // call back into it.
    for (TDBGrid* grid : {docGrid_, chapterGrid_}) {
        if (!grid)
            continue;
        const QObjectList children = grid->children(); // a copy: deleting changes the list
        // The helper class has no Q_OBJECT macro, so dynamic_cast is what tells it from the grid's
        // other children.
        for (QObject* child : children)
            if (dynamic_cast<RefitOnResize*>(child))
                delete child;
    }
    DetachControllers();
    // Cleared before the data sources are taken off the grids, so that a scroll during the
    // teardown no longer reaches the handler.
    docData_->AfterScroll = nullptr;
    if (docGrid_)
        docGrid_->SetDataSource(nullptr);
    if (chapterGrid_)
        chapterGrid_->SetDataSource(nullptr);
}

void TProgressGrids::CreateViews(QVBoxLayout* layout, QWidget* page)
{
    if (!layout || !page)
        return;
    auto makeGrid = [page](const char* name, db::DataSource* source) {
        auto* grid = new TDBGrid(page);
        grid->setObjectName(QString::fromLatin1(name));
        grid->SetDataSource(source);
        grid->SetReadOnly(true);
        // Adds whole-row selection that stays visible without focus, and takes out editing; the
        // other options keep their values.
        grid->SetOptions((grid->Options() | widgets::dgRowSelect | widgets::dgAlwaysShowSelection) &
                         ~widgets::dgEditing);
        return grid;
    };
    docGrid_ = makeGrid("dbgrdCheckDoc", dsCheckDoc_.get());
    docGrid_->setFixedHeight(200);
    chapterGrid_ = makeGrid("dbgrdCheckChapter", dsCheckChapter_.get());
    layout->addWidget(docGrid_);
    // The stretch factor gives the spare height to this grid, while the document grid above stays
    // at its fixed 200 pixels.
    layout->addWidget(chapterGrid_, 1);
    // The member is read at the time of the double click, so the handler may be set or replaced
    // after the grids exist.
    docGrid_->OnDblClick = [this](widgets::DBGrid&) {
        if (onDocDoubleClick_)
            onDocDoubleClick_();
    };
    // Owned by their grids (Qt parent), so they never outlive them.
    new RefitOnResize(docGrid_, [this] { AutoFitDocColumns(); });
    new RefitOnResize(chapterGrid_, [this] { FitChapterColumns(); });
}

void TProgressGrids::AttachControllers()
{
    if (!docGrid_ || !chapterGrid_)
        return;
    docGridCtl_ = std::make_unique<TdxDBGridController>();
    chapterGridCtl_ = std::make_unique<TdxDBGridController>();
    SetupGridController(docGrid_, docGridCtl_.get());
    SetupGridController(chapterGrid_, chapterGridCtl_.get());
    for (TdxDBGridController* c : {docGridCtl_.get(), chapterGridCtl_.get()})
        c->SetControllerOptions(WithOption(c->ControllerOptions(), coShowNoDataHint, false));
    // Replaces the sorting guard that the setup installed.
    docGridCtl_->OnBeforeSortColumn = [this](TdxCustomDBGridController&, widgets::GridColumn* column,
                                             bool& allowSorting) { DocGridBeforeSort(column, allowSorting); };
    chapterGridCtl_->OnBeforeSortColumn = [this](TdxCustomDBGridController&, widgets::GridColumn* column,
                                                 bool& allowSorting) { ChapterGridBeforeSort(column, allowSorting); };
}

void TProgressGrids::DetachControllers()
{
    // Each controller lets go of its grid before it is destroyed. Controllers that do not exist
    // are passed over, so the method can be called with none attached or more than once.
    for (std::unique_ptr<TdxDBGridController>* c : {&docGridCtl_, &chapterGridCtl_}) {
        if (!*c)
            continue;
        try {
            (*c)->SetDBGrid(nullptr);
        } catch (...) {
            // Closing goes on whatever detaching reports.
        }
        c->reset();
    }
}

std::string TProgressGrids::Indent(int level)
{
    // Two spaces for each level below the first: level 3 gives 4 spaces, while level 1, 0 or a
    // negative level gives none. The test also keeps a negative count from turning into a huge
    // size.
    return level > 1 ? std::string(static_cast<std::size_t>(2 * (level - 1)), ' ') : std::string();
}

void TProgressGrids::FillDocRows(const std::vector<std::string>& files)
{
    db::MemDataset& doc = *docData_;
    db::MemDataset& ch = *chapterData_;
    {
        ControlsHeld holdDoc(doc);
        ControlsHeld holdCh(ch);
        ch.SetFiltered(false);
        doc.Close();
        doc.Open();
        ch.Close();
        ch.Open();
        // The maps are cleared together with the tables, since a bookmark of an earlier row must
        // not be used to reach a new one.
        docRows_.clear();
        chapterRows_.clear();
        for (const std::string& path : files) {
            doc.Append();
            doc.FieldByName("doc_filename").SetValue(Text(FileNameOf(path)));
            doc.FieldByName("doc_path").SetValue(Text(path));
            // The id 0 means that no record is known yet. UpdateDocRow writes the real id once it
            // is given one above 0, and DropDeletedRecords passes over rows that still have 0.
            doc.FieldByName("doc_id").SetValue(Int(0));
            doc.FieldByName("started_at").SetValue(Text(""));
            doc.FieldByName("completed_at").SetValue(Text(""));
            doc.FieldByName("status_cn").SetValue(Text(""));
            doc.Post();
            Remember(docRows_, path, doc.LastPostedBookmark());
        }
        if (!doc.IsEmpty())
            doc.First();
    }
    // No document has a real id at this point, so the chapter view goes back to showing nothing.
    ch.SetFilter("doc_id = -1");
    ch.SetFiltered(true);
}

void TProgressGrids::AppendChapterRows(std::int64_t docId, const std::vector<TChapterRowData>& rows)
{
    db::MemDataset& ch = *chapterData_;
    if (!ch.Active())
        return;
    // Held for the whole batch, so the grid is brought up to date once and not after each row.
    ControlsHeld hold(ch);
    for (const TChapterRowData& r : rows) {
        ch.Append();
        ch.FieldByName("doc_id").SetValue(Int(docId));
        ch.FieldByName("chapter_order").SetValue(Int(r.Order));
        ch.FieldByName("chapter_no").SetValue(Text(r.No));
        ch.FieldByName("chapter_name").SetValue(Text(r.Name));
        ch.FieldByName("outline_level").SetValue(Int(r.Level));
        // Level 3 with the number 1.2.1 is shown as four spaces followed by 1.2.1, while
        // chapter_no above keeps the bare number.
        ch.FieldByName("chapter_no_disp").SetValue(Text(Indent(r.Level) + r.No));
        ch.FieldByName("chapter_name_disp").SetValue(Text(Indent(r.Level) + r.Name));
        ch.FieldByName("check_status_cn").SetValue(Text(r.StatusText));
        ch.FieldByName("issue_count").SetValue(Int(r.Issues));
        ch.Post();
        Remember(chapterRows_, std::make_pair(docId, r.Order), ch.LastPostedBookmark());
    }
}

template <typename Key> db::Bookmark TProgressGrids::RowOf(const std::map<Key, db::Bookmark>& rows, const Key& key)
{
    // The result 0 means that the key is unknown or belongs to more than one row. Callers treat
    // both alike and search the table instead.
    const auto it = rows.find(key);
    return it == rows.end() ? 0 : it->second;
}

template <typename Key>
void TProgressGrids::Remember(std::map<Key, db::Bookmark>& rows, const Key& key, db::Bookmark row)
{
    // emplace does not overwrite, so a second row with the same key shows up as not added, and the
    // entry becomes 0 for good. The paths A, B, A leave B with its bookmark and A with 0, and
    // updates of A go through the search.
    const auto [it, added] = rows.emplace(key, row);
    if (!added)
        it->second = 0;
}

void TProgressGrids::EditDocRow(const std::string& docPath, const RowValues& values)
{
    db::MemDataset& doc = *docData_;
    if (!doc.Active() || doc.IsEmpty())
        return;
    // Two ways lead to the row. With a usable bookmark it is written directly and the cursor stays
    // put; otherwise Locate moves the cursor there, and the row that was current is restored
    // afterwards.
    const db::Bookmark row = RowOf(docRows_, docPath);
    // DropDeletedRecords deletes rows but leaves their map entries, so the bookmark is checked
    // before it is used.
    if (row != 0 && doc.BookmarkValid(row)) {
        // Only a row the view shows is found, as a search of the view would.
        if (doc.ViewPosition(row) < 0)
            return;
        const bool current = doc.GetBookmark() == row;
        // Read before the update so that a change of id can be noticed. The direct write does not
        // move the cursor, so the scroll handler has to be called by hand below.
        const QVariant oldId = current ? doc.FieldByName("doc_id").Value() : QVariant();
        doc.UpdateRow(row, values);
        // The chapters shown follow the current document's id.
        if (current && doc.FieldByName("doc_id").Value() != oldId && doc.AfterScroll) {
            // A copy, so that the function being run stays alive even if it assigns AfterScroll
            // itself.
            auto handler = doc.AfterScroll;
            handler(doc);
        }
        return;
    }
    ControlsHeld hold(doc);
    const db::Bookmark keep = doc.GetBookmark();
    if (doc.Locate("doc_path", {Text(docPath)})) {
        doc.Edit();
        try {
            for (const auto& [name, value] : values)
                doc.FieldByName(name).SetValue(value);
            doc.Post();
        } catch (...) {
            // The half-made edit is dropped and the cursor put back before the error goes on to
            // the caller.
            doc.Cancel();
            if (doc.BookmarkValid(keep))
                doc.GotoBookmark(keep);
            throw;
        }
    }
    if (doc.BookmarkValid(keep))
        doc.GotoBookmark(keep);
}

void TProgressGrids::UpdateDocRow(const std::string& docPath, std::int64_t docId, int totalChapters, int emptyCount,
                                  int checkedCount, int issueCount, const std::string& startedAt,
                                  const std::string& completedAt, const std::string& statusText)
{
    // Zero or empty arguments mean that the field keeps its value, so a caller can pass only what
    // it knows. The exceptions are empty_count, which is always written, and checked_count, which
    // goes back to 0 when a check starts. With both counts 0 and the status "检查中", checked_count
    // becomes 0 but issue_count is left alone.
    RowValues v;
    if (docId > 0)
        v.emplace_back("doc_id", Int(docId));
    if (totalChapters > 0)
        v.emplace_back("total_chapters", Int(totalChapters));
    v.emplace_back("empty_count", Int(emptyCount));
    if (checkedCount > 0)
        v.emplace_back("checked_count", Int(checkedCount));
    else if (statusText == "检查中")
        v.emplace_back("checked_count", Int(0));
    if (issueCount > 0)
        v.emplace_back("issue_count", Int(issueCount));
    if (!startedAt.empty())
        v.emplace_back("started_at", Text(startedAt));
    if (!completedAt.empty())
        v.emplace_back("completed_at", Text(completedAt));
    if (!statusText.empty())
        v.emplace_back("status_cn", Text(statusText));
    EditDocRow(docPath, v);
}

void TProgressGrids::UpdateDocRowEmptyCount(const std::string& docPath, int emptyCount)
{
    EditDocRow(docPath, {{"empty_count", Int(emptyCount)}});
}

void TProgressGrids::UpdateDocRowCounts(const std::string& docPath, int checkedCount, int issueCount)
{
    // Writes zeros as well, unlike UpdateDocRow, so this is the way to set a count back to 0.
    EditDocRow(docPath, {{"checked_count", Int(checkedCount)}, {"issue_count", Int(issueCount)}});
}

void TProgressGrids::UpdateChapterRow(std::int64_t docId, int chapterOrder, const std::string& statusText,
                                      int issueCount)
{
    db::MemDataset& ch = *chapterData_;
    if (!ch.Active())
        return;
    const RowValues values = {{"check_status_cn", Text(statusText)}, {"issue_count", Int(issueCount)}};
    // The row is written where it is, shown or hidden by the filter: the
    // filter, the current row and the other rows stay as they are.
    if (const db::Bookmark row = RowOf(chapterRows_, std::make_pair(docId, chapterOrder));
        row != 0 && ch.BookmarkValid(row)) {
        ch.UpdateRow(row, values);
        return;
    }
    ControlsHeld hold(ch);
    const bool wasFiltered = ch.Filtered();
    const db::Bookmark keep = ch.GetBookmark();
    // Puts the filter and the cursor back on every way out, also when the edit throws. It is
    // created after the hold and so destroyed before it, which means display updates resume only
    // once the filter is back. Errors are swallowed because an exception leaving a destructor ends
    // the program.
    struct FilterBack {
        db::MemDataset& ds;
        bool on;
        db::Bookmark keep;
        ~FilterBack()
        {
            try {
                ds.SetFiltered(on);
                if (keep != 0 && ds.BookmarkValid(keep))
                    ds.GotoBookmark(keep);
            } catch (...) {
            }
        }
    } back{ch, wasFiltered, keep};
    // The chapter may belong to a document other than the one shown, and the search would miss it
    // with the filter on.
    ch.SetFiltered(false);
    if (ch.Locate("doc_id;chapter_order", {Int(docId), Int(chapterOrder)})) {
        ch.Edit();
        for (const auto& [name, value] : values)
            ch.FieldByName(name).SetValue(value);
        ch.Post();
    }
}

bool TProgressGrids::LocateDoc(const std::string& docPath)
{
    db::MemDataset& doc = *docData_;
    if (!doc.Active() || doc.IsEmpty())
        return false;
    // Leaves the cursor on the row found, whereas EditDocRow goes back to where it was.
    return doc.Locate("doc_path", {Text(docPath)});
}

void TProgressGrids::FilterChaptersToDoc()
{
    db::MemDataset& doc = *docData_;
    db::MemDataset& ch = *chapterData_;
    if (!doc.Active() || !ch.Active())
        return;
    // With the current document's id 42 the filter becomes "doc_id = 42"; with no documents it
    // becomes "doc_id = -1". Only the filter text changes here; whether it applies is decided by
    // SetFiltered.
    const std::int64_t id = doc.IsEmpty() ? -1 : doc.FieldByName("doc_id").AsLargeInt();
    ch.SetFilter("doc_id = " + std::to_string(id));
}

void TProgressGrids::DocGridBeforeSort(const std::string& fieldName)
{
    if (fieldName.empty() || fieldName == "doc_path" || fieldName == "doc_id")
        return;
    // A click on a new column sorts by it, a second click on the same column takes the sort off,
    // and a third brings it back. An empty field name stands for no sorting.
    if (fieldName != docSortField_) {
        docSortField_ = fieldName;
        docSortActive_ = true;
    } else {
        docSortActive_ = !docSortActive_;
    }
    docData_->SetIndexFieldNames(docSortActive_ ? docSortField_ : std::string());
}

void TProgressGrids::DocGridBeforeSort(widgets::GridColumn* column, bool& allowSorting)
{
    // Refuses the controller's own sorting in every case; the overload taking a field name then
    // sets the order on the table.
    allowSorting = false;
    if (column)
        DocGridBeforeSort(column->FieldName());
}

void TProgressGrids::ChapterGridBeforeSort(widgets::GridColumn* column, bool& allowSorting)
{
    allowSorting = false;
    if (column)
        ChapterGridBeforeSort(column->FieldName());
}

void TProgressGrids::ChapterGridBeforeSort(const std::string& fieldName)
{
    // The indented columns are sorted by their plain fields, since leading spaces would otherwise
    // group the rows by level before comparing the text. A column not named here leaves the
    // current order as it is.
    std::string sortField;
    if (fieldName == "chapter_no_disp")
        sortField = "chapter_no";
    else if (fieldName == "chapter_name_disp")
        sortField = "chapter_name";
    else if (fieldName == "check_status_cn" || fieldName == "issue_count")
        sortField = fieldName;
    else
        return;
    if (sortField != chapterSortField_) {
        chapterSortField_ = sortField;
        chapterSortActive_ = true;
    } else {
        chapterSortActive_ = !chapterSortActive_;
    }
    chapterData_->SetIndexFieldNames(chapterSortActive_ ? chapterSortField_ : std::string());
}

namespace {

// Shows the columns named in `titles` with their centred captions and hides
// every other column; gives back the shown ones for their own widths.
std::vector<widgets::GridColumn*> ShowTitledColumns(widgets::DBGrid& grid, const std::map<std::string, QString>& titles)
{
    // These point at the grid's own columns, so they are meant for use right after the call,
    // before the columns can be rebuilt.
    std::vector<widgets::GridColumn*> shown;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        widgets::GridColumn& col = grid.Columns(i);
        col.Title().SetAlignment(Qt::AlignCenter);
        const auto it = titles.find(col.FieldName());
        col.SetVisible(it != titles.end());
        if (it == titles.end())
            continue;
        col.Title().SetCaption(it->second);
        shown.push_back(&col);
    }
    return shown;
}

} // namespace

void TProgressGrids::SetupDocColumns()
{
    if (!docGrid_ || !docData_->Active() || docGrid_->ColumnCount() == 0)
        return;
    // doc_path and doc_id have no title here and are therefore hidden, although rows are still
    // found and filtered by them.
    static const std::map<std::string, QString> titles = {
        {"doc_filename", QStringLiteral("文档名称")},    {"total_chapters", QStringLiteral("总章节")},
        {"empty_count", QStringLiteral("无内容章节数")}, {"checked_count", QStringLiteral("已检查")},
        {"issue_count", QStringLiteral("问题数")},       {"started_at", QStringLiteral("开始时间")},
        {"completed_at", QStringLiteral("完成时间")},    {"status_cn", QStringLiteral("状态")},
    };
    for (widgets::GridColumn* col : ShowTitledColumns(*docGrid_, titles))
        if (col->FieldName() == "doc_filename")
            col->SetWidth(280);
}

void TProgressGrids::SetupChapterColumns()
{
    if (!chapterGrid_ || !chapterData_->Active() || chapterGrid_->ColumnCount() == 0)
        return;
    // The plain chapter_no and chapter_name are not listed, so only their indented copies appear.
    static const std::map<std::string, QString> titles = {
        {"chapter_no_disp", QStringLiteral("章节编号")},
        {"chapter_name_disp", QStringLiteral("章节名称")},
        {"check_status_cn", QStringLiteral("检查状态")},
        {"issue_count", QStringLiteral("问题数")},
    };
    for (widgets::GridColumn* col : ShowTitledColumns(*chapterGrid_, titles)) {
        if (col->FieldName() == "chapter_name_disp")
            col->SetWidth(300);
        if (col->FieldName() == "check_status_cn" || col->FieldName() == "issue_count")
            col->SetAlignment(Qt::AlignCenter);
    }
}

void TProgressGrids::AutoFitDocColumns()
{
    if (docGrid_ && docData_->Active() && docGrid_->ColumnCount() > 0)
        AutoFitGridColumns(docGrid_);
}

void TProgressGrids::RemeasureDocColumns()
{
    if (!docGrid_)
        return;
    // The cached widths are dropped first, so that the fit that follows measures the cells anew.
    if (TGridWidthCache* cache = FindGridWidthCache(docGrid_))
        cache->Invalidate();
    AutoFitDocColumns();
}

void TProgressGrids::FitChapterColumns()
{
    if (!chapterGrid_ || !chapterData_->Active() || chapterGrid_->ColumnCount() == 0)
        return;
    AutoFitGridColumns(chapterGrid_);
    // Names every titled column except chapter_name_disp, and comes after the fit.
    SetGridFixedColumns(chapterGrid_, {"chapter_no_disp", "check_status_cn", "issue_count"});
}

} // namespace zantoro

namespace zantoro {

namespace {

// Deletes the rows of ds whose doc_id is one of ids; the cursor stays on the
// row it was on when that row is kept.
void DeleteRowsOf(db::MemDataset& ds, const std::set<std::int64_t>& ids)
{
    if (!ds.Active() || ds.IsEmpty() || ids.empty())
        return;
    ControlsHeld hold(ds);
    const db::Bookmark keep = ds.GetBookmark();
    ds.First();
    while (!ds.Eof()) {
        // Calling Next after a delete would skip a row: with ids 5, 5, 7 and 5 to be removed, the
        // second 5 would stay.
        if (ids.count(ds.FieldByName("doc_id").AsLargeInt()))
            ds.Delete(); // moves on to the next row
        else
            ds.Next();
    }
    // The bookmark no longer holds when the row it names was itself deleted; the cursor then goes
    // to the first row.
    if (ds.BookmarkValid(keep))
        ds.GotoBookmark(keep);
    else
        ds.First();
}

} // namespace

void TProgressGrids::DropDeletedRecords(const std::function<bool(std::int64_t)>& recordExists)
{
    db::MemDataset& doc = *docData_;
    if (!doc.Active() || doc.IsEmpty())
        return;
    // The ids are collected first and the rows deleted afterwards, so the positions do not shift
    // during the walk. Reading by position also leaves the cursor alone. With ids 0, 4 and 9 where
    // only the record of 4 exists, the set holds just 9.
    std::set<std::int64_t> gone;
    for (int pos = 0; pos < doc.RecordCount(); ++pos) {
        const std::int64_t id = doc.CellAt(pos, doc.FieldByName("doc_id").Index()).toLongLong();
        if (id > 0 && !recordExists(id))
            gone.insert(id);
    }
    if (gone.empty())
        return;
    // The chapter rows of every document, not only the one shown now.
    db::MemDataset& ch = *chapterData_;
    const bool wasFiltered = ch.Filtered();
    ch.SetFiltered(false);
    DeleteRowsOf(ch, gone);
    ch.SetFiltered(wasFiltered);
    // The documents go after their chapters. Deleting may leave another document current, or none,
    // so the chapter filter is set anew as the last step.
    DeleteRowsOf(doc, gone);
    FilterChaptersToDoc();
}

} // namespace zantoro
