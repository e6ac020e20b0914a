/*
 * Shows a dataset as a table and keeps the two in step. Dataset notifications come in through Link
 * to DatasetEvent, which rebuilds default columns, lays them out again or refreshes a row; a move
 * of the current cell goes the other way, through currentChanged to the dataset's record number.
 * Two flags break the loops this would cause: building_ marks column changes the grid makes
 * itself, and syncing_ marks a cursor move in progress. customised_ records that the columns were
 * changed from outside, after which a new dataset layout no longer replaces them.
 */
#include "platform/widgets/DBGrid.h"

#include "platform/core/Exception.h"
#include "platform/db/Dataset.h"
#include "platform/widgets/DatasetModel.h"
#include "platform/widgets/GridDelegate.h"
#include "platform/widgets/GridHeader.h"
#include "platform/widgets/MessageBox.h"
#include "platform/widgets/WidestText.h"

#include <QEvent>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QToolTip>

#include <algorithm>

namespace zantoro::widgets {

// Passes the dataset's notifications on to the grid. It holds a plain reference, so it must not
// outlive the grid that owns it.
class DBGrid::Link : public db::DataLink {
public:
    explicit Link(DBGrid& grid) : grid_(grid) {}
    void DataSetEvent(db::DataEvent event, db::Field* field) override { grid_.DatasetEvent(event, field); }
    void RowChanged(int pos) override { grid_.DatasetRowChanged(pos); }

private:
    DBGrid& grid_;
};

DBGrid::DBGrid(QWidget* parent)
    : QTableView(parent), link_(std::make_unique<Link>(*this)), model_(new DatasetModel(*this)),
      delegate_(new GridDelegate(*this)), header_(new GridHeader(*this))
{
    setHorizontalHeader(header_);
    setModel(model_);
    setItemDelegate(delegate_);
    setSortingEnabled(false);
    setWordWrap(false);
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setDefaultAlignment(Qt::AlignCenter);
    verticalHeader()->setFixedWidth(16);
    // Without tracking, move events arrive only while a button is held, and OnMouseMove would miss
    // plain hovering.
    viewport()->setMouseTracking(true);
    viewport()->installEventFilter(this);
    header_->installEventFilter(this);
    header_->viewport()->installEventFilter(this);
    header_->viewport()->setMouseTracking(true);

    // The hook is copied before the call, here and for the other events, so a handler may replace
    // or clear its own hook while it runs.
    connect(header_, &QHeaderView::sectionClicked, this, [this](int section) {
        if (OnTitleClick && section >= 0 && section < ColumnCount()) {
            auto hook = OnTitleClick;
            hook(*this, Columns(section));
        }
    });
    // Hiding a section reports size 0; storing that would lose the width the column needs when it
    // is shown again. Resizes made by the grid itself come with building_ set and do not count as
    // customising.
    connect(header_, &QHeaderView::sectionResized, this, [this](int section, int, int newSize) {
        if (building_ || section < 0 || section >= ColumnCount() || newSize == 0)
            return;
        GridColumn& c = Columns(section);
        if (c.width_ != newSize) {
            c.width_ = newSize;
            customised_ = true;
        }
    });
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (OnCellClick && index.isValid() && index.column() < ColumnCount()) {
            auto hook = OnCellClick;
            hook(*this, Columns(index.column()));
        }
    });
    ApplyOptions();
}

// The body runs before any member is destroyed, so the link is detached while the model and
// columns still exist.
DBGrid::~DBGrid()
{
    link_->SetDataSource(nullptr);
}

db::DataSource* DBGrid::DataSource() const
{
    return link_->GetDataSource();
}

db::Dataset* DBGrid::DataSet() const
{
    return link_->DataSet();
}

void DBGrid::SetDataSource(db::DataSource* source)
{
    link_->SetDataSource(source);
    // Run by hand so that columns and rows match the new source at once, also when it is null.
    DatasetEvent(db::DataEvent::ActiveChange, nullptr);
}

GridColumn& DBGrid::Columns(int index) const
{
    // A negative index becomes a huge unsigned one, so at() throws for it as it does for one past
    // the end.
    return *columns_.at(static_cast<size_t>(index));
}

