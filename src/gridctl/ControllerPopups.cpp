/*
 * Builds the controller's popups and carries their results back to the grid or the dataset.
 * CreatePopupForm makes one form for three modes: it places it, adds the common frame, lends it
 * the column's value list and then fills it as column chooser, value filter or cell editor.
 * GridEditingKeys turns a key press into a call of GridEditButtonClick, which runs the cell editor
 * and writes, or on cancel restores, the field value. The typed character travels in
 * pendingEditText_ to the popup's search box. Memo text is the exception to writing on acceptance,
 * because it reaches the field while the user types.
 */
#include "gridctl/CheckIndicatorDelegate.h"
#include "gridctl/ColumnProperty.h"
#include "gridctl/ControllerCaptions.h"
#include "gridctl/DBGridController.h"
#include "gridctl/FormLookup.h"
#include "gridctl/SearchEditors.h"
#include "gridctl/TDBGrid.h"
#include "platform/core/Exception.h"
#include "platform/db/DataSource.h"
#include "platform/db/Dataset.h"
#include "platform/widgets/MessageBox.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <functional>

namespace zantoro {
namespace {

// Routes one widget's key presses to a key handler of its popup. The popup is
// held by a guarded pointer, so a filter that outlives it does nothing.
class PopupKeyFilter : public QObject {
public:
    using Handler = bool (TdxFormLookup::*)(const QKeyEvent&);
    // The watched widget becomes the parent and deletes the filter, so callers create it with new
    // and keep no pointer.
    PopupKeyFilter(QWidget& watched, TdxFormLookup& popup, Handler handler)
        : QObject(&watched), popup_(&popup), handler_(handler)
    {
        watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // A handler that returns true swallows the key, so the watched widget never sees it; false
        // lets the widget handle it as usual.
        if (event->type() == QEvent::KeyPress && popup_ && (popup_.data()->*handler_)(*static_cast<QKeyEvent*>(event)))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    QPointer<TdxFormLookup> popup_;
    Handler handler_;
};

// Without the auto-fill flag a child widget would not paint the Window colour set here.
QWidget* MakePanel(QWidget* parent, const QColor& color)
{
    auto* w = new QWidget(parent);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    return w;
}

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

// The cast is unchecked and holds for topPanel_ and clientPanel_, which BuildPopupFrame gives a
// QVBoxLayout. The bottom panel has a QHBoxLayout and must not be passed.
QVBoxLayout* ColumnLayout(QWidget& panel)
{
    return static_cast<QVBoxLayout*>(panel.layout());
}

// A name that matches no field gives an invalid QVariant rather than an error.
QVariant FieldsValue(db::Dataset& ds, const std::string& names)
{
    db::Field* f = ds.FindField(names);
    return f ? f->Value() : QVariant();
}

// A dataset in Insert state is left there, so writing to a new record does not call Edit on it.
void EnsureEditing(db::Dataset& ds)
{
    if (ds.State() != db::DatasetState::Edit && ds.State() != db::DatasetState::Insert)
        ds.Edit();
}

} // namespace

// The order of the steps matters. PlacePopup sets the palette from which BuildPopupFrame takes its
// panel colour, LendValueList needs the finished client panel as parent, and BuildValueFilter
// needs the lent list. Returns null if the controller is inactive or lacks its grid or container,
// so callers must test the result.
std::unique_ptr<TdxFormLookup> TdxCustomDBGridController::CreatePopupForm(widgets::GridColumn* column, int mode)
{
    if (!active_ || !grid_ || !container_)
        return nullptr;
    auto popup = std::make_unique<TdxFormLookup>(*this, mode);
    TdxFormLookup& f = *popup;
    f.FieldName = column ? column->FieldName() : std::string();
    f.Property = column ? FindProperty(column->FieldName()) : nullptr;
    PlacePopup(f, mode);
    BuildPopupFrame(f);
    LendValueList(f, mode);
    switch (mode) {
    case TdxFormLookup::ChooserMode:
        BuildColumnChooser(f);
        break;
    case TdxFormLookup::ValueFilterMode:
        BuildValueFilter(f);
        break;
    default:
        BuildCellEditor(f, column);
        break;
    }
    return popup;
}

void TdxCustomDBGridController::PlacePopup(TdxFormLookup& f, int mode)
{
    // The anchor is the focused cell (editor), the column's title (value
    // filter) or the grid's top-left corner (chooser), one pixel higher.
    TDBGrid& grid = *grid_;
    QRect anchor = mode == TdxFormLookup::EditorMode
                       ? focusRect_
                       : (mode == TdxFormLookup::ValueFilterMode ? popupAnchorRect_ : QRect(0, 0, 10, 10));
    // Moves the rectangle from grid to container coordinates, in which AnchorRect is kept as well.
    // With the grid at (10, 40), a 120 by 20 cell at (100, 60) becomes (110, 99), and its editor
    // opens 20 pixels lower at (110, 119) in the container, mapped to the screen.
    anchor.translate(grid.x(), grid.y() - 1);
    const QPoint screen = container_->mapToGlobal(anchor.topLeft());
    f.AnchorRect = anchor;
    f.setFont(grid.font());
    QPalette pal = f.palette();
    pal.setColor(QPalette::Window, grid.palette().color(QPalette::Base));
    f.setPalette(pal);
    f.setAutoFillBackground(true);
    // These are starting sizes. The chooser's 10 pixel anchor gives 200 by 350, and a cell editor
    // is at least 250 wide, so a 120 pixel cell gets 250 and a 300 pixel cell gets 300. The
    // calendar and lookup editors set their own size later.
    int width = anchor.width() < 201 ? 200 : anchor.width();
    int height = 350;
    QPoint pos = screen;
    if (mode == TdxFormLookup::ValueFilterMode) {
        pos = QPoint(screen.x(), screen.y() + anchor.height());
        height = 355;
        width = 250;
    } else if (mode == TdxFormLookup::EditorMode) {
        pos = QPoint(screen.x(), screen.y() + anchor.height());
        width = anchor.width() < 251 ? 250 : anchor.width();
    }
    f.move(pos);
    f.resize(width, height);
}

void TdxCustomDBGridController::BuildPopupFrame(TdxFormLookup& f)
{
    const QColor color = f.palette().color(QPalette::Window);
    auto* layout = new QVBoxLayout(&f);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    f.topPanel_ = MakePanel(&f, color);
    f.topPanel_->setFixedHeight(30);
    f.clientPanel_ = MakePanel(&f, color);
    f.bottomPanel_ = MakePanel(&f, color);
    f.bottomPanel_->setFixedHeight(30);
    layout->addWidget(f.topPanel_);
    layout->addWidget(f.clientPanel_, 1);
    layout->addWidget(f.bottomPanel_);
    auto* top = new QVBoxLayout(f.topPanel_);
    top->setContentsMargins(ControlSpacing, ControlSpacing, ControlSpacing, ControlSpacing);
    top->setSpacing(ControlSpacing);
    auto* client = new QVBoxLayout(f.clientPanel_);
    client->setContentsMargins(3, 3, 3, 3);
    client->setSpacing(3);
    auto* bottom = new QHBoxLayout(f.bottomPanel_);
    bottom->setContentsMargins(3, 3, 3, 3);
    // The stretch comes first and takes the spare width, which pushes both buttons to the far end.
    bottom->addStretch(1);
    f.ok_ = new QPushButton(Localize(&f, QString::fromUtf8(captions::msg_btnok)), f.bottomPanel_);
    f.cancel_ = new QPushButton(Localize(&f, QString::fromUtf8(captions::msg_btncancel)), f.bottomPanel_);
    if (HasOption(options_, coShowDialogButtonGlyph)) {
        f.ok_->setIcon(f.style()->standardIcon(QStyle::SP_DialogOkButton));
        f.cancel_->setIcon(f.style()->standardIcon(QStyle::SP_DialogCancelButton));
    }
    bottom->addWidget(f.ok_);
    bottom->addWidget(f.cancel_);
    // Accept and reject set the dialog result; callers write nothing back unless Execute returns
    // Accepted, apart from the undo in GridEditButtonClick.
    QObject::connect(f.ok_, &QPushButton::clicked, &f, &QDialog::accept);
    QObject::connect(f.cancel_, &QPushButton::clicked, &f, &QDialog::reject);
}

TdxSearchEditor* TdxCustomDBGridController::MakePopupSearchBox(QWidget* parent)
{
    auto* box = new TdxSearchEditor(parent);
    box->SetClearGlyph(Glyph(TdxGlyph::CancelFilter));
    // Holds the character that opened the editor, if there was one. Setting it before any caller
    // connects to textChanged means it triggers no refiltering through that signal.
    box->setText(pendingEditText_);
    box->setPlaceholderText(Localize(box, QString::fromUtf8(captions::msg_search)));
    box->setFrame(false);
    return box;
}

void TdxCustomDBGridController::LendValueList(TdxFormLookup& f, int mode)
{
    // The column property keeps the list; the popup hands it back when it
    // goes (TdxFormLookup::ReturnValueList).
    if (!f.Property)
        return;
    TdxValueList* list = f.Property->ValueList();
    f.valueList_ = list;
    // While lent, the list is a child of the client panel and would be deleted with it, so it has
    // to be handed back before the panel goes.
    list->setParent(f.clientPanel_);
    list->setFrameShape(QFrame::NoFrame);
    // setParent hides a widget, so visibility is set again here. In the other two modes the list
    // is lent too but stays hidden.
    list->setVisible(mode == TdxFormLookup::ValueFilterMode);
}

void TdxCustomDBGridController::BuildColumnChooser(TdxFormLookup& f)
{
    f.topPanel_->hide();
    f.searchBox_ = MakePopupSearchBox(f.clientPanel_);
    f.columnList_ = new QListWidget(f.clientPanel_);
    f.columnList_->setFrameShape(QFrame::NoFrame);
    f.columnList_->setItemDelegate(new TdxCheckIndicatorDelegate(f.columnList_)); // owned by the list
    ColumnLayout(*f.clientPanel_)->addWidget(f.searchBox_);
    ColumnLayout(*f.clientPanel_)->addWidget(f.columnList_, 1);
    // Hidden columns get an item too, unchecked, so that item i stands for column i when
    // ShowColumnChooser reads the marks back.
    for (int i = 0; i < grid_->ColumnCount(); ++i) {
        widgets::GridColumn& c = grid_->Columns(i);
        auto* item = new QListWidgetItem(c.Title().Caption(), f.columnList_); // owned by the list
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(c.Visible() ? Qt::Checked : Qt::Unchecked);
    }
    f.searchBox_->SetFilteredListBox(f.columnList_);
}

void TdxCustomDBGridController::BuildValueFilter(TdxFormLookup& f)
{
    f.topPanel_->setFixedHeight(2 * ControlSpacing + 92);
    f.sortAsc_ = AddValueFilterButton(f, captions::msg_sortingasc, TdxGlyph::SortingAsc,
                                      &TdxCustomDBGridController::SortAscendingClick);
    f.sortDesc_ = AddValueFilterButton(f, captions::msg_sortingdesc, TdxGlyph::SortingDesc,
                                       &TdxCustomDBGridController::SortDescendingClick);
    f.clearSel_ = AddValueFilterButton(f, captions::msg_clearselection, TdxGlyph::CancelFilter,
                                       &TdxCustomDBGridController::ClearSelectionClick);
    f.selectAll_ = AddValueFilterButton(f, captions::msg_selectall, TdxGlyph::SelectAll,
                                        &TdxCustomDBGridController::SelectAllClick);
    f.searchBox_ = MakePopupSearchBox(f.clientPanel_);
    ColumnLayout(*f.clientPanel_)->addWidget(f.searchBox_);
    // A column without a property has no list to lend; the popup then shows the buttons and the
    // search box alone.
    if (f.valueList_) {
        ColumnLayout(*f.clientPanel_)->addWidget(f.valueList_, 1);
        f.searchBox_->SetFilteredValueList(f.valueList_);
    }
}

// Buttons appear from top to bottom in the order of the calls. The handler is a controller method
// that receives the popup, so it can reach the list or column it was opened for.
QToolButton* TdxCustomDBGridController::AddValueFilterButton(TdxFormLookup& f, const char* caption, TdxGlyph glyph,
                                                             void (TdxCustomDBGridController::*handler)(TdxFormLookup&))
{
    auto* b = new QToolButton(f.topPanel_);
    const QString text = Localize(b, QString::fromUtf8(caption));
    b->setText(text);
    b->setToolTip(text);
    b->setIcon(QIcon(Glyph(glyph)));
    b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    b->setAutoRaise(true);
    b->setFixedHeight(25);
    b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    ColumnLayout(*f.topPanel_)->addWidget(b);
    // The popup is the connection's context: the slot cannot run once it
    // is gone.
    QObject::connect(b, &QToolButton::clicked, &f, [this, &f, handler] { (this->*handler)(f); });
    return b;
}

void TdxCustomDBGridController::BuildCellEditor(TdxFormLookup& f, widgets::GridColumn* column)
{
    db::Dataset* ds = DataSet();
    db::Field* field = (ds && column) ? ds->FindField(column->FieldName()) : nullptr;
    if (!field)
        return;
    // Kept so that cancelling can put the value back after the memo has written to the field.
    f.OldValue = field->Value();
    if (db::IsDateTimeType(field->DataType()))
        BuildCalendarEditor(f, *field);
    else if (db::IsMemoType(field->DataType()))
        BuildMemoEditor(f, *field);
    else
        BuildLookupEditor(f, *field);
}

void TdxCustomDBGridController::BuildCalendarEditor(TdxFormLookup& f, db::Field& field)
{
    f.topPanel_->hide();
    f.calendar_ = new QCalendarWidget(f.clientPanel_);
    f.calendar_->setFocusPolicy(Qt::StrongFocus);
    ColumnLayout(*f.clientPanel_)->addWidget(f.calendar_, 1);
    // An empty field opens on today's date. Only the date is edited here; GridEditButtonClick adds
    // the time of day.
    const QDateTime value = field.IsNull() ? QDateTime::currentDateTime() : field.Value().toDateTime();
    f.calendar_->setSelectedDate(value.date());
    const QSize hint = f.calendar_->sizeHint();
    // The additions cover the margins of the form and the client panel. A calendar hint of 250 by
    // 180 with a 30 pixel bottom panel gives a popup of 262 by 216.
    f.resize(hint.width() + 12, hint.height() + 6 + f.bottomPanel_->height());
}

void TdxCustomDBGridController::BuildMemoEditor(TdxFormLookup& f, db::Field& field)
{
    f.topPanel_->hide();
    f.memo_ = new QPlainTextEdit(f.clientPanel_);
    f.memo_->setFrameShape(QFrame::NoFrame);
    f.memo_->setPlainText(QString::fromStdString(field.AsString()));
    ColumnLayout(*f.clientPanel_)->addWidget(f.memo_, 1);
    // Bound to the field: typing puts the dataset in edit mode and writes
    // the text through. The field outlives the popup, which owns the memo.
    db::Field* bound = &field;
    QPlainTextEdit* memo = f.memo_;
    // Connected after setPlainText, so loading the text does not count as typing and opening the
    // popup leaves the dataset's state alone.
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [bound, memo] {
        EnsureEditing(bound->DataSet());
        bound->SetAsString(memo->toPlainText().toStdString());
    });
    new PopupKeyFilter(*memo, f, &TdxFormLookup::MemoKeyDown); // owned by the memo
}

void TdxCustomDBGridController::BuildLookupEditor(TdxFormLookup& f, db::Field& field)
{
    f.resize(350, 350);
    const TdxLookupDef* def = LookupField(field.FieldName());
    db::Dataset* lookup = def ? def->LookupDataSet : nullptr;
    if (OnPrepareLookupDataset) {
        // The hook runs even when the field has no lookup definition, so def is tested again below
        // although lookup is set by then. If lookup is still null after the hook, the popup keeps
        // its empty panels.
        auto hook = OnPrepareLookupDataset;
        hook(*this, lookup, field);
    }
    f.LookupDataSet = lookup;
    if (!lookup)
        return;
    lookup->Open();
    f.searchBox_ = MakePopupSearchBox(f.topPanel_);
    ColumnLayout(*f.topPanel_)->addWidget(f.searchBox_);
    TdxFormLookup* popup = &f; // the filter that holds it is owned by the popup
    f.lookupFilter_ = std::make_unique<TdxLookupFilter>(
        *lookup, [popup](db::Dataset& d, bool& accept) { popup->LookupFilterRecord(d, accept); });
    // Starts the lookup on the row whose key matches the current record, so the present choice is
    // the one selected.
    if (def && !def->LookupKeyFields.empty())
        lookup->Locate(def->LookupKeyFields, {FieldsValue(*DataSet(), def->KeyFields)},
                       db::loCaseInsensitive | db::loPartialKey);
    f.lookupSource_ = std::make_unique<db::DataSource>(lookup);
    f.lookupGrid_ = new TDBGrid(f.clientPanel_);
    TDBGrid& lg = *f.lookupGrid_;
    lg.SetDefaultRowHeight(16);
    lg.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    lg.SetOptions(widgets::dgRowSelect | widgets::dgAlwaysShowSelection);
    lg.SetReadOnly(true);
    lg.SetDataSource(f.lookupSource_.get());
    lg.AutoAdjustColumns();
    ColumnLayout(*f.clientPanel_)->addWidget(&lg, 1);
    // The slot uses lookupFilter_, so the connection is made only after the filter exists.
    QObject::connect(f.searchBox_, &QLineEdit::textChanged, &f, [&f] { f.lookupFilter_->Refilter(); });
    new PopupKeyFilter(*f.searchBox_, f, &TdxFormLookup::LookupSearchKeyDown); // owned by the box
    // The grid's handlers are plain functions without a connection context; the guarded pointer
    // makes them do nothing once the popup is gone.
    const QPointer<TdxFormLookup> guarded(&f);
    lg.OnKeyDown = [guarded](widgets::DBGrid&, int& key, Qt::KeyboardModifiers shift) {
        if (guarded)
            guarded->LookupGridKeyDown(key, shift);
    };
    // A double click presses OK, so it ends the popup by the same path as the button.
    lg.OnDblClick = [guarded](widgets::DBGrid&) {
        if (guarded)
            guarded->OkButton()->click();
    };
}

// The handler kept in shadow_ runs first, even while the controller is inactive. An accepted
// calendar or lookup is written here. An accepted memo needs no step, since its text is already in
// the field. Exceptions from the popup or the writes end in an error box instead of leaving the
// event handler.
void TdxCustomDBGridController::GridEditButtonClick(widgets::DBGrid& grid)
{
    if (shadow_.OnEditButtonClick)
        shadow_.OnEditButtonClick(grid);
    if (!active_)
        return;
    widgets::GridColumn* column = grid.SelectedColumn();
    db::Dataset* ds = DataSet();
    if (!column || !ds)
        return;
    std::unique_ptr<TdxFormLookup> popup = CreatePopupForm(column, TdxFormLookup::EditorMode);
    if (!popup)
        return;
    db::Dataset* lookup = popup->LookupDataSet;
    try {
        db::Field* field = ds->FindField(column->FieldName());
        if (popup->Execute() == QDialog::Accepted) {
            if (QCalendarWidget* cal = popup->Calendar(); cal && field) {
                const QDateTime old = field->Value().toDateTime();
                // The calendar yields only a date, so the old time of day is kept: a field at
                // 14:30 on the 5th with the 9th chosen becomes 14:30 on the 9th. A null field gets
                // midnight.
                const QTime time = field->IsNull() ? QTime(0, 0) : old.time();
                const QDateTime chosen(cal->selectedDate(), time);
                // Confirming an unchanged date does not put the dataset into edit mode.
                if (field->IsNull() || chosen != old) {
                    EnsureEditing(*ds);
                    ds->DisableControls();
                    try {
                        field->SetValue(chosen);
                    } catch (...) {
                        ds->EnableControls();
                        throw;
                    }
                    ds->EnableControls();
                }
            } else if (lookup && field) {
                const TdxLookupDef* def = LookupField(field->FieldName());
                db::Field* key = def ? ds->FindField(def->KeyFields) : nullptr;
                db::Field* lookupKey = def ? lookup->FindField(def->LookupKeyFields) : nullptr;
                db::Field* result = def ? lookup->FindField(def->LookupResultField) : nullptr;
                // Nothing is written when the lookup has no rows or the same key is chosen.
                // Otherwise key and result are set together: picking the row with key 7 and result
                // "Blue" stores 7 in the key field and "Blue" in the edited one.
                if (key && lookupKey && !lookup->IsEmpty() && lookupKey->Value() != key->Value()) {
                    EnsureEditing(*ds);
                    ds->DisableControls();
                    lookup->DisableControls();
                    try {
                        key->SetValue(lookupKey->Value());
                        if (result)
                            field->SetValue(result->Value());
                    } catch (...) {
                        // Each DisableControls needs its EnableControls on the failure path too,
                        // before the exception goes on to the outer handler that reports it.
                        lookup->EnableControls();
                        ds->EnableControls();
                        throw;
                    }
                    lookup->EnableControls();
                    ds->EnableControls();
                }
            }
        } else if (field && (ds->State() == db::DatasetState::Edit || ds->State() == db::DatasetState::Insert)) {
            ds->DisableControls();
            try {
                // Only a changed value is written back, as after typing in the memo. The dataset
                // stays in its edit state; just this field is restored.
                if (field->Value() != popup->OldValue)
                    field->SetValue(popup->OldValue);
            } catch (...) {
                ds->EnableControls();
                throw;
            }
            ds->EnableControls();
        }
    } catch (const std::exception& e) {
        widgets::ShowErrorBox(&grid, QString(), QString::fromStdString(ErrorMessage(e)));
    }
    // Freeing the popup (here) takes its filter off the lookup dataset.
}

void TdxCustomDBGridController::ShowColumnChooser()
{
    if (!active_ || !grid_)
        return;
    std::unique_ptr<TdxFormLookup> popup = CreatePopupForm(grid_->SelectedColumn(), TdxFormLookup::ChooserMode);
    if (!popup || popup->Execute() != QDialog::Accepted)
        return;
    // Items stay at their columns' positions; the search box only hides
    // items, so item i is still column i.
    QListWidget* list = popup->ColumnList();
    for (int i = 0; i < list->count() && i < grid_->ColumnCount(); ++i) {
        const bool visible = list->item(i)->checkState() == Qt::Checked;
        // Columns whose mark did not change are left alone, which avoids needless layout work in
        // the grid.
        if (grid_->Columns(i).Visible() != visible)
            grid_->Columns(i).SetVisible(visible);
    }
}

void TdxCustomDBGridController::GridEditingKeys(widgets::DBGrid& grid, int& key, Qt::KeyboardModifiers shift)
{
    // Combinations with a modifier are left to the grid; only plain keys clear the field or open
    // the editor.
    if (!active_ || (shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return;
    if (!(grid.Options() & widgets::dgEditing) || grid.ReadOnly())
        return;
    widgets::GridColumn* column = grid.SelectedColumn();
    db::Dataset* ds = DataSet();
    db::Field* field = (column && ds) ? ds->FindField(column->FieldName()) : nullptr;
    if (!field || field->ReadOnly)
        return;
    if (key == Qt::Key_Delete) {
        try {
            // Entering edit mode can fail as well as the clearing, so both stand inside the try
            // block.
            EnsureEditing(*ds);
            field->Clear();
        } catch (const std::exception& e) {
            widgets::ShowErrorBox(&grid, QString(), QString::fromStdString(ErrorMessage(e)));
        }
        return;
    }
    if (column->ButtonStyle() != widgets::ColumnButtonStyle::Ellipsis)
        return;
    // Qt key codes for digits and Latin letters equal their upper-case character codes, so the
    // code converts directly to text: the A key gives "A" whether or not a capital was meant.
    const bool alnum = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
    if (!alnum && !IsEnter(key))
        return;
    // Must be set before the popup is built, because MakePopupSearchBox reads it. Pressing 7 opens
    // a lookup with "7" in its search box, while Enter opens it with an empty one.
    pendingEditText_ = alnum ? QString(QChar(key)) : QString();
    // The caller's key is cleared before the popup runs, so the key that opened the editor is not
    // left for the grid to act on.
    key = 0;
    GridEditButtonClick(grid);
}

} // namespace zantoro
