#pragma once

#include <QAbstractListModel>
#include <QListView>
#include <QString>
#include <QStringList>

#include <vector>

namespace zantoro {

// The checkable values of a column's value filter. Holds every value with its
// check state; a filter text narrows the rows the view sees to the values
// that contain it (any letter case) without touching the check states, so a
// value hidden by the filter stays checked or unchecked as it was. Indexes in
// the item calls below are positions in the whole list, not view rows.
class TdxValueListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    // Replaces the values (all unchecked) in one reset.
    void SetItems(QStringList items);
    void Clear() { SetItems({}); }
    int Count() const { return static_cast<int>(items_.size()); }
    const QString& Text(int index) const { return items_.at(index); }
    bool IsChecked(int index) const { return checked_.at(static_cast<size_t>(index)) != 0; }
    void SetChecked(int index, bool checked);
    // Checks or unchecks every value, hidden ones too.
    void SetAllChecked(bool checked);
    bool AnyChecked() const;
    // The checked values in list order.
    QStringList CheckedTexts() const;

    void SetFilterText(const QString& text);
    const QString& FilterText() const { return filter_; }
    // Whether the filter text hides the value at this position.
    bool IsHidden(int index) const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    void RebuildRows();
    int ItemOfRow(int row) const { return filter_.isEmpty() ? row : rows_[static_cast<size_t>(row)]; }
    // The view row of a position, or -1 when the filter hides it.
    int RowOfItem(int index) const;

    QStringList items_;
    std::vector<char> checked_;
    QString filter_;
    std::vector<int> rows_; // positions shown while a filter text is set, ascending
};

// The list box of a column's value filter: a view over its own model, so
// tens of thousands of values are shown without one widget item each.
class TdxValueList : public QListView {
    Q_OBJECT
public:
    explicit TdxValueList(QWidget* parent = nullptr);

    TdxValueListModel& Values() const { return *model_; }
    // Shorthands for the model's item calls.
    int Count() const { return model_->Count(); }
    const QString& Text(int index) const { return model_->Text(index); }
    Qt::CheckState CheckState(int index) const { return model_->IsChecked(index) ? Qt::Checked : Qt::Unchecked; }
    void SetCheckState(int index, Qt::CheckState state) { model_->SetChecked(index, state == Qt::Checked); }

private:
    TdxValueListModel* model_; // owned by this view (Qt parent)
};

} // namespace zantoro