GridColumn* DBGrid::ColumnByFieldName(const std::string& name) const
{
    for (const auto& c : columns_) {
        if (c->FieldName() == name)
            return c.get();
    }
    return nullptr;
}

// The new column goes after those already there, default ones included. The returned reference
// survives later additions and moves, because each column is held by its own pointer, but not
// ClearColumns.
GridColumn& DBGrid::AddColumn(const std::string& fieldName)
{
    customised_ = true;
    columns_.push_back(std::make_unique<GridColumn>(*this, fieldName));
    if (db::Dataset* ds = DataSet()) {
        if (db::Field* f = ds->FindField(fieldName))
            columns_.back()->title_.caption_ = QString::fromStdString(f->DisplayLabel());
    }
    ApplyColumnLayout();
    return *columns_.back();
}

void DBGrid::ClearColumns()
{
    columns_.clear();
    // Must come before the rebuild, which does nothing while the grid counts as customised.
    customised_ = false;
    RebuildDefaultColumns();
    ApplyColumnLayout();
}

int DBGrid::IndexOfColumn(const GridColumn* column) const
{
    for (size_t i = 0; i < columns_.size(); ++i) {
        if (columns_[i].get() == column)
            return static_cast<int>(i);
    }
    return -1;
}

// index is the column's final position: moving A to 2 in A B C D leaves B C D after the erase and
// B C A D after the insert. The list itself is reordered, not the header's sections, so a section
// number stays an index into columns_.
void DBGrid::MoveColumn(GridColumn& column, int index)
{
    const int from = IndexOfColumn(&column);
    if (from < 0)
        return;
    index = std::clamp(index, 0, ColumnCount() - 1);
    customised_ = true;
    if (from == index)
        return;
    auto owned = std::move(columns_[static_cast<size_t>(from)]);
    columns_.erase(columns_.begin() + from);
    columns_.insert(columns_.begin() + index, std::move(owned));
    ApplyColumnLayout();
}

void DBGrid::ColumnChanged(GridColumn&, bool layout)
{
    if (building_)
        return;
    customised_ = true;
    // Only a layout change needs the model reset; for the rest, refreshed titles and a repaint are
    // enough.
    if (layout)
        ApplyColumnLayout();
    else {
        model_->TitlesChanged();
        viewport()->update();
    }
}

void DBGrid::ColumnWidthChanged(GridColumn& column)
{
    if (building_)
        return;
    customised_ = true;
    const int i = IndexOfColumn(&column);
    // A hidden column is left alone here; ApplyColumnLayout applies its width once it is visible.
    if (i >= 0 && column.Visible()) {
        building_ = true;
        header_->resizeSection(i, column.Width());
        building_ = false;
    }
}

// Makes one column per field, in field order; a field that is not visible still gets one, hidden.
// Customised columns are never replaced, and without a dataset the present ones stay.
void DBGrid::RebuildDefaultColumns()
{
    db::Dataset* ds = DataSet();
    if (customised_ || !ds)
        return;
    building_ = true;
    columns_.clear();
    const QFontMetrics fm(font());
    for (int i = 0; i < ds->FieldCount(); ++i) {
        db::Field& f = ds->Fields(i);
        auto c = std::make_unique<GridColumn>(*this, f.FieldName());
        c->title_.caption_ = QString::fromStdString(f.DisplayLabel());
        c->visible_ = f.Visible;
        // An unknown size counts as 10 characters, and the result is kept within 4 to 25. With an
        // average character of 7 pixels, size 50 gives 25 * 7 + 8 = 183 pixels, unless the caption
        // is wider.
        const int chars = std::clamp(f.Size() > 0 ? f.Size() : 10, 4, 25);
        c->width_ = std::max(fm.horizontalAdvance(c->title_.caption_), fm.averageCharWidth() * chars) + 8;
        if (f.DataType() == db::ftBoolean || db::IsIntegerType(f.DataType()) || db::IsFloatType(f.DataType()))
            c->alignment_ = f.DataType() == db::ftBoolean ? Qt::AlignHCenter : Qt::AlignRight;
        columns_.push_back(std::move(c));
    }
    building_ = false;
}

