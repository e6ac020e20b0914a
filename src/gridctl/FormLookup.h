#pragma once

#include <QDialog>
#include <QListWidget>
#include <QPointer>
#include <QRect>
#include <QVariant>

#include "gridctl/ValueList.h"

#include <functional>
#include <memory>
#include <string>

class QCalendarWidget;
class QKeyEvent;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace zantoro {

namespace db {
class DataSource;
class Dataset;
class Field;
} // namespace db

class TDBGrid;
class TdxColumnProperty;
class TdxCustomDBGridController;
class TdxSearchEditor;

// Filters a lookup dataset for the life of one popup: the constructor turns
// the dataset's filter off and installs the record test, the destructor
// clears the test and turns the filter off again (the dataset stays open).
// The dataset outlives the popup, so it must never keep a test that reads
// the popup's search box; owning the test here makes that hold.
class TdxLookupFilter {
public:
    using RecordTest = std::function<void(db::Dataset&, bool& accept)>;
    TdxLookupFilter(db::Dataset& dataset, RecordTest test);
    ~TdxLookupFilter();
    TdxLookupFilter(const TdxLookupFilter&) = delete;
    TdxLookupFilter& operator=(const TdxLookupFilter&) = delete;

    // Applies the test again (the search text changed), with the dataset's
    // display updates held so its views redraw once.
    void Refilter();

private:
    db::Dataset& dataset_;
};

// The controller's small borderless modal window, built in code in one of
// three modes: 0 cell editor (calendar, memo or lookup list), 1 value filter
// of a column, 2 column chooser. Every control belongs to the popup except
// the column's value list, which is only lent to it while it is shown.
class TdxFormLookup : public QDialog {
    Q_OBJECT
public:
    enum Mode { EditorMode = 0, ValueFilterMode = 1, ChooserMode = 2 };

    TdxFormLookup(TdxCustomDBGridController& controller, int mode);
    ~TdxFormLookup() override;

    int PopupMode() const { return mode_; }
    // Shows the popup modally (through the test seam when one is set) and
    // returns QDialog::Accepted or Rejected.
    int Execute();

    // Controls of the popup, null when the mode does not have them.
    QWidget* TopPanel() const { return topPanel_; }
    QWidget* ClientPanel() const { return clientPanel_; }
    QWidget* BottomPanel() const { return bottomPanel_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* CancelButton() const { return cancel_; }
    TdxSearchEditor* SearchBox() const { return searchBox_; }
    TdxValueList* ValueList() const { return valueList_; }
    QListWidget* ColumnList() const { return columnList_; }
    QCalendarWidget* Calendar() const { return calendar_; }
    QPlainTextEdit* Memo() const { return memo_; }
    TDBGrid* LookupGrid() const { return lookupGrid_; }
    QToolButton* SortAscButton() const { return sortAsc_; }
    QToolButton* SortDescButton() const { return sortDesc_; }
    QToolButton* ClearSelectionButton() const { return clearSel_; }
    QToolButton* SelectAllButton() const { return selectAll_; }

    // Context of the popup.
    std::string FieldName;
    TdxColumnProperty* Property = nullptr;
    db::Dataset* LookupDataSet = nullptr;
    QVariant OldValue; // the field's value when the editor opened
    QRect AnchorRect;

    // Test seam: while set, Execute hands the popup to the handler instead
    // of showing it and returns the handler's answer. Returns the previous one.
    using ExecHandler = std::function<int(TdxFormLookup&)>;
    static ExecHandler SetExecHandler(ExecHandler handler);

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    friend class TdxCustomDBGridController;
    void ReturnValueList();
    // Key handling of the editors; true when the key was used.
    bool MemoKeyDown(const QKeyEvent& event);
    bool LookupSearchKeyDown(const QKeyEvent& event);
    void LookupGridKeyDown(int& key, Qt::KeyboardModifiers shift);
    // The lookup record test: the search text, lower-cased, in the display
    // text of a visible field.
    void LookupFilterRecord(db::Dataset& dataset, bool& accept) const;

    TdxCustomDBGridController& controller_;
    int mode_;
    QWidget* topPanel_ = nullptr;    // children of this dialog (Qt parent)
    QWidget* clientPanel_ = nullptr; //
    QWidget* bottomPanel_ = nullptr; //
    QPushButton* ok_ = nullptr;
    QPushButton* cancel_ = nullptr;
    TdxSearchEditor* searchBox_ = nullptr;
    QPointer<TdxValueList> valueList_; // lent by the column property
    QListWidget* columnList_ = nullptr;
    QCalendarWidget* calendar_ = nullptr;
    QPlainTextEdit* memo_ = nullptr;
    TDBGrid* lookupGrid_ = nullptr;
    std::unique_ptr<db::DataSource> lookupSource_;
    std::unique_ptr<TdxLookupFilter> lookupFilter_; // reads searchBox_: goes before the children
    QToolButton* sortAsc_ = nullptr;
    QToolButton* sortDesc_ = nullptr;
    QToolButton* clearSel_ = nullptr;
    QToolButton* selectAll_ = nullptr;
};

} // namespace zantoro
