/*
 * Keeps the values and their check states in two parallel vectors and shows them through rows_,
 * which maps view rows to list positions while a filter text is set. View calls arrive with rows
 * and are translated by ItemOfRow; item calls use positions and go through RowOfItem to tell the
 * view which row changed. Changing the items or the filter resets the model, while check changes
 * only emit dataChanged.
 */
#include "gridctl/ValueList.h"

#include "gridctl/CheckIndicatorDelegate.h"

#include <algorithm>

namespace zantoro {

void TdxValueListModel::SetItems(QStringList items)
{
    beginResetModel();
    items_ = std::move(items);
    checked_.assign(static_cast<size_t>(items_.size()), 0);
    // The filter text outlives the old items, so the new ones are narrowed by it at once.
    RebuildRows();
    endResetModel();
}

void TdxValueListModel::SetChecked(int index, bool checked)
{
    char& c = checked_.at(static_cast<size_t>(index));
    if ((c != 0) == checked)
        return;
    c = checked ? 1 : 0;
    // A value hidden by the filter changes its state without a signal, as no view row shows it.
    const int row = RowOfItem(index);
    if (row >= 0) {
        const QModelIndex mi = createIndex(row, 0);
        emit dataChanged(mi, mi, {Qt::CheckStateRole});
    }
}

void TdxValueListModel::SetAllChecked(bool checked)
{
    std::fill(checked_.begin(), checked_.end(), checked ? 1 : 0);
    const int rows = rowCount();
    // With no rows shown, rows - 1 would be -1 and make an invalid index.
    if (rows > 0)
        emit dataChanged(createIndex(0, 0), createIndex(rows - 1, 0), {Qt::CheckStateRole});
}

bool TdxValueListModel::AnyChecked() const
{
    return std::find(checked_.begin(), checked_.end(), 1) != checked_.end();
}

QStringList TdxValueListModel::CheckedTexts() const
{
    QStringList out;
    for (int i = 0; i < Count(); ++i) {
        if (checked_[static_cast<size_t>(i)])
            out << items_.at(i);
    }
    return out;
}

void TdxValueListModel::SetFilterText(const QString& text)
{
    if (text == filter_)
        return;
    beginResetModel();
    filter_ = text;
    // IsHidden reads filter_, so the new text has to be stored before the rows are rebuilt.
    RebuildRows();
    endResetModel();
}

bool TdxValueListModel::IsHidden(int index) const
{
    return !filter_.isEmpty() && !items_.at(index).contains(filter_, Qt::CaseInsensitive);
}

void TdxValueListModel::RebuildRows()
{
    rows_.clear();
    // Without a filter rows_ stays empty and a row equals its position; rowCount, ItemOfRow and
    // RowOfItem make the same test.
    if (filter_.isEmpty())
        return;
    for (int i = 0; i < Count(); ++i) {
        if (!IsHidden(i))
            rows_.push_back(i);
    }
}

int TdxValueListModel::RowOfItem(int index) const
{
    if (filter_.isEmpty())
        return index;
    // Binary search needs rows_ ascending. With rows_ {2, 5, 7}, position 5 gives row 1, while
    // position 4 also lands on the 5 and gives -1.
    const auto it = std::lower_bound(rows_.begin(), rows_.end(), index);
    return it != rows_.end() && *it == index ? static_cast<int>(it - rows_.begin()) : -1;
}

int TdxValueListModel::rowCount(const QModelIndex& parent) const
{
    // A flat list: items have no children.
    if (parent.isValid())
        return 0;
    return filter_.isEmpty() ? Count() : static_cast<int>(rows_.size());
}

QVariant TdxValueListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const int item = ItemOfRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return items_.at(item);
    case Qt::CheckStateRole:
        return checked_[static_cast<size_t>(item)] ? Qt::Checked : Qt::Unchecked;
    default:
        return {};
    }
}

bool TdxValueListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (role != Qt::CheckStateRole || !index.isValid() || index.row() >= rowCount())
        return false;
    SetChecked(ItemOfRow(index.row()), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags TdxValueListModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
}

TdxValueList::TdxValueList(QWidget* parent) : QListView(parent), model_(new TdxValueListModel(this))
{
    // Every row is one line of text: the view lays out by row count instead
    // of measuring each value.
    setUniformItemSizes(true);
    setModel(model_);
    setItemDelegate(new TdxCheckIndicatorDelegate(this)); // owned by this view (Qt parent)
}

} // namespace zantoro