// Resets the model first, so that the header has a section for each column before it is hidden or
// sized. Hiding is set for shown columns too, since after a move an index may stand for a
// different column.
void DBGrid::ApplyColumnLayout()
{
    building_ = true;
    model_->Reset();
    for (int i = 0; i < ColumnCount(); ++i) {
        GridColumn& c = Columns(i);
        setColumnHidden(i, !c.Visible());
        if (c.Visible())
            header_->resizeSection(i, c.Width());
    }
    building_ = false;
    SyncCurrentFromDataset();
}

void DBGrid::DatasetEvent(db::DataEvent event, db::Field*)
{
    db::Dataset* ds = DataSet();
    switch (event) {
    case db::DataEvent::ActiveChange:
    case db::DataEvent::DataSetChange:
        // The layout version tells a changed set of fields from changed data, so default columns
        // and their widths outlive a mere data change.
        if (ds && ds->Active() && ds->LayoutVersion() != layoutVersion_) {
            layoutVersion_ = ds->LayoutVersion();
            RebuildDefaultColumns();
        } else if (!ds && !customised_) {
            columns_.clear();
            // Forgets the last layout, so that the next dataset gets its default columns built.
            layoutVersion_ = -1;
        }
        ApplyColumnLayout();
        break;
    case db::DataEvent::DataSetScroll:
        SyncCurrentFromDataset();
        break;
    case db::DataEvent::FieldChange:
    case db::DataEvent::RecordChange:
    case db::DataEvent::UpdateState:
        // Record numbers start at 1 and model rows at 0.
        if (ds && ds->Active())
            model_->RowChanged(ds->RecNo() - 1);
        break;
    case db::DataEvent::UpdateRecord:
        break;
    }
}

void DBGrid::DatasetRowChanged(int pos)
{
    db::Dataset* ds = DataSet();
    // A model that missed rows (they came while display updates were held
    // back) is brought up to date as a whole.
    if (!ds || !ds->Active() || ds->RecordCount() != model_->rowCount()) {
        DatasetEvent(db::DataEvent::DataSetChange, nullptr);
        return;
    }
    model_->RowChanged(pos);
}

// Moves the current cell to the dataset's record, keeping the column where possible. Setting the
// index calls currentChanged, which syncing_ stops from writing the position back to the dataset.
// With no record to stand on, there is no current cell.
void DBGrid::SyncCurrentFromDataset()
{
    db::Dataset* ds = DataSet();
    if (syncing_)
        return;
    syncing_ = true;
    const int old = currentIndex().row();
    if (ds && ds->Active() && ds->RecNo() > 0 && ds->RecNo() <= model_->rowCount()) {
        int col = currentIndex().isValid() ? currentIndex().column() : -1;
        // Falls back to the first visible column; if all are hidden, col ends at ColumnCount() and
        // the cell is left as it is.
        if (col < 0 || col >= ColumnCount() || isColumnHidden(col)) {
            col = 0;
            while (col < ColumnCount() && isColumnHidden(col))
                ++col;
        }
        if (col < ColumnCount()) {
            const QModelIndex idx = model_->index(ds->RecNo() - 1, col);
            selectionModel()->setCurrentIndex(idx, (options_ & dgRowSelect)
                                                       ? QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows
                                                       : QItemSelectionModel::ClearAndSelect);
            scrollTo(idx);
        }
    } else {
        selectionModel()->clearCurrentIndex();
    }
    // Repaints the row header at the old and the new row, as the indicator there follows the
    // current record.
    if (old >= 0)
        verticalHeader()->headerDataChanged(Qt::Vertical, old, old);
    const int now = currentIndex().row();
    if (now >= 0)
        verticalHeader()->headerDataChanged(Qt::Vertical, now, now);
    syncing_ = false;
}

