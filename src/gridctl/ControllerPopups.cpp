#include "gridctl/CheckIndicatorDelegate.h"
#include "gridctl/ColumnProperty.h"
#include "gridctl/ControllerCaptions.h"
#include "gridctl/DBGridController.h"
#include "gridctl/FormLookup.h"
#include "gridctl/SearchEditors.h"
#include "gridctl/TDBGrid.h"
#include "platform/db/DataSource.h"
#include "platform/db/Dataset.h"
#include "platform/widgets/MessageBox.h"

#include <QBoxLayout>
#include <QCalendarWidget>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QToolButton>

#include <functional>

namespace zantoro {
namespace {

// Routes one widget's key presses to a handler that may consume them.
class KeyFilter : public QObject {
public:
    KeyFilter(QObject* parent, std::function<bool(QKeyEvent&)> handler) : QObject(parent), handler_(std::move(handler))
    {
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::KeyPress && handler_(*static_cast<QKeyEvent*>(event)))
            return true;
        return QObject::eventFilter(watched, event);
    }

private:
    std::function<bool(QKeyEvent&)> handler_;
};

QWidget* MakePanel(QWidget* parent, const QColor& color)
{
    auto* w = new QWidget(parent);
    w->setAutoFillBackground(true);
    QPalette pal = w->palette();
    pal.setColor(QPalette::Window, color);
    w->setPalette(pal);
    return w;
}

Qt::KeyboardModifiers Mods(const QKeyEvent& e)
{
    return e.modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

QVariant FieldsValue(db::Dataset& ds, const std::string& names)
{
    db::Field* f = ds.FindField(names);
    return f ? f->Value() : QVariant();
}

void EnsureEditing(db::Dataset& ds)
{
    if (ds.State() != db::DatasetState::Edit && ds.State() != db::DatasetState::Insert)
        ds.Edit();
}

} // namespace

std::unique_ptr<TdxFormLookup> TdxCustomDBGridController::CreatePopupForm(widgets::GridColumn* column, int mode)
{
    if (!active_ || !grid_ || !container_)
        return nullptr;
    TDBGrid& grid = *grid_;
    QRect anchor = mode == 0 ? focusRect_ : (mode == 1 ? popupAnchorRect_ : QRect(0, 0, 10, 10));
    anchor.translate(grid.x(), grid.y() - 1);
    const QPoint screen = container_->mapToGlobal(anchor.topLeft());

    auto popup = std::make_unique<TdxFormLookup>(*this, mode);
    TdxFormLookup& f = *popup;
    f.AnchorRect = anchor;
    f.FieldName = column ? column->FieldName() : std::string();
    f.Property = column ? FindProperty(column->FieldName()) : nullptr;
    f.setFont(grid.font());
    QPalette pal = f.palette();
    pal.setColor(QPalette::Window, grid.palette().color(QPalette::Base));
    f.setPalette(pal);
    f.setAutoFillBackground(true);
    int width = anchor.width() < 201 ? 200 : anchor.width();
    int height = 350;
    QPoint pos = screen;
    if (mode == 1) {
        pos = QPoint(screen.x(), screen.y() + anchor.height());
        height = 355;
        width = 250;
    } else if (mode == 0) {
        pos = QPoint(screen.x(), screen.y() + anchor.height());
        width = anchor.width() < 251 ? 250 : anchor.width();
    }
    f.move(pos);
    f.resize(width, height);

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
    bottom->addStretch(1);
    f.ok_ = new QPushButton(Localize(&f, QString::fromUtf8(captions::msg_btnok)), f.bottomPanel_);
    f.cancel_ = new QPushButton(Localize(&f, QString::fromUtf8(captions::msg_btncancel)), f.bottomPanel_);
    if (HasOption(options_, coShowDialogButtonGlyph)) {
        f.ok_->setIcon(f.style()->standardIcon(QStyle::SP_DialogOkButton));
        f.cancel_->setIcon(f.style()->standardIcon(QStyle::SP_DialogCancelButton));
    }
    bottom->addWidget(f.ok_);
    bottom->addWidget(f.cancel_);
    QObject::connect(f.ok_, &QPushButton::clicked, &f, &QDialog::accept);
    QObject::connect(f.cancel_, &QPushButton::clicked, &f, &QDialog::reject);

    auto makeSearchBox = [&](QWidget* parent) {
        auto* box = new TdxSearchEditor(parent);
        box->SetClearGlyph(Glyph(TdxGlyph::CancelFilter));
        box->setText(pendingEditText_);
        box->setPlaceholderText(Localize(box, QString::fromUtf8(captions::msg_search)));
        box->setFrame(false);
        return box;
    };

    if (f.Property) {
        TdxValueList* list = f.Property->ValueList();
        f.valueList_ = list;
        list->setParent(f.clientPanel_);
        list->setFrameShape(QFrame::NoFrame);
        list->setVisible(mode == 1);
    }

    if (mode == 2) {
        f.topPanel_->hide();
        f.searchBox_ = makeSearchBox(f.clientPanel_);
        f.columnList_ = new QListWidget(f.clientPanel_);
        f.columnList_->setFrameShape(QFrame::NoFrame);
        f.columnList_->setItemDelegate(new TdxCheckIndicatorDelegate(f.columnList_)); // owned by the list
        client->addWidget(f.searchBox_);
        client->addWidget(f.columnList_, 1);
        for (int i = 0; i < grid.ColumnCount(); ++i) {
            widgets::GridColumn& c = grid.Columns(i);
            auto* item = new QListWidgetItem(c.Title().Caption(), f.columnList_); // owned by the list
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(c.Visible() ? Qt::Checked : Qt::Unchecked);
        }
        f.searchBox_->SetFilteredListBox(f.columnList_);
    } else if (mode == 1) {
        f.topPanel_->setFixedHeight(2 * ControlSpacing + 92);
        auto makeButton = [&](const char* caption, TdxGlyph glyph,
                              void (TdxCustomDBGridController::*handler)(TdxFormLookup&)) {
            auto* b = new QToolButton(f.topPanel_);
            const QString text = Localize(b, QString::fromUtf8(caption));
            b->setText(text);
            b->setToolTip(text);
            b->setIcon(QIcon(Glyph(glyph)));
            b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
            b->setAutoRaise(true);
            b->setFixedHeight(25);
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
            top->addWidget(b);
            TdxFormLookup* fp = &f;
            QObject::connect(b, &QToolButton::clicked, this, [this, fp, handler] { (this->*handler)(*fp); });
            return b;
        };
        f.sortAsc_ =
            makeButton(captions::msg_sortingasc, TdxGlyph::SortingAsc, &TdxCustomDBGridController::SortAscendingClick);
        f.sortDesc_ = makeButton(captions::msg_sortingdesc, TdxGlyph::SortingDesc,
                                 &TdxCustomDBGridController::SortDescendingClick);
        f.clearSel_ = makeButton(captions::msg_clearselection, TdxGlyph::CancelFilter,
                                 &TdxCustomDBGridController::ClearSelectionClick);
        f.selectAll_ =
            makeButton(captions::msg_selectall, TdxGlyph::SelectAll, &TdxCustomDBGridController::SelectAllClick);
        f.searchBox_ = makeSearchBox(f.clientPanel_);
        client->addWidget(f.searchBox_);
        if (f.valueList_) {
            client->addWidget(f.valueList_, 1);
            f.searchBox_->SetFilteredValueList(f.valueList_);
        }
    } else {
        db::Dataset* ds = DataSet();
        db::Field* field = (ds && column) ? ds->FindField(column->FieldName()) : nullptr;
        if (field)
            f.OldValue = field->Value();
        const db::FieldType type = field ? field->DataType() : db::ftUnknown;
        if (field && db::IsDateTimeType(type)) {
            f.topPanel_->hide();
            f.calendar_ = new QCalendarWidget(f.clientPanel_);
            f.calendar_->setFocusPolicy(Qt::StrongFocus);
            client->addWidget(f.calendar_, 1);
            const QDateTime value = field->IsNull() ? QDateTime::currentDateTime() : field->Value().toDateTime();
            f.calendar_->setSelectedDate(value.date());
            const QSize hint = f.calendar_->sizeHint();
            f.resize(hint.width() + 12, hint.height() + 6 + f.bottomPanel_->height());
        } else if (field && db::IsMemoType(type)) {
            f.topPanel_->hide();
            f.memo_ = new QPlainTextEdit(f.clientPanel_);
            f.memo_->setFrameShape(QFrame::NoFrame);
            f.memo_->setPlainText(QString::fromStdString(field->AsString()));
            client->addWidget(f.memo_, 1);
            // Bound to the field: typing puts the dataset in edit mode and
            // writes the text through.
            db::Field* bound = field;
            QPlainTextEdit* memo = f.memo_;
            QObject::connect(memo, &QPlainTextEdit::textChanged, &f, [bound, memo] {
                db::Dataset& d = bound->DataSet();
                EnsureEditing(d);
                bound->SetAsString(memo->toPlainText().toStdString());
            });
            TdxFormLookup* fp = &f;
            memo->installEventFilter(new KeyFilter(memo, [fp](QKeyEvent& e) {
                const auto m = Mods(e);
                if (e.key() == Qt::Key_Escape && m == Qt::NoModifier) {
                    fp->CancelButton()->click();
                    return true;
                }
                if ((IsEnter(e.key()) && (m == Qt::ControlModifier || m == Qt::AltModifier)) ||
                    (e.key() == Qt::Key_S && m == Qt::ControlModifier)) {
                    fp->OkButton()->click();
                    return true;
                }
                return false;
            }));
        } else if (field) {
            f.resize(350, 350);
            const TdxLookupDef* def = LookupField(field->FieldName());
            db::Dataset* lookup = def ? def->LookupDataSet : nullptr;
            if (OnPrepareLookupDataset) {
                auto hook = OnPrepareLookupDataset;
                hook(*this, lookup, *field);
            }
            f.LookupDataSet = lookup;
            if (lookup) {
                lookup->Open();
                f.searchBox_ = makeSearchBox(f.topPanel_);
                top->addWidget(f.searchBox_);
                lookup->SetFiltered(false);
                TdxSearchEditor* box = f.searchBox_;
                lookup->OnFilterRecord = [box](db::Dataset& d, bool& accept) {
                    const QString s = box->text().toLower();
                    accept = false;
                    for (int i = 0; i < d.FieldCount() && !accept; ++i) {
                        db::Field& lf = d.Fields(i);
                        if (lf.Visible && QString::fromStdString(lf.DisplayText()).toLower().contains(s))
                            accept = true;
                    }
                };
                if (def && !def->LookupKeyFields.empty())
                    lookup->Locate(def->LookupKeyFields, {FieldsValue(*ds, def->KeyFields)},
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
                client->addWidget(&lg, 1);
                TdxFormLookup* fp = &f;
                QObject::connect(box, &QLineEdit::textChanged, &f, [lookup] {
                    lookup->DisableControls();
                    lookup->SetFiltered(false);
                    lookup->SetFiltered(true);
                    lookup->EnableControls();
                });
                box->installEventFilter(new KeyFilter(box, [lookup, &lg](QKeyEvent& e) {
                    if (e.key() == Qt::Key_Down || e.key() == Qt::Key_Right) {
                        lg.setFocus();
                        if (!lookup->Eof())
                            lookup->Next();
                        return true;
                    }
                    if (e.key() == Qt::Key_Up || e.key() == Qt::Key_Left) {
                        lg.setFocus();
                        if (!lookup->Bof())
                            lookup->Prior();
                        return true;
                    }
                    return false;
                }));
                lg.OnKeyDown = [fp](widgets::DBGrid&, int& key, Qt::KeyboardModifiers shift) {
                    const auto m = shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
                    if (m != Qt::NoModifier)
                        return;
                    if (key == Qt::Key_Escape) {
                        key = 0;
                        fp->CancelButton()->click();
                    } else if (IsEnter(key)) {
                        key = 0;
                        fp->OkButton()->click();
                    }
                };
                lg.OnDblClick = [fp](widgets::DBGrid&) { fp->OkButton()->click(); };
            }
        }
    }
    return popup;
}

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
                const QTime time = field->IsNull() ? QTime(0, 0) : old.time();
                const QDateTime chosen(cal->selectedDate(), time);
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
                if (key && lookupKey && !lookup->IsEmpty() && lookupKey->Value() != key->Value()) {
                    EnsureEditing(*ds);
                    ds->DisableControls();
                    lookup->DisableControls();
                    try {
                        key->SetValue(lookupKey->Value());
                        if (result)
                            field->SetValue(result->Value());
                    } catch (...) {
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
                if (field->Value() != popup->OldValue)
                    field->SetValue(popup->OldValue);
            } catch (...) {
                ds->EnableControls();
                throw;
            }
            ds->EnableControls();
        }
    } catch (const std::exception& e) {
        widgets::ShowErrorBox(&grid, QString(), QString::fromUtf8(e.what()));
    }
    if (lookup) {
        lookup->OnFilterRecord = nullptr;
        lookup->SetFiltered(false);
    }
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
        if (grid_->Columns(i).Visible() != visible)
            grid_->Columns(i).SetVisible(visible);
    }
}

void TdxCustomDBGridController::GridEditingKeys(widgets::DBGrid& grid, int& key, Qt::KeyboardModifiers shift)
{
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
            EnsureEditing(*ds);
            field->Clear();
        } catch (const std::exception& e) {
            widgets::ShowErrorBox(&grid, QString(), QString::fromUtf8(e.what()));
        }
        return;
    }
    if (column->ButtonStyle() != widgets::ColumnButtonStyle::Ellipsis)
        return;
    const bool alnum = (key >= '0' && key <= '9') || (key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z');
    if (!alnum && !IsEnter(key))
        return;
    pendingEditText_ = alnum ? QString(QChar(key)) : QString();
    key = 0;
    GridEditButtonClick(grid);
}

} // namespace zantoro
