/*
 * Runs the popup window and takes it down again. Execute goes either to an installed handler or to
 * the dialog's own modal loop; on the way, the show event sets cursor and focus. The destructor
 * first gives up what the popup has borrowed or shares, because Qt deletes the child widgets after
 * it.
 */
#include "gridctl/FormLookup.h"

#include "gridctl/DBGridController.h"
#include "gridctl/SearchEditors.h"
#include "gridctl/TDBGrid.h"
#include "platform/db/DataSource.h"

#include <QCalendarWidget>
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

TdxFormLookup::TdxFormLookup(TdxCustomDBGridController& controller, int mode)
    : QDialog(nullptr, Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::Dialog), controller_(controller),
      mode_(mode)
{
}

TdxFormLookup::~TdxFormLookup()
{
    ReturnValueList();
    // lookupSource_ is a member and is freed before the base class deletes the child grid, so the
    // grid has to let go of it here.
    if (lookupGrid_)
        lookupGrid_->SetDataSource(nullptr);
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
        // Runs a copy, so a handler that calls SetExecHandler does not destroy itself while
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
    // The outline reaches one pixel past the rectangle's width and height; without the -1 its
    // right and bottom edges would be cut off.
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
