/*
 * Runs the controller's modal popup: how it is shown, how keys close it or move its lookup list,
 * and what must be undone before its controls go. The controller, a friend class, can reach the
 * private members directly. Keyboard closing clicks the OK or Cancel button, so it takes the same
 * path as the mouse. TdxLookupFilter keeps a record test on a dataset that outlives the window.
 */
#include "gridctl/FormLookup.h"

#include "gridctl/DBGridController.h"
#include "gridctl/SearchEditors.h"
#include "gridctl/TDBGrid.h"
#include "platform/db/DataSource.h"
#include "platform/db/Dataset.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>

namespace zantoro {
namespace {

TdxFormLookup::ExecHandler& Handler()
{
    static TdxFormLookup::ExecHandler handler;
    return handler;
}

} // namespace

TdxLookupFilter::TdxLookupFilter(db::Dataset& dataset, RecordTest test) : dataset_(dataset)
{
    // The filter goes off before the test is installed and stays off until Refilter turns it on.
    dataset_.SetFiltered(false);
    dataset_.OnFilterRecord = std::move(test);
}

TdxLookupFilter::~TdxLookupFilter()
{
    dataset_.OnFilterRecord = nullptr;
    try {
        dataset_.SetFiltered(false);
    } catch (const std::exception&) {
        // A pending edit of the lookup dataset that cannot be posted: the
        // test is gone already, so nothing can reach the popup any more.
    }
}

void TdxLookupFilter::Refilter()
{
    dataset_.DisableControls();
    // Pairs EnableControls with the DisableControls above even when SetFiltered throws; otherwise
    // the dataset's updates would stay held.
    struct Enable {
        db::Dataset& d;
        ~Enable() { d.EnableControls(); }
    } enable{dataset_};
    dataset_.SetFiltered(false);
    dataset_.SetFiltered(true);
}

TdxFormLookup::TdxFormLookup(TdxCustomDBGridController& controller, int mode)
    : QDialog(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog), controller_(controller),
      mode_(mode)
{
}

TdxFormLookup::~TdxFormLookup()
{
    ReturnValueList();
    // The grid is a child widget that goes only in the base destructor, after lookupSource_ has
    // gone with the members, so it must let go of the source here.
    if (lookupGrid_)
        lookupGrid_->SetDataSource(nullptr);
    lookupFilter_.reset();
}

namespace {

// Drops the keypad flag, which Qt sets for the numeric keypad's Enter; with it, Ctrl and that key
// would fail the equality tests in MemoKeyDown.
Qt::KeyboardModifiers Mods(Qt::KeyboardModifiers m)
{
    return m & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
}

bool IsEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

bool TdxFormLookup::MemoKeyDown(const QKeyEvent& e)
{
    const auto m = Mods(e.modifiers());
    if (e.key() == Qt::Key_Escape && m == Qt::NoModifier) {
        cancel_->click();
        return true;
    }
    if ((IsEnter(e.key()) && (m == Qt::ControlModifier || m == Qt::AltModifier)) ||
        (e.key() == Qt::Key_S && m == Qt::ControlModifier)) {
        ok_->click();
        return true;
    }
    // Plain Enter ends here unused, so the memo can take it as a line break.
    return false;
}

bool TdxFormLookup::LookupSearchKeyDown(const QKeyEvent& e)
{
    if (!LookupDataSet || !lookupGrid_)
        return false;
    db::Dataset& lookup = *LookupDataSet;
    if (e.key() == Qt::Key_Down || e.key() == Qt::Key_Right) {
        lookupGrid_->setFocus();
        if (!lookup.Eof())
            lookup.Next();
        return true;
    }
    if (e.key() == Qt::Key_Up || e.key() == Qt::Key_Left) {
        lookupGrid_->setFocus();
        if (!lookup.Bof())
            lookup.Prior();
        return true;
    }
    return false;
}

void TdxFormLookup::LookupGridKeyDown(int& key, Qt::KeyboardModifiers shift)
{
    if ((shift & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) != Qt::NoModifier)
        return;
    if (key == Qt::Key_Escape) {
        key = 0;
        cancel_->click();
    } else if (IsEnter(key)) {
        key = 0;
        ok_->click();
    }
}

void TdxFormLookup::LookupFilterRecord(db::Dataset& d, bool& accept) const
{
    const QString s = searchBox_ ? searchBox_->text().toLower() : QString();
    accept = false;
    for (int i = 0; i < d.FieldCount() && !accept; ++i) {
        const db::Field& f = d.Fields(i);
        // Both sides are lower-cased, so "AB" finds "Cable". An empty search text is contained in
        // every string and accepts each record that has a visible field.
        if (f.Visible && QString::fromStdString(f.DisplayText()).toLower().contains(s))
            accept = true;
    }
}

void TdxFormLookup::ReturnValueList()
{
    // The value list belongs to the column property: hand it back before
    // the popup's children go.
    if (valueList_) {
        valueList_->hide();
        valueList_->setParent(nullptr);
    }
    valueList_ = nullptr;
}

TdxFormLookup::ExecHandler TdxFormLookup::SetExecHandler(ExecHandler handler)
{
    ExecHandler old = std::move(Handler());
    Handler() = std::move(handler);
    return old;
}

int TdxFormLookup::Execute()
{
    if (Handler()) {
        // Runs from a copy, so a handler that calls SetExecHandler does not destroy itself while
        // running.
        auto handler = Handler();
        const int r = handler(*this);
        setResult(r);
        return r;
    }
    return exec();
}

void TdxFormLookup::paintEvent(QPaintEvent* event)
{
    QDialog::paintEvent(event);
    QPainter p(this);
    p.setPen(QColor(0x80, 0x80, 0x80));
    // The outline covers one pixel more than the given size: a 200 by 100 window passes 199 by 99,
    // which keeps the right and bottom edges visible.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

void TdxFormLookup::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (searchBox_)
        searchBox_->setCursorPosition(std::min(40, static_cast<int>(searchBox_->text().size())));
    if (calendar_)
        calendar_->setFocus();
}

} // namespace zantoro
