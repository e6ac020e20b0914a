#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/MemDataset.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QVBoxLayout;
class QWidget;

namespace zantoro {

class TDBGrid;
class TdxDBGridController;
namespace widgets {
class GridColumn;
}

// One chapter row as the chapter grid shows it.
struct TChapterRowData {
    int Order = 0;
    std::string No;
    std::string Name;
    int Level = 1;
    std::string StatusText;
    int Issues = 0;
};

// The two progress grids of the main window: one row per selected document
// above, the chapters of the selected document below, over in-memory
// datasets. Every update finds its row by key and writes it in place: the
// user's current row, the filter and the other rows stay as they are, and a
// grid redraws only the row that changed. Each grid carries a grid
// controller (filter row, title clicks) whose own sorting is always refused:
// the datasets are sorted here instead, so the controllers' sort state and
// title arrows never change.
class TProgressGrids {
public:
    // The grids are placed into layout (the "检查进度" page); both may be
    // nullptr to keep only the datasets.
    TProgressGrids(QVBoxLayout* layout, QWidget* page);
    ~TProgressGrids();
    TProgressGrids(const TProgressGrids&) = delete;
    TProgressGrids& operator=(const TProgressGrids&) = delete;

    db::MemDataset& DocData() { return *docData_; }
    db::MemDataset& ChapterData() { return *chapterData_; }
    TDBGrid* DocGrid() const { return docGrid_; }
    TDBGrid* ChapterGrid() const { return chapterGrid_; }
    // Null without grids and after DetachControllers.
    TdxDBGridController* DocGridCtl() const { return docGridCtl_.get(); }
    TdxDBGridController* ChapterGridCtl() const { return chapterGridCtl_.get(); }
    // Detaches each controller from its grid and frees it; errors of either
    // step are swallowed, so closing goes on.
    void DetachControllers();

    void FillDocRows(const std::vector<std::string>& files);
    void AppendChapterRows(std::int64_t docId, const std::vector<TChapterRowData>& rows);
    void UpdateDocRow(const std::string& docPath, std::int64_t docId, int totalChapters, int emptyCount,
                      int checkedCount, int issueCount, const std::string& startedAt, const std::string& completedAt,
                      const std::string& statusText);
    void UpdateDocRowEmptyCount(const std::string& docPath, int emptyCount);
    void UpdateDocRowCounts(const std::string& docPath, int checkedCount, int issueCount);
    void UpdateChapterRow(std::int64_t docId, int chapterOrder, const std::string& statusText, int issueCount);
    // Moves the document cursor to the row of docPath; false when there is none.
    bool LocateDoc(const std::string& docPath);
    void FilterChaptersToDoc();
    // Removes the rows of documents whose check record is gone (deleted in
    // the record manager), with their chapter rows.
    void DropDeletedRecords(const std::function<bool(std::int64_t)>& recordExists);

    // Title clicks: ascending by the clicked field, again on the same title
    // back to insertion order. Field names are those of the datasets.
    void DocGridBeforeSort(const std::string& fieldName);
    void ChapterGridBeforeSort(const std::string& fieldName);
    // The controllers' before-sort handlers: the controller may never sort
    // (allowSorting := false); the dataset is sorted as above.
    void DocGridBeforeSort(widgets::GridColumn* column, bool& allowSorting);
    void ChapterGridBeforeSort(widgets::GridColumn* column, bool& allowSorting);
    const std::string& DocSortField() const { return docSortField_; }
    bool DocSortActive() const { return docSortActive_; }
    const std::string& ChapterSortField() const { return chapterSortField_; }
    bool ChapterSortActive() const { return chapterSortActive_; }

    void SetupDocColumns();
    void SetupChapterColumns();
    void AutoFitDocColumns();
    // Measures the document columns again and fits them: a row's texts
    // changed in place (times and states are empty when the grid is filled).
    void RemeasureDocColumns();
    void FitChapterColumns();
    void SetDocDoubleClick(std::function<void()> handler) { onDocDoubleClick_ = std::move(handler); }

    // "  " per outline level below 1.
    static std::string Indent(int level);

private:
    using RowValues = std::vector<std::pair<std::string_view, QVariant>>;
    // Writes the values into the row of docPath when the document view shows it.
    void EditDocRow(const std::string& docPath, const RowValues& values);
    // The row of a key, 0 when there is none or more than one.
    template <typename Key> static db::Bookmark RowOf(const std::map<Key, db::Bookmark>& rows, const Key& key);
    template <typename Key> static void Remember(std::map<Key, db::Bookmark>& rows, const Key& key, db::Bookmark row);
    void CreateViews(QVBoxLayout* layout, QWidget* page);
    void AttachControllers();

    std::unique_ptr<db::MemDataset> docData_;
    std::unique_ptr<db::MemDataset> chapterData_;
    std::unique_ptr<db::DataSource> dsCheckDoc_;
    std::unique_ptr<db::DataSource> dsCheckChapter_;
    // Owned by their Qt parent, the page.
    TDBGrid* docGrid_ = nullptr;
    TDBGrid* chapterGrid_ = nullptr;
    std::unique_ptr<TdxDBGridController> docGridCtl_;
    std::unique_ptr<TdxDBGridController> chapterGridCtl_;
    std::string docSortField_;
    bool docSortActive_ = true;
    std::string chapterSortField_;
    bool chapterSortActive_ = true;
    std::function<void()> onDocDoubleClick_;
    // Rows by their keys, so an update finds its row without a search; a key
    // seen twice maps to 0 and is searched for as the datasets show it.
    std::map<std::string, db::Bookmark> docRows_;
    std::map<std::pair<std::int64_t, int>, db::Bookmark> chapterRows_;
};

} // namespace zantoro