void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    viewport()->update();
    if (syncing_ || !current.isValid())
        return;
    db::Dataset* ds = DataSet();
    // The dataset is already on this record when only the column changed.
    if (!ds || !ds->Active() || current.row() + 1 == ds->RecNo())
        return;
    // Scroll notifications sent during the move are ignored; the single sync at the end covers
    // them.
    syncing_ = true;
    try {
        ds->SetRecNo(current.row() + 1);
    } catch (const std::exception& e) {
        // A pending edit that cannot be posted keeps the cursor where it was.
        syncing_ = false;
        ShowErrorBox(this, QString(), QString::fromStdString(ErrorMessage(e)));
    }
    syncing_ = false;
    // After a refused move the dataset is still on its old record, so this also takes the current
    // cell back there.
    SyncCurrentFromDataset();
}

void DBGrid::SetOptions(GridOptions options)
{
    options_ = options;
    ApplyOptions();
}

void DBGrid::SetReadOnly(bool readOnly)
{
    readOnly_ = readOnly;
    ApplyOptions();
}

void DBGrid::ApplyOptions()
{
    header_->setVisible(options_ & dgTitles);
    verticalHeader()->setVisible(options_ & dgIndicator);
    // The table view has one switch for both directions, so either option turns on all the lines.
    setShowGrid((options_ & dgColLines) || (options_ & dgRowLines));
    setSelectionBehavior((options_ & dgRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setSelectionMode(QAbstractItemView::SingleSelection);
    header_->setSectionResizeMode((options_ & dgColumnResize) ? QHeaderView::Interactive : QHeaderView::Fixed);
    if (readOnly_ || !(options_ & dgEditing))
        setEditTriggers(QAbstractItemView::NoEditTriggers);
    else
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                        QAbstractItemView::AnyKeyPressed);
    viewport()->update();
}

GridColumn* DBGrid::SelectedColumn() const
{
    const int i = SelectedIndex();
    return i >= 0 ? columns_[static_cast<size_t>(i)].get() : nullptr;
}

int DBGrid::SelectedIndex() const
{
    const int c = currentIndex().column();
    return (c >= 0 && c < ColumnCount()) ? c : -1;
}

void DBGrid::SetSelectedIndex(int index)
{
    if (index < 0 || index >= ColumnCount())
        return;
    // With no current cell the row is -1 and the first row is used; an empty model has none, and
    // nothing happens.
    const int row = std::max(0, currentIndex().row());
    if (row < model_->rowCount())
        setCurrentIndex(model_->index(row, index));
}

int DBGrid::DefaultRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void DBGrid::SetDefaultRowHeight(int height)
{
    verticalHeader()->setDefaultSectionSize(std::max(1, height));
}

int DBGrid::TitleRowHeight() const
{
    // A child of a grid not yet shown is never visible, so the header's height is still given
    // then; 0 means the header is hidden in a visible grid.
    return header_->isVisible() || !isVisible() ? header_->height() : 0;
}

void DBGrid::SetTitleRowHeight(int height)
{
    header_->SetTitleHeight(height);
}

int DBGrid::FixedCols() const
{
    return (options_ & dgIndicator) ? 1 : 0;
}

// Counts the indicator column as part of the client area, which the viewport leaves out.
int DBGrid::ClientWidth() const
{
    int w = viewport()->width();
    if (options_ & dgIndicator)
        w += verticalHeader()->width();
    return w;
}

QRect DBGrid::TitleRect(int column) const
{
    if (column < 0 || column >= ColumnCount() || isColumnHidden(column))
        return {};
    const int x = header_->sectionViewportPosition(column);
    // Header positions are relative to its viewport; mapping them gives grid coordinates, the ones
    // ColumnAt and RowAt take.
    const QPoint origin = header_->viewport()->mapTo(this, QPoint(x, 0));
    return QRect(origin, QSize(header_->sectionSize(column), header_->height()));
}

int DBGrid::ColumnAt(int x) const
{
    const QPoint p = header_->viewport()->mapFrom(this, QPoint(x, 0));
    return header_->logicalIndexAt(p.x());
}

int DBGrid::RowAt(int y) const
{
    const QPoint p = viewport()->mapFrom(this, QPoint(0, y));
    // Above the cells, in the title; with the grid scrolled, such a position could match a row
    // scrolled out of view.
    if (p.y() < 0)
        return -1;
    return rowAt(p.y());
}

void DBGrid::AutoAdjustColumns()
{
    db::Dataset* ds = DataSet();
    const QFontMetrics fm(font());
    const QFontMetrics tfm(header_->font());
    // Only the first 1000 records are measured, so a longer text further down may not fit.
    const int rows = (ds && ds->Active()) ? std::min(ds->RecordCount(), 1000) : 0;
    // Keeps the new widths from counting as customising, so a later layout change still rebuilds
    // default columns.
    building_ = true;
    for (int i = 0; i < ColumnCount(); ++i) {
        GridColumn& c = Columns(i);
        const int title = tfm.horizontalAdvance(c.Title().Caption());
        QStringList texts;
        if (db::Field* f = c.Field()) {
            texts.reserve(rows);
            for (int r = 0; r < rows; ++r)
                texts.push_back(QString::fromStdString(ds->DisplayTextAt(r, f->Index())));
        }
        const int w = WidestAdvance(fm, texts, title) + 12;
        c.width_ = w;
        if (c.Visible())
            header_->resizeSection(i, w);
    }
    building_ = false;
}

void DBGrid::DefaultDrawColumnTitle(QPainter& painter, const QRect& rect, int column)
{
    // rect is already in the painter's coordinates (a title-drawing handler
    // gets a painter set up for grid coordinates), so it is drawn as given.
    header_->DrawDefaultSection(painter, rect, column);
}

// QRect::right() is the last pixel inside, hence the + 1: in a cell 100 wide at x 0 the button
// covers 82 to 99. A cell narrower than 18 is all button.
QRect DBGrid::EditButtonRect(const QRect& cell) const
{
    const int w = std::min(18, cell.width());
    return QRect(cell.right() - w + 1, cell.top(), w, cell.height());
}

void DBGrid::keyPressEvent(QKeyEvent* event)
{
    int key = event->key();
    if (OnKeyDown) {
        auto hook = OnKeyDown;
        hook(*this, key, event->modifiers());
    }
    // A key of 0 after the hook means it was handled, and the table never sees it. Any other new
    // value has no effect, as the table gets the original event.
    if (key == 0) {
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

bool DBGrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip && OnGetCellHint) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex idx = indexAt(help->pos());
        const QString text = idx.isValid() ? model_->data(idx, Qt::ToolTipRole).toString() : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QTableView::viewportEvent(event);
}

bool DBGrid::eventFilter(QObject* watched, QEvent* event)
{
    auto* w = qobject_cast<QWidget*>(watched);
    if (w && (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress ||
              event->type() == QEvent::MouseButtonDblClick)) {
        auto* me = static_cast<QMouseEvent*>(event);
        // Hooks get grid coordinates whichever widget was hit; the hit tests below use the
        // viewport's own position, as indexAt and visualRect need.
        const QPoint p = w->mapTo(this, me->position().toPoint());
        if (event->type() == QEvent::MouseMove && OnMouseMove) {
            auto hook = OnMouseMove;
            hook(*this, me->modifiers(), p.x(), p.y());
        } else if (event->type() == QEvent::MouseButtonPress) {
            if (OnMouseDown) {
                auto hook = OnMouseDown;
                hook(*this, me->button(), me->modifiers(), p.x(), p.y());
            }
            if (watched == viewport() && me->button() == Qt::LeftButton) {
                const QModelIndex idx = indexAt(me->position().toPoint());
                // The cell must already be current, so the first click on it only selects and the
                // next one can press the button.
                if (idx.isValid() && idx == currentIndex() && idx.column() < ColumnCount() &&
                    Columns(idx.column()).ButtonStyle() == ColumnButtonStyle::Ellipsis && !readOnly_ &&
                    EditButtonRect(visualRect(idx)).contains(me->position().toPoint())) {
                    if (OnEditButtonClick) {
                        auto hook = OnEditButtonClick;
                        hook(*this);
                    }
                    // Swallows the press even without a hook, so the table does not act on it as
                    // well.
                    return true;
                }
            }
        } else if (event->type() == QEvent::MouseButtonDblClick && watched == viewport() && OnDblClick) {
            auto hook = OnDblClick;
            hook(*this);
        }
    }
    return QTableView::eventFilter(watched, event);
}

} // namespace zantoro::widgets
