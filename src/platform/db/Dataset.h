#pragma once

#include "platform/db/Field.h"

#include <utility>

#include <QVariant>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace zantoro::db {

class DataSource;

enum class DatasetState { Inactive, Browse, Edit, Insert, CalcFields, Filter };

// What a dataset tells its data sources (and they their views).
enum class DataEvent {
    FieldChange,   // one field of the current record changed (field given)
    RecordChange,  // the current record changed as a whole (edit started)
    DataSetChange, // anything may have changed: rows, order, current row
    DataSetScroll, // the cursor moved to another record
    ActiveChange,  // the dataset was opened or closed (or the source lost it)
    UpdateRecord,  // a record is about to be posted
    UpdateState,   // the dataset's state changed (browse, edit, insert)
};

// A bookmark is the stable id of a stored row; 0 is "no record".
using Bookmark = std::int64_t;

enum LocateOption { loCaseInsensitive = 1, loPartialKey = 2 };

// A dataset: fields, rows in storage order, and a cursor over the filtered
// and sorted view of those rows.
//
// Invariants:
// - every stored row has a unique id (its bookmark) that does not change when
//   the view is filtered or re-sorted;
// - the view lists the storage positions of the rows that pass the filter,
//   ordered by the sort keys (stable, so equal keys keep storage order), and
//   RecNo/RecordCount count in that view;
// - while display updates are disabled (DisableControls) no data event
//   reaches the data sources; the last EnableControls sends one
//   DataSetChange. Scroll handlers still run while disabled.
// Event handlers are plain replaceable values: read one to save or chain it,
// assign to replace it.
class Dataset {
public:
    using NotifyEvent = std::function<void(Dataset&)>;
    using FilterRecordEvent = std::function<void(Dataset&, bool& accept)>;

    NotifyEvent BeforeScroll;
    NotifyEvent AfterScroll;
    NotifyEvent AfterOpen;
    NotifyEvent BeforeClose;
    NotifyEvent AfterClose;
    NotifyEvent AfterPost;
    // Fills the calculated fields of the active record (it may write only
    // calculated fields). Runs whenever a calculated field is read.
    NotifyEvent OnCalcFields;
    // Record test used while Filtered is on, in addition to the Filter text.
    FilterRecordEvent OnFilterRecord;

    Dataset();
    virtual ~Dataset();
    Dataset(const Dataset&) = delete;
    Dataset& operator=(const Dataset&) = delete;

    virtual std::string ClassName() const = 0;

    // Fields
    int FieldCount() const { return static_cast<int>(fields_.size()); }
    Field& Fields(int index) const;
    // Names compare ignoring ASCII case.
    Field* FindField(std::string_view name) const;
    Field& FieldByName(std::string_view name) const; // throws DatasetError
    // A calculated field. On an open dataset every stored row gains its
    // cell, and the views hear of the new layout.
    Field& AddCalculatedField(const std::string& name, FieldType type, int size = 0);
    // Bumped whenever the field list is rebuilt, so views know to re-read it.
    int LayoutVersion() const { return layoutVersion_; }

    // Opening and closing
    void Open();
    void Close();
    bool Active() const { return active_; }
    DatasetState State() const { return state_; }
    // Re-reads the rows (a query runs again) and keeps the current record
    // when it is still there.
    void Refresh();

    // Cursor. Navigation posts a pending edit first and runs BeforeScroll and
    // AfterScroll around every move request.
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const { return eof_; }
    bool Bof() const { return bof_; }
    bool IsEmpty() const { return view_.empty(); }
    // 1-based position in the view; 0 when there is no record.
    int RecNo() const { return cur_ + 1; }
    void SetRecNo(int recNo);
    int RecordCount() const { return static_cast<int>(view_.size()); }

    Bookmark GetBookmark() const;
    // True when the row still exists (it may be hidden by the filter).
    bool BookmarkValid(Bookmark bookmark) const;
    // Moves to the row when it is in the view; false (and no move) otherwise.
    bool GotoBookmark(Bookmark bookmark);

    // Finds the first record in view order whose fields (names separated by
    // ';') equal the values and makes it current. Integer and float fields
    // compare numerically, text fields as text (options: LocateOption).
    bool Locate(const std::string& keyFields, const std::vector<QVariant>& values, int options = 0);

    // The row the last Post stored, inserted or edited; 0 before any.
    Bookmark LastPostedBookmark() const { return lastPosted_; }
    // 0-based position of the row in the view; -1 when it is hidden or gone.
    int ViewPosition(Bookmark bookmark) const { return ViewPosOf(bookmark); }

    // Writes fields of one stored row, current or not, visible or hidden,
    // with the values an edit and post of that row would store, but leaves
    // the cursor where it is and runs no scroll or post handler. The views
    // hear of that one row only, unless the change moves it into or out of
    // the filter or within the sort order; then the view is rebuilt as a
    // post does. Returns false when the row does not exist. Throws
    // DatasetError for an unknown, calculated or read-only field.
    bool UpdateRow(Bookmark bookmark, const std::vector<std::pair<std::string_view, QVariant>>& values);

    // A row whose calculated fields read something outside the dataset that
    // has changed: it is tested against the filter again and the views hear
    // of that one row, as after an UpdateRow that writes nothing.
    bool RecalcRow(Bookmark bookmark) { return UpdateRow(bookmark, {}); }

