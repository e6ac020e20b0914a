#pragma once

#include <QDialog>
#include <QStringList>

#include <cstdint>
#include <map>
#include <memory>
#include <string>

class QComboBox;
class QLabel;
class QPushButton;

namespace zantoro {
class TDBGrid;
class TdxDBGridController;
namespace db {
class DataSource;
class QueryDataset;
} // namespace db
namespace widgets {
class GridColumn;
} // namespace widgets

// The check records of the process-wide check-records database: documents
// above, the chapters of the selected one below. Opens a document's result
// workbook, the document or its folder, exports the stored findings again,
// deletes ticked records or clears all of them. Both grids carry a grid
// controller (filter row, title clicks); sorting is done on the queries.
class TfrmRecordMgr : public QDialog {
    Q_OBJECT
public:
    explicit TfrmRecordMgr(QWidget* parent = nullptr);
    ~TfrmRecordMgr() override;

    // Handlers and operations, public so tests drive them as the controls do.
    void cmbFilterChange();
    void btnRefreshClick();
    void btnOpenResultClick();
    void btnExportResultClick();
    void btnDeleteClick();
    void btnClearAllClick();
    void btnOpenFolderClick();
    void btnViewOriginalClick();
    void dbgrdDocCellClick(widgets::GridColumn& column);
    void DocGridDblClick();
    // The controllers' OnBeforeSortColumn: the controller's own sort is
    // always refused and the query is sorted instead.
    void DocGridBeforeSort(widgets::GridColumn* column, bool& allowSorting);
    void ChapterGridBeforeSort(widgets::GridColumn* column, bool& allowSorting);
    void RebuildGrids();
    void OpenResultForCurrent();

    // Writes the workbook of docId's stored findings to fileName; count is
    // the number of finding rows. False when there is no findings query, no
    // workbook, or the workbook could not be saved.
    bool ExportResults(std::int64_t docId, const std::string& fileName, int& count);

    void ShowInfo(const QString& text);
    void ShowWarning(const QString& text);
    void ShowInExplorer(const std::string& path);

    bool Ready() const { return ready_; }
    db::QueryDataset* DocQuery() const { return docQuery_.get(); }
    db::QueryDataset* ChapterQuery() const { return chapterQuery_.get(); }
    TDBGrid* DocGrid() const { return dbgrdDoc; }
    TDBGrid* ChapterGrid() const { return dbgrdChapter; }
    // Null while the window is not Ready.
    TdxDBGridController* DocController() const { return docController_.get(); }
    TdxDBGridController* ChapterController() const { return chapterController_.get(); }
    const QStringList& SelectedIds() const { return selectedIds_; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void RefreshDocQuery();
    void UpdateDocPath();
    void SetupDocColumns();
    void SetupChapterColumns();
    void LayoutGrids();
    void FitDocumentNames();
    void DetachControllers();
    void ReattachControllers();
    static void SaveColumnWidths(TDBGrid* grid, std::map<std::string, int>& list);
    static void RestoreColumnWidths(TDBGrid* grid, const std::map<std::string, int>& list);
    static void ConvertMemoColumns(db::QueryDataset& query);
    static std::string DocSql();
    void ApplyStatusFilter();
    bool HasCurrentRow() const;
    std::string CurrentDocPath() const;
    std::int64_t CurrentDocId() const;
    void ToggleSort(db::QueryDataset& query, const std::string& field, std::string& sortField, bool& sortAsc);

    std::unique_ptr<db::QueryDataset> docQuery_;
    std::unique_ptr<db::QueryDataset> chapterQuery_;
    std::unique_ptr<db::DataSource> dsDoc_;
    std::unique_ptr<db::DataSource> dsChapter_;
    std::unique_ptr<TdxDBGridController> docController_;
    std::unique_ptr<TdxDBGridController> chapterController_;
    QStringList selectedIds_;
    bool ready_ = false;
    std::string docSortField_;
    bool docSortAsc_ = true;
    std::string chapterSortField_;
    bool chapterSortAsc_ = true;
    std::map<std::string, int> docColumnWidths_;
    std::map<std::string, int> chapterColumnWidths_;

    QComboBox* cmbFilter;
    QPushButton* btnRefresh;
    QPushButton* btnOpenResult;
    QPushButton* btnExportResult;
    QPushButton* btnDelete;
    QPushButton* btnClearAll;
    QPushButton* btnClose;
    QWidget* pnlDoc;
    TDBGrid* dbgrdDoc;
    QLabel* lblDocPath;
    QPushButton* btnOpenFolder;
    QPushButton* btnViewOriginal;
    QWidget* pnlChapter;
    TDBGrid* dbgrdChapter;
};

} // namespace zantoro
