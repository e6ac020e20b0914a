#include "platform/widgets/DatasetModel.h"

#include "platform/core/Exception.h"
#include "platform/db/Dataset.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/MessageBox.h"

namespace zantoro::widgets {

DatasetModel::DatasetModel(DBGrid& grid) : QAbstractTableModel(&grid), grid_(grid) {}

int DatasetModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent means a cell, and cells have no children in a table model.
    return parent.isValid() ? 0 : rows_;
}

int DatasetModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : grid_.ColumnCount();
}

int DatasetModel::FieldIndexOf(int column) const
{
    if (column < 0 || column >= grid_.ColumnCount())
        return -1;
    db::Field* f = grid_.Columns(column).Field();
    return f ? f->Index() : -1;
}

QVariant DatasetModel::data(const QModelIndex& index, int role) const
{
    db::Dataset* ds = grid_.DataSet();
    // Checks the live record count, not rows_: if the model still has 10 rows and the dataset now
    // has 7, rows 7 to 9 come back blank.
    if (!index.isValid() || !ds || !ds->Active() || index.row() >= ds->RecordCount())
        return QVariant();
    const int fi = FieldIndexOf(index.column());
    GridColumn& column = grid_.Columns(index.column());
    // Boolean fields are shown as a check box alone, so the display role gives no text for them
    // and the check state role answers only for them.
    const bool boolean = fi >= 0 && ds->Fields(fi).DataType() == db::ftBoolean;
    switch (role) {
    case Qt::DisplayRole:
        if (fi < 0 || boolean)
            return QVariant();
        return QString::fromStdString(ds->DisplayTextAt(index.row(), fi));
    case Qt::CheckStateRole:
        if (!boolean)
            return QVariant();
        return ds->CellAt(index.row(), fi).toBool() ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(column.Alignment() | Qt::AlignVCenter);
    case Qt::ToolTipRole: {
        if (!grid_.OnGetCellHint)
            return QVariant();
        QString text;
        // The copy keeps the running handler alive if it assigns a new OnGetCellHint. The text
        // starts empty, and leaving it so means no tooltip.
        auto hook = grid_.OnGetCellHint;
        hook(grid_, &column, text);
        return text.isEmpty() ? QVariant() : QVariant(text);
    }
    default:
        return QVariant();
    }
}

QVariant DatasetModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (section < 0 || section >= grid_.ColumnCount())
            return QVariant();
        const GridColumn& c = grid_.Columns(section);
        if (role == Qt::DisplayRole)
            return c.Title().Caption();
        if (role == Qt::TextAlignmentRole)
            return QVariant::fromValue(c.Title().Alignment() | Qt::AlignVCenter);
        return QVariant();
    }
    // The indicator column marks the current record.
    if (role == Qt::DisplayRole) {
        db::Dataset* ds = grid_.DataSet();
        // With RecNo 3 the mark appears at section 2; other rows get an empty string, which keeps
        // Qt from showing row numbers there.
        return (ds && ds->Active() && ds->RecNo() == section + 1) ? QStringLiteral("▶") : QString();
    }
    return QVariant();
}

Qt::ItemFlags DatasetModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    db::Dataset* ds = grid_.DataSet();
    const int fi = FieldIndexOf(index.column());
    // A cell can be changed only if the grid is writable, has dgEditing set, and its field exists
    // and is neither read-only nor calculated.
    if (ds && fi >= 0 && !grid_.ReadOnly() && (grid_.Options() & dgEditing) && !ds->Fields(fi).ReadOnly &&
        !ds->Fields(fi).Calculated()) {
        // Booleans are toggled through the check box, so they get no text editor.
        if (ds->Fields(fi).DataType() == db::ftBoolean)
            f |= Qt::ItemIsUserCheckable;
        else
            f |= Qt::ItemIsEditable;
    }
    return f;
}

bool DatasetModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    db::Dataset* ds = grid_.DataSet();
    const int fi = FieldIndexOf(index.column());
    if (!ds || fi < 0 || !(flags(index) & (Qt::ItemIsEditable | Qt::ItemIsUserCheckable)))
        return false;
    try {
        if (ds->RecNo() != index.row() + 1)
            ds->SetRecNo(index.row() + 1);
        ds->Edit();
        db::Field& field = ds->Fields(fi);
        if (role == Qt::CheckStateRole)
            field.SetAsBoolean(value.toInt() == Qt::Checked);
        else if (role == Qt::EditRole)
            field.SetAsString(value.toString().toStdString());
        else
            return false;
        ds->Post();
        return true;
    } catch (const std::exception& e) {
        ds->Cancel();
        ShowErrorBox(&grid_, QString(), QString::fromStdString(ErrorMessage(e)));
        return false;
    }
}

void DatasetModel::Reset()
{
    // The row count may change only between the begin and end calls, since views drop their
    // indexes and selection around them.
    beginResetModel();
    db::Dataset* ds = grid_.DataSet();
    rows_ = (ds && ds->Active()) ? ds->RecordCount() : 0;
    endResetModel();
}

void DatasetModel::RowChanged(int row)
{
    // Rows beyond the stored count are unknown to the views, and with no columns the last column
    // index would be -1.
    if (row < 0 || row >= rows_ || columnCount() == 0)
        return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    // The current-record mark lives in the vertical header, which dataChanged does not repaint.
    emit headerDataChanged(Qt::Vertical, row, row);
}

void DatasetModel::TitlesChanged()
{
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

} // namespace zantoro::widgets
