#pragma once

#include <QAbstractTableModel>

namespace zantoro::widgets {

class DBGrid;

// Mirrors the visible rows of the grid's dataset, in its own order, one
// model column per grid column. It changes shape only on Reset: while the
// dataset holds back its events (display updates suspended) the model keeps
// the old row count, and reads past the dataset's current rows give nothing.
class DatasetModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit DatasetModel(DBGrid& grid);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;

    void Reset();
    void RowChanged(int row);
    void TitlesChanged();
    // Field index of a model column, -1 when its field is missing.
    int FieldIndexOf(int column) const;

private:
    DBGrid& grid_;
    int rows_ = 0;
};

} // namespace zantoro::widgets
