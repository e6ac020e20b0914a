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
    QToolButton* sortAsc_ = nullptr;
    QToolButton* sortDesc_ = nullptr;
    QToolButton* clearSel_ = nullptr;
    QToolButton* selectAll_ = nullptr;
};

} // namespace zantoro