    // Drops every stored row, visible or hidden, whose keyField equals one of
    // keys (compared as Locate compares), without re-testing or re-sorting
    // the rows that stay: neither their filter result nor their order depends
    // on the rows that go. The cursor stays on its row, or when that row
    // went, on the row now at its place; the scroll handlers run when the
    // current row changed. Returns the number of rows dropped. Throws
    // DatasetError for an unknown field.
    int RemoveRows(std::string_view keyField, const std::vector<QVariant>& keys);

    // Editing
    void Append();
    void Edit(); // on an empty dataset: Append
    void Post();
    void Cancel();
    void Delete();
    // Posts a pending edit or insert.
    void CheckBrowseMode();

    // Filtering. The Filter text supports the form "field = integer" only;
    // anything else throws DatasetError and leaves the filter unchanged.
    // While Filtered is on, a record is shown when it passes the text
    // condition (if any) and OnFilterRecord (if any).
    const std::string& Filter() const { return filterText_; }
    void SetFilter(const std::string& text);
    bool Filtered() const { return filtered_; }
    void SetFiltered(bool filtered);

    // Display updates
    void DisableControls() { ++disableCount_; }
    void EnableControls();
    bool ControlsDisabled() const { return disableCount_ > 0; }

    // Row access for views, by 0-based view position. The record is made the
    // active one for the duration, so get-text hooks and calculated fields
    // see it.
    QVariant CellAt(int pos, int field) const;
    std::string DisplayTextAt(int pos, int field) const;

protected:
    struct SortKey {
        std::string field;
        bool descending = false;
    };

    // Loads the rows (AppendStoredRow) and, when no fields exist yet, defines
    // them (AddField). Called by Open and by Refresh (with fields kept).
    virtual void DoOpen() = 0;
    virtual void DoClose() {}
    // Refresh of the rows: the default keeps the stored rows and only
    // re-evaluates the filter and sort.
    virtual void DoRefresh() {}
    // Whether Close discards fields created by DoOpen.
    bool HasFields() const { return !fields_.empty(); }

    Field& AddField(const std::string& name, FieldType type, int size, FieldKind kind = FieldKind::Data);
    void ClearFields();
    void ClearRows();
    // Adds a stored row (cells in field order; missing cells are null). Row
    // ids are given in order 1, 2, 3, ... from the last ClearRows, so the
    // n-th row of a reload gets the id the n-th row had before.
    void AppendStoredRow(std::vector<QVariant> cells);

    // Sort keys by field name; empty means storage order. Throws
    // DatasetError for an unknown or calculated field when the dataset is
    // open (otherwise the names are checked at Open).
    void SetSortKeys(std::vector<SortKey> keys);

    void NotifyDataEvent(DataEvent event, Field* field = nullptr);
    // Tells the views that the record at view position pos (-1: none
    // visible) changed in place.
    void NotifyRowChange(int pos);

private:
    friend class Field;
    friend class DataSource;

    struct Row {
        Bookmark id = 0;
        std::vector<QVariant> cells;
    };
    struct ParsedFilter {
        bool present = false;
        std::string field;
        std::int64_t value = 0;
    };

    // Field access for Field
    QVariant ReadField(const Field& field) const;
    void WriteField(Field& field, const QVariant& value);
    std::vector<QVariant>* ActiveCells() const;

    void CheckActive() const;
    void CheckEditMode() const;
    void RunCalc(std::vector<QVariant>& cells) const;
    bool PassesFilter(std::vector<QVariant>& cells, const std::vector<int>& filterField) const;
    // Re-evaluates filter and sort; the cursor stays on keep when that row is
    // visible, else goes to fallbackPos (clamped). Runs the scroll handlers
    // when the current row changed and fireScroll is set.
    void Rebuild(Bookmark keep, int fallbackPos, bool fireScroll);
    void SortView(std::vector<int>& view, const std::vector<std::pair<int, bool>>& keys) const;
    std::vector<std::pair<int, bool>> ResolveSortKeys(const std::vector<SortKey>& keys) const;
    int ResolveFilterField(const ParsedFilter& f) const;
    int ViewPosOf(Bookmark id) const;
    int StorageIndexOf(Bookmark id) const;
    void MoveCursor(int newPos, bool bof, bool eof);
    void Fire(const NotifyEvent& handler);

    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<Row> rows_;
    std::vector<int> view_;
    int cur_ = -1;
    bool bof_ = true;
    bool eof_ = true;
    bool active_ = false;
    DatasetState state_ = DatasetState::Inactive;
    Bookmark nextId_ = 1;
    Bookmark lastPosted_ = 0;
    std::vector<QVariant> buffer_; // the record being edited or inserted
    int editRow_ = -1;             // storage index of the edited row
    mutable std::vector<QVariant>* override_ = nullptr;
    template <typename Read>
    auto ReadAt(int pos, int field, Read read) const -> decltype(read(std::declval<const Field&>()));
    mutable bool calculating_ = false;
    int layoutVersion_ = 0;

    std::string filterText_;
    ParsedFilter filter_;
    bool filtered_ = false;
    std::vector<SortKey> sortKeys_;

    int disableCount_ = 0;
    std::vector<DataSource*> sources_;
};

// Parses "field = integer" (blanks around the parts allowed, optional sign).
// Returns false for any other text.
bool ParseIntegerEqualsFilter(std::string_view text, std::string& field, std::int64_t& value);

// Order of two stored cells: null first, numbers numerically, text by
// Unicode code point. Returns <0, 0 or >0.
int CompareCells(const QVariant& a, const QVariant& b);

} // namespace zantoro::db
