#pragma once

#include "platform/db/DataSource.h"
#include "platform/widgets/GridColumn.h"

#include <QTableView>

#include <functional>
#include <memory>
#include <vector>

class QPainter;

namespace zantoro::widgets {

class DatasetModel;
class GridDelegate;
class GridHeader;

enum GridOption : unsigned {
    dgEditing = 1u << 0,
    dgTitles = 1u << 1,
    dgIndicator = 1u << 2,
    dgColumnResize = 1u << 3,
    dgColLines = 1u << 4,
    dgRowLines = 1u << 5,
    dgRowSelect = 1u << 6,
    dgAlwaysShowSelection = 1u << 7,
    dgAlwaysShowEditor = 1u << 8,
    dgHeaderHotTracking = 1u << 9,
};
using GridOptions = unsigned;

enum GridDrawStateFlag : unsigned { gdSelected = 1u << 0, gdFocused = 1u << 1, gdFixed = 1u << 2 };
using GridDrawState = unsigned;

// A data-aware grid: a table view over the visible rows of its data
// source's dataset, in the dataset's own order. The dataset's cursor is the
// grid's current row and the other way round.
//
// Events are replaceable slots (read one to save or chain it, assign to
// replace it); by-reference arguments let a handler change the outcome:
// OnKeyDown may set key to 0 to swallow it. Coordinates are in the grid's
// own widget coordinates, titles included (the title row starts at y 0 when
// titles are shown).
// The drawing events run after the default drawing of the cell or title,
// unless DefaultDrawing is off; then they alone paint.
class DBGrid : public QTableView {
    Q_OBJECT
public:
    using NotifyEvent = std::function<void(DBGrid&)>;
    using DrawEvent =
        std::function<void(DBGrid&, QPainter&, const QRect& rect, int dataCol, GridColumn* column, GridDrawState)>;
    using MouseEvent = std::function<void(DBGrid&, Qt::MouseButton button, Qt::KeyboardModifiers shift, int x, int y)>;
    using MouseMoveEvent = std::function<void(DBGrid&, Qt::KeyboardModifiers shift, int x, int y)>;
    using KeyEvent = std::function<void(DBGrid&, int& key, Qt::KeyboardModifiers shift)>;
    using ColumnEvent = std::function<void(DBGrid&, GridColumn& column)>;
    using CellHintEvent = std::function<void(DBGrid&, GridColumn* column, QString& text)>;

    DrawEvent OnDrawColumnTitle;
    DrawEvent OnDrawColumnCell;
    MouseMoveEvent OnMouseMove;
    MouseEvent OnMouseDown;
    KeyEvent OnKeyDown;
    ColumnEvent OnTitleClick;
    CellHintEvent OnGetCellHint;
    NotifyEvent OnEditButtonClick;
    NotifyEvent OnDblClick;
    ColumnEvent OnCellClick;
    bool DefaultDrawing = true;

    explicit DBGrid(QWidget* parent = nullptr);
    ~DBGrid() override;

    db::DataSource* DataSource() const;
    void SetDataSource(db::DataSource* source);
    db::Dataset* DataSet() const;

    // Columns in display order.
    int ColumnCount() const { return static_cast<int>(columns_.size()); }
    GridColumn& Columns(int index) const;
    GridColumn* ColumnByFieldName(const std::string& name) const;
    GridColumn& AddColumn(const std::string& fieldName);
    void ClearColumns();
    // True once the program added or changed columns; default columns follow
    // the dataset's fields, customised ones stay.
    bool ColumnsCustomised() const { return customised_; }

    GridOptions Options() const { return options_; }
    void SetOptions(GridOptions options);
    bool ReadOnly() const { return readOnly_; }
    void SetReadOnly(bool readOnly);

    // Selected column (the current cell's), or null; -1 when none.
    GridColumn* SelectedColumn() const;
    int SelectedIndex() const;
    void SetSelectedIndex(int index);

    int DefaultRowHeight() const;
    void SetDefaultRowHeight(int height);
    int TitleRowHeight() const;
    void SetTitleRowHeight(int height);
    // Number of fixed columns at the left: 1 with the indicator, else 0.
    int FixedCols() const;
    // Width available to the columns (without the vertical scroll bar).
    int ClientWidth() const;
    // Title rectangle of a column in grid coordinates (empty for a hidden one).
    QRect TitleRect(int column) const;
    // Grid column under a point in grid coordinates, -1 when none; row -1 is
    // the title row.
    int ColumnAt(int x) const;
    int RowAt(int y) const;
    // Widens each column to its title and the texts of (at most the first
    // 1000) rows.
    void AutoAdjustColumns();

    // The default title of a column, for handlers that paint after clearing
    // a title: drawn with the header's style into painter at rect, which is
    // in the painter's coordinates (grid coordinates inside a title-drawing
    // handler).
    void DefaultDrawColumnTitle(QPainter& painter, const QRect& rect, int column);

    // For GridColumn.
    void ColumnChanged(GridColumn& column, bool layout);
    void ColumnWidthChanged(GridColumn& column);
    int IndexOfColumn(const GridColumn* column) const;
    void MoveColumn(GridColumn& column, int index);

    DatasetModel& Model() const { return *model_; }
    GridHeader& Header() const { return *header_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool viewportEvent(QEvent* event) override;

private:
    friend class DatasetModel;
    friend class GridDelegate;
    class Link;

    void DatasetEvent(db::DataEvent event, db::Field* field);
    void DatasetRowChanged(int pos);
    void RebuildDefaultColumns();
    void ApplyColumnLayout();
    void ApplyOptions();
    void SyncCurrentFromDataset();
    QRect EditButtonRect(const QRect& cell) const;

    std::unique_ptr<Link> link_;
    DatasetModel* model_;    // owned by this widget (Qt parent)
    GridDelegate* delegate_; // owned by this widget (Qt parent)
    GridHeader* header_;     // owned by this widget (Qt parent)
    std::vector<std::unique_ptr<GridColumn>> columns_;
    bool customised_ = false;
    bool building_ = false;
    int layoutVersion_ = -1;
    GridOptions options_ = dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines;
    bool readOnly_ = false;
    bool syncing_ = false;
};

} // namespace zantoro::widgets
