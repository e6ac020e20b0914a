/*
 * Draws what the controller adds to its grid (titles with filter row and glyphs, match highlights,
 * group lines, footer, empty-data hint) and walks the dataset to gather the facts that drawing
 * needs. RefreshData makes that walk and fills the record count and the group entries; the paint
 * methods read them later without moving the dataset. The walk runs with the dataset's scroll
 * handlers detached, through a nestable suspend and resume pair that must stay balanced. Handlers
 * kept in shadow_ are called before the controller's own work, even while it is inactive.
 */
#include "gridctl/ColumnProperty.h"
#include "gridctl/ControllerCaptions.h"
#include "gridctl/DBGridController.h"
#include "gridctl/SearchEditors.h"
#include "gridctl/TDBGrid.h"
#include "platform/db/Dataset.h"
#include "platform/widgets/Contrast.h"

#include <QCursor>
#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionHeader>
#include <QToolTip>

#include <algorithm>

namespace zantoro {
namespace {

// HighlightMatch leaves a cell unmarked unless its field type is listed here, so a new field type
// gets no highlights until it is added.
bool IsHighlightType(db::FieldType t)
{
    using namespace db;
    switch (t) {
    case ftString:
    case ftInteger:
    case ftFloat:
    case ftCurrency:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftMemo:
    case ftFmtMemo:
    case ftFixedChar:
    case ftWideString:
    case ftGuid:
    case ftTimeStamp:
    case ftFixedWideChar:
    case ftWideMemo:
        return true;
    default:
        return false;
    }
}

// Text of a field in one view row: a memo's full text, else the display
// text (get-text hooks run with that record active).
QString CellTextAt(const db::Field& field, int row)
{
    db::Dataset& ds = field.DataSet();
    if (db::IsMemoType(field.DataType()))
        return ds.CellAt(row, field.Index()).toString();
    return QString::fromStdString(ds.DisplayTextAt(row, field.Index()));
}

// The header's own look for a title caption inside rect (grid coordinates,
// which the title painter is translated to).
void DrawTitleCaption(widgets::DBGrid& grid, QPainter& painter, const QRect& rect, widgets::GridColumn& column)
{
    widgets::GridHeader& header = grid.Header();
    QStyleOptionHeader opt;
    opt.initFrom(&header);
    opt.rect = rect;
    opt.section = column.Index();
    opt.text = column.Title().Caption();
    opt.textAlignment = column.Title().Alignment() | Qt::AlignVCenter;
    // The style's header drawing may leave the painter's clip changed (an
    // empty clip for a painter that had none); the glyphs drawn after the
    // caption need the painter as it was.
    painter.save();
    header.style()->drawControl(QStyle::CE_Header, &opt, &painter, &header);
    painter.restore();
}

} // namespace

// With the column filter shown, the title is one default grid row taller: a caption height of 36
// and a row height of 24 give 60. GridDrawColumnTitle takes the same default row height off the
// bottom of the title for the filter strip, so the two must change together.
int TdxCustomDBGridController::GetTitleRowHeight() const
{
    int h = columnTitleRowHeight_;
    if (HasOption(options_, coShowColumnFilter) && grid_)
        h += grid_->DefaultRowHeight();
    return h;
}

// Reads the dataset's current record, whereas CellTextAt reads a given view row. GridGetCellHint
// falls back on this when the hint row is out of range.
QString TdxCustomDBGridController::GetCellText(const db::Field& field) const
{
    if (db::IsMemoType(field.DataType()))
        return field.Value().toString();
    return QString::fromStdString(field.DisplayText());
}

// Paints one title from back to front: background, filter strip, caption, glyphs, sort number. The
// background fill covers the whole rect, so anything the shadow handler drew inside it is lost
// while the controller is active. Painting has side effects too: it places the filter box, may
// rewrite the caption and starts or stops the hint timer.
void TdxCustomDBGridController::GridDrawColumnTitle(widgets::DBGrid& grid, QPainter& painter, const QRect& rect,
                                                    int dataCol, widgets::GridColumn* column,
                                                    widgets::GridDrawState state)
{
    if (shadow_.OnDrawColumnTitle)
        shadow_.OnDrawColumnTitle(grid, painter, rect, dataCol, column, state);
    if (!active_ || !column || !grid_)
        return;
    const int g = GlyphSize();
    const int cs = ControlSpacing;
    const int h = grid.DefaultRowHeight();
    // Without the filter editor there is no filter glyph, and e moves the sort marks right into
    // its place. With a glyph of 16, a spacing of 2 and rRight at 100, the sort glyph starts at 66
    // beside the filter glyph at 82, or at 82 itself when e is 16.
    const int e = HasOption(options_, coShowColumnFilterEditor) ? 0 : g;
    const QRect r = rect;
    // One past the last pixel, unlike QRect::right(), and the same holds for rBottom. Rectangles
    // built from two points below therefore subtract 1, because QRect takes its corner points as
    // inclusive.
    const int rRight = r.left() + r.width();
    const int rBottom = r.top() + r.height();

    HideColumnFilterEditors(false);
    ApplyTitleRowHeight();
    TdxColumnProperty* p = UpdateColumnProperty(*column, r);
    if (!p)
        return;
    TdxColumnSearchEditor* box = p->FilterBox();
    painter.fillRect(r, grid.Header().palette().button());

    auto adjustCaption = [&] {
        if (!HasOption(options_, coTitleCaptionAdd_CR))
            return;
        // The title counts as multi-line when its caption area holds two
        // lines of the title font.
        const bool multiLine = columnTitleRowHeight_ >= 2 * QFontMetrics(grid.Header().font()).lineSpacing();
        // The change is written to the column, not just to the drawn text. In a tall title "Unit
        // Price" becomes two lines; once the title is low again the line break turns back into a
        // space. As this runs at each title paint, the caption is set only when it differs.
        QString caption = column->Title().Caption();
        QString changed = caption;
        if (multiLine)
            changed.replace(QLatin1Char(' '), QLatin1Char('\n'));
        else
            changed.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
        if (changed != caption)
            column->Title().SetCaption(changed);
    };
    auto drawFilterGlyph = [&] {
        if (HasOption(options_, coShowColumnFilterEditor)) {
            const QPixmap& glyph =
                p->CheckedValues.isEmpty() ? Glyph(TdxGlyph::ColumnFilter) : Glyph(TdxGlyph::ColumnHaveFilter);
            painter.drawPixmap(rRight - g - cs, r.top() + cs, glyph);
        }
    };

    if (HasOption(options_, coShowColumnFilter)) {
        // The caption area stops above the filter strip. For a title 60 high starting at 0 and a
        // row height of 24, it covers 0 to 35 and the strip 36 to 59.
        const QRect c(QPoint(r.left(), r.top()), QPoint(rRight - (3 * g / 2) - 3 * cs + e - 1, rBottom - h - 1));
        int bRight = rRight - cs;
        // A column that runs past the client area gets a shorter box, ending two spacings before
        // the client edge. With rRight at 320, a client width of 300 and a spacing of 2, bRight
        // goes from 318 to 318 - 22 = 296.
        if (grid.ClientWidth() < rRight)
            bRight -= (rRight - grid.ClientWidth()) + cs;
        const QRect b(QPoint(r.left() + g + 2 * cs, rBottom - h + cs), QPoint(bRight - 1, rBottom - cs - 1));
        painter.fillRect(QRect(r.left(), rBottom - h, r.width(), h), grid.palette().base());
        if (box) {
            QPalette pal = box->palette();
            pal.setColor(QPalette::Text,
                         widgets::ReadableOn(ColumnSearchTextColor, grid.palette().color(QPalette::Base),
                                             grid.palette().color(QPalette::Text)));
            box->setPalette(pal);
            // b is in grid coordinates; adding grid.pos() converts it to those of the grid's
            // parent. The comparison that follows keeps a repaint from setting a geometry the box
            // already has.
            const QRect bounds = b.translated(grid.pos());
            if (box->geometry() != bounds)
                box->setGeometry(bounds);
        }
        if (HasOption(options_, coShowColumnFilterSeparator)) {
            painter.setPen(grid.palette().color(QPalette::Mid));
            painter.drawLine(r.left(), c.bottom() + 1, rRight, c.bottom() + 1);
        }
        adjustCaption();
        DrawTitleCaption(grid, painter, c, *column);
        drawFilterGlyph();
        // The title draws the filter text itself, so it can be read while the box is not showing.
        // Font and colour come from the box, including the readable colour set above, so both look
        // alike.
        if (box && !box->text().isEmpty()) {
            painter.save();
            painter.setFont(box->font());
            painter.setPen(box->palette().color(QPalette::Text));
            painter.drawText(b, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, box->text());
            painter.restore();
        }
        // b starts one glyph and two spacings in from the title's left edge, so this lands one
        // spacing in, centred on the height of the box.
        painter.drawPixmap(b.left() - g - cs, b.top() + (b.height() - g) / 2, Glyph(TdxGlyph::Find));
    } else {
        const QRect c(QPoint(r.left(), r.top()), QPoint(rRight - g - 3 * cs - 1, rBottom - 1));
        adjustCaption();
        DrawTitleCaption(grid, painter, c, *column);
        drawFilterGlyph();
    }

    if (p->SortOrder == 2)
        painter.drawPixmap(rRight - 2 * g - cs + e, cs, Glyph(TdxGlyph::SortUp));
    else if (p->SortOrder == 0)
        painter.drawPixmap(rRight - 2 * g - cs + e, cs, Glyph(TdxGlyph::SortDown));

    // A single sort key needs no number. SortIndex counts from 0, so the first of several keys
    // shows 1.
    if (properties_->SortKeyCount > 1 && p->SortIndex >= 0) {
        painter.save();
        QFont f = painter.font();
        f.setBold(false);
        f.setPointSize(7);
        painter.setFont(f);
        painter.setPen(SortIndexColor);
        const QString text = QString::number(p->SortIndex + 1);
        const QFontMetrics fm(f);
        const QRect tr(rRight - (3 * g / 2) - (3 * cs / 2) + e, 3 * cs, fm.horizontalAdvance(text) + 1, fm.height());
        painter.fillRect(tr, grid.palette().button());
        painter.drawText(tr, Qt::AlignLeft | Qt::AlignTop, text);
        painter.restore();
    }
    DrawFooterCell(*p);
    // Starting a running timer begins its interval anew, so a burst of title paints ends in one
    // tick after the last of them, and HintTimerTimer then repaints the viewport. Once records are
    // there the timer is stopped.
    if (hintTimer_) {
        if (DrawNoDataHint())
            hintTimer_->start();
        else
            hintTimer_->stop();
    }
}

// The layers go on in a fixed order: the shadow handler's drawing, the memo text, the column
// filter match, the search match, the group line. Where both matches cover the same text the
// search colour wins, and the group line is drawn last so that no highlight hides it.
void TdxCustomDBGridController::GridDrawColumnCell(widgets::DBGrid& grid, QPainter& painter, const QRect& rect,
                                                   int dataCol, widgets::GridColumn* column,
                                                   widgets::GridDrawState state)
{
    if (state & (widgets::gdSelected | widgets::gdFocused))
        focusRect_ = rect;
    if (shadow_.OnDrawColumnCell)
        shadow_.OnDrawColumnCell(grid, painter, rect, dataCol, column, state);
    db::Dataset* ds = DataSet();
    if (!active_ || !column || !ds || !ds->Active() || ds->IsEmpty() || !grid_)
        return;
    // The row being painted comes from the grid, because the dataset's current record stays where
    // the user left it during painting.
    const int row = grid_->PaintingRow();
    if (row < 0 || row >= ds->RecordCount())
        return;
    db::Field* field = ds->FindField(column->FieldName());
    // A memo cell is filled and drawn again with its full, wrapped text. The inset of 3 from the
    // top is repeated in HighlightMatch, which has to put the match on the same line.
    if (field && db::IsMemoType(field->DataType())) {
        painter.save();
        painter.fillRect(rect, (state & widgets::gdSelected) ? grid.palette().highlight() : grid.palette().base());
        painter.setPen(
            grid.palette().color((state & widgets::gdSelected) ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(rect.adjusted(3, 3, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                         CellTextAt(*field, row));
        painter.restore();
    }
    if (TdxColumnProperty* p = FindProperty(column->FieldName()); p && !p->FilterText().isEmpty())
        HighlightMatch(painter, rect, *column, p->FilterText(), false);
    if (searchBox_ && !searchBox_->text().isEmpty())
        HighlightMatch(painter, rect, *column, searchBox_->text(), true);
    if (HasOption(options_, coShowGroupLine))
        DrawGroupLine(painter, rect);
}

// Marks the first occurrence of text in the cell, ignoring case, by painting a filled box and the
// matching part over the drawn cell. The position is worked out from text widths in the grid font
// and the column's alignment. Callers pass a text that is not empty.
void TdxCustomDBGridController::HighlightMatch(QPainter& painter, const QRect& rect, widgets::GridColumn& column,
                                               const QString& text, bool search)
{
    db::Field* field = column.Field();
    const int row = grid_ ? grid_->PaintingRow() : -1;
    if (!field || row < 0 || !IsHighlightType(field->DataType()))
        return;
    const QString c = CellTextAt(*field, row);
    // p counts from 1, so 0 means no match. Searching "order" in "Total Order" gives p = 7 and the
    // prefix "Total "; the match is then cut from the cell's text, which keeps its own capitals.
    const int p = c.toLower().indexOf(text.toLower()) + 1;
    if (p == 0 || c.isEmpty())
        return;
    const QFontMetrics fm(grid_->font());
    auto tw = [&](const QString& s) { return fm.horizontalAdvance(s); };
    const QString prefix = c.left(p - 1);
    const int rRight = rect.left() + rect.width();
    int x = 0;
    const Qt::Alignment a = column.Alignment() & Qt::AlignHorizontal_Mask;
    if (a & Qt::AlignRight)
        x = rRight + tw(prefix) - tw(c) - (tw(c.left(1)) - 1);
    else if (a & Qt::AlignHCenter) {
        // m is the gap to the right of centred text. In a cell 100 wide with text 60 wide it is 50
        // - 30 + 2 = 22; with a prefix 20 wide the match then starts at rRight - 62, which is 38
        // from the left edge.
        const int m = rect.width() / 2 - tw(c) / 2 + 2;
        x = rRight + tw(prefix) - tw(c) - m;
    } else
        x = rect.left() + tw(prefix) + 2;
    const QString match = c.mid(p - 1, text.size());
    // The fill ends at the cell's right edge at the latest, so a long match does not colour the
    // next column.
    const int right = std::min(rRight, x + tw(match) + 1);
    const QRect hr(QPoint(x, rect.top() + 2), QPoint(right - 1, rect.top() + rect.height() - 2 - 1));
    painter.save();
    painter.fillRect(hr, search ? SearchColor : ColumnSearchColor);
    painter.setFont(grid_->font());
    painter.setPen(search ? SearchTextColor : ColumnSearchTextColor);
    // On the line of the cell's own text: a memo's is drawn from the top, any
    // other is centred in the row.
    const bool memo = db::IsMemoType(field->DataType());
    const QRect line = memo ? QRect(x + 1, rect.top() + 3, tw(match) + 2, rect.height() - 3)
                            : QRect(x + 1, rect.top(), tw(match) + 2, rect.height());
    painter.drawText(line, Qt::AlignLeft | (memo ? Qt::AlignTop : Qt::AlignVCenter), match);
    painter.restore();
}

// Separates the groups of the first sort key, using the entries RefreshData collected. It draws
// nothing without such a key, without records, or while the dataset is in any state but Browse.
void TdxCustomDBGridController::DrawGroupLine(QPainter& painter, const QRect& rect)
{
    db::Dataset* ds = DataSet();
    TdxColumnProperty* key = FindPropertyBySortIndex(0);
    if (visibleRecordCount_ < 1 || !ds || ds->State() != db::DatasetState::Browse || !key || !grid_)
        return;
    const bool rowLines = HasOption(options_, coShowRowLineWhenGrouped);
    const widgets::GridOptions opts = grid_->Options();
    const widgets::GridOptions wanted = rowLines ? (opts | widgets::dgRowLines) : (opts & ~widgets::dgRowLines);
    // This runs for each painted cell, so the options are set only when the row line flag really
    // has to change.
    if (wanted != opts)
        grid_->SetOptions(wanted);
    db::Field* f = key->Field();
    const int row = grid_->PaintingRow();
    if (!f || row < 0)
        return;
    // Must be built exactly as in RefreshData: number from 1, "#", display text, so row 2 showing
    // Rome looks up "3#Rome". If the value has changed since the last pass there is no entry, and
    // no line is drawn.
    const std::string entry =
        std::to_string(row + 1) + "#" + QString::fromStdString(ds->DisplayTextAt(row, f->Index())).toStdString();
    auto it = groupIndex_.find(entry);
    if (it == groupIndex_.end())
        return;
    const int i = it->second;
    const int count = static_cast<int>(groupValues_.size());
    // Cuts at the first "#", the one after the record number, so a value with its own "#" stays
    // whole: "3#A#1" gives "A#1".
    auto after = [](const std::string& s) { return s.substr(s.find('#') + 1); };
    const int y = rect.top() + rect.height() - 1;
    const int rRight = rect.left() + rect.width();
    painter.save();
    if (i >= 1 && i < count - 1) {
        // The line goes under a row whose successor has another value: with "3#A" and "4#B" it is
        // drawn under the third row. The bound count - 1 above keeps the look-ahead inside the
        // vector.
        if (after(groupValues_[static_cast<size_t>(i)]) != after(groupValues_[static_cast<size_t>(i) + 1])) {
            painter.setPen(QPen(GroupLineColor, groupLineWidth_));
            painter.drawLine(0, y, rRight, y);
        }
    } else if (i == count - 1 && i != 0) {
        painter.setPen(QPen(grid_->palette().color(QPalette::Mid), 1));
        painter.drawLine(0, y, rRight, y);
    }
    painter.restore();
}

void TdxCustomDBGridController::GridGetCellHint(widgets::DBGrid& grid, widgets::GridColumn* column, QString& text)
{
    // The shadow handler has the first say: a hint text it sets, or one already present, is left
    // alone.
    if (shadow_.OnGetCellHint)
        shadow_.OnGetCellHint(grid, column, text);
    if (!active_ || !text.isEmpty() || !column || !grid_)
        return;
    db::Field* f = column->Field();
    if (!f)
        return;
    const int row = grid_->HintRow();
    if (row >= 0 && row < f->DataSet().RecordCount())
        text = CellTextAt(*f, row);
    else
        text = GetCellText(*f);
}

void TdxCustomDBGridController::GridMouseMove(widgets::DBGrid& grid, Qt::KeyboardModifiers shift, int x, int y)
{
    if (shadow_.OnMouseMove)
        shadow_.OnMouseMove(grid, shift, x, y);
    if (!active_)
        return;
    UpdateFilterEditors(x, y);
    ShowTitleHint(x, y);
}

void TdxCustomDBGridController::ShowTitleHint(int x, int y)
{
    if (!active_ || !grid_ || !properties_)
        return;
    const int under = grid_->ColumnAt(x);
    for (int i = 0; i < properties_->Count(); ++i) {
        TdxColumnProperty& p = properties_->Item(i);
        widgets::GridColumn* col = p.Column();
        const QRect r = p.TitleRect;
        // For a title starting at 100 and 80 wide, the tolerance of 5 accepts x from 96 to 184,
        // which near a border can fit two neighbours. The comparison with the column under the
        // pointer leaves just one of them.
        if (col && r.left() < x + 5 && x - 5 < r.left() + r.width() && r.left() > 5 && under == col->Index() &&
            r.top() < y && y < r.top() + r.height()) {
            QToolTip::showText(QCursor::pos(), PlainTextHint(col->Title().Caption()), grid_);
        }
    }
}

// Goes by the count of the last record pass, not by the dataset. A closed dataset counts as having
// no data as well, since its pass resets the count and walks nothing.
bool TdxCustomDBGridController::DrawNoDataHint()
{
    return active_ && visibleRecordCount_ == 0;
}

void TdxCustomDBGridController::PaintNoDataHint(QPainter& painter)
{
    if (!DrawNoDataHint() || !HasOption(options_, coShowNoDataHint) || !grid_)
        return;
    TDBGrid& grid = *grid_;
    const QString text = Localize(nullptr, QString::fromUtf8(captions::msg_nodata));
    QFont font = grid.font();
    font.setPointSize(10);
    const QFontMetrics fm(font);
    const int w = fm.horizontalAdvance(text);
    const int h = fm.height();
    const int cw = grid.ClientWidth();
    const int ch = grid.height();
    // Grid coordinates, painted on the viewport.
    const QPoint origin = grid.viewport()->mapTo(&grid, QPoint(0, 0));
    // Centred in the grid; text wider than the client area starts at 0 instead of at a negative
    // position, so its beginning stays visible.
    const QRect box(std::max(0, (cw - w) / 2), std::max(0, (ch - h) / 2), w, h);
    const int t = GetTitleRowHeight() + grid.DefaultRowHeight();
    painter.save();
    // The painter works in viewport coordinates. If the viewport sits 30 below the grid's top, a
    // box at grid height 100 has to be painted at 70.
    painter.translate(-origin);
    painter.setFont(font);
    painter.fillRect(box, grid.palette().base());
    painter.setPen(grid.palette().color(QPalette::Mid));
    painter.drawLine(1, t, cw - 1, t);
    painter.setPen(grid.palette().color(QPalette::Text));
    painter.drawText(box, Qt::AlignLeft | Qt::AlignTop, text);
    painter.restore();
}

void TdxCustomDBGridController::HintTimerTimer()
{
    // Stopping first makes each start yield a single tick. The condition is tested again because
    // records may have arrived since the timer was started.
    if (hintTimer_)
        hintTimer_->stop();
    if (DrawNoDataHint() && grid_)
        grid_->viewport()->update();
}

// ---- the record pass ----

void TdxCustomDBGridController::SuspendScrollEvents()
{
    db::Dataset* ds = DataSet();
    // Only the outermost call saves the handlers. A nested one, as when RefreshData calls
    // GotoRecNo, would otherwise overwrite the saved handlers with the empty ones set below.
    if (!ds || scrollSuspend_++ > 0)
        return;
    savedBeforeScroll_ = ds->BeforeScroll;
    savedAfterScroll_ = ds->AfterScroll;
    // Called once here, on behalf of all the moves made until the handlers are put back.
    if (savedBeforeScroll_)
        savedBeforeScroll_(*ds);
    ds->BeforeScroll = nullptr;
    ds->AfterScroll = nullptr;
}

// Undoes one SuspendScrollEvents; the last one puts the handlers back and calls AfterScroll once,
// for the record finally reached. A call with nothing suspended does nothing.
void TdxCustomDBGridController::ResumeScrollEvents()
{
    db::Dataset* ds = DataSet();
    if (scrollSuspend_ == 0 || --scrollSuspend_ > 0 || !ds)
        return;
    ds->BeforeScroll = std::move(savedBeforeScroll_);
    ds->AfterScroll = std::move(savedAfterScroll_);
    // A moved-from std::function holds an unspecified value, so both are emptied explicitly.
    savedBeforeScroll_ = nullptr;
    savedAfterScroll_ = nullptr;
    if (ds->AfterScroll) {
        // The handler is called through a copy, so it may replace or clear AfterScroll while it is
        // running.
        auto hook = ds->AfterScroll;
        hook(*ds);
    }
}

void TdxCustomDBGridController::GotoRecNo(int recNo)
{
    db::Dataset* ds = DataSet();
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    SuspendScrollEvents();
    try {
        // The same place as stepping from the first record until the number
        // is reached or the end: the record recNo, or the last one.
        ds->First();
        if (recNo > 1)
            ds->SetRecNo(std::min(recNo, ds->RecordCount()));
    } catch (...) {
        // Without this a failed move would leave the dataset with its scroll handlers detached.
        ResumeScrollEvents();
        throw;
    }
    ResumeScrollEvents();
}

void TdxCustomDBGridController::AggregateRecord()
{
    ++visibleRecordCount_;
}

void TdxCustomDBGridController::BeginAggregation()
{
    visibleRecordCount_ = 0;
    // OnAggregation fires at both ends of a pass. Here the count is already 0, but the group
    // entries are still those of the previous pass, as RefreshData clears them afterwards.
    if (OnAggregation) {
        auto hook = OnAggregation;
        hook(*this);
    }
}

void TdxCustomDBGridController::EndAggregation()
{
    if (bottomPanel_)
        bottomPanel_->update();
    if (OnAggregation) {
        auto hook = OnAggregation;
        hook(*this);
    }
    if (HasOption(options_, coDefaultDrawingFooter) && HasOption(options_, coShowFooter) && properties_) {
        for (int i = 0; i < properties_->Count(); ++i)
            DrawFooterCell(properties_->Item(i));
    }
    if (OnAfterAggregation) {
        auto hook = OnAfterAggregation;
        hook(*this);
    }
}

// Rebuilds totals, record count and group entries in one walk over the dataset, then returns to
// the record the user was on. It must run again after the data or the first sort key changes, or
// the group lines follow old entries.
void TdxCustomDBGridController::RefreshData()
{
    db::Dataset* ds = DataSet();
    if (!ds || !properties_)
        return;
    // The dataset's controls are re-enabled however the pass ends.
    struct ControlsOff {
        db::Dataset& ds;
        explicit ControlsOff(db::Dataset& d) : ds(d) { ds.DisableControls(); }
        ~ControlsOff() { ds.EnableControls(); }
    } off(*ds);
    // Taken before the walk, which leaves the dataset at its end.
    const int recNo = ds->RecNo();
    TdxColumnProperty* key = FindPropertyBySortIndex(0);
    filterPassed_ = false;
    for (int i = 0; i < properties_->Count(); ++i)
        properties_->Item(i).ResetTotals();
    BeginAggregation();
    groupValues_.clear();
    groupIndex_.clear();
    if (ds->Active()) {
        db::Field* keyField = key ? key->Field() : nullptr;
        SuspendScrollEvents();
        try {
            ds->First();
            while (!ds->Eof()) {
                if (keyField) {
                    std::string entry = std::to_string(ds->RecNo()) + "#" + keyField->DisplayText();
                    // The size before the push is the index the entry is about to get, so this
                    // line must come first; it also copies the entry before the next one moves it.
                    // Berlin, Berlin, Rome give "1#Berlin", "2#Berlin", "3#Rome" at 0, 1, 2, and
                    // the record number keeps equal values apart.
                    groupIndex_.emplace(entry, static_cast<int>(groupValues_.size()));
                    groupValues_.push_back(std::move(entry));
                }
                AggregateRecord();
                ds->Next();
            }
            // Back to the remembered record before the scroll handlers run
            // again, so they run once and see the record the user had.
            GotoRecNo(recNo);
        } catch (...) {
            ResumeScrollEvents();
            throw;
        }
        ResumeScrollEvents();
        // Our dataset tests its records when the view is rebuilt, not while
        // it is walked: the records shown now are the ones that passed.
        if (ds->Filtered() && ds->OnFilterRecord && visibleRecordCount_ > 0)
            filterPassed_ = true;
    }
    // Also reached for a closed dataset, so the aggregation handlers and the footer learn that
    // nothing is left to show.
    EndAggregation();
}

// Requests a repaint of the whole footer, whichever column is passed; the drawing happens in
// PaintFooter. Qt merges repeated update requests, so calling this once per column costs little.
void TdxCustomDBGridController::DrawFooterCell(TdxColumnProperty&)
{
    if (active_ && footerPanel_ && HasOption(options_, coDefaultDrawingFooter) && HasOption(options_, coShowFooter))
        footerPanel_->update();
}

void TdxCustomDBGridController::PaintFooter(QPainter& painter)
{
    if (!active_ || !grid_ || !properties_ || !HasOption(options_, coDefaultDrawingFooter) ||
        !HasOption(options_, coShowFooter))
        return;
    painter.setFont(grid_->Header().font());
    for (int i = 0; i < properties_->Count(); ++i) {
        TdxColumnProperty& p = properties_->Item(i);
        widgets::GridColumn* col = p.Column();
        if (!col || !col->Visible())
            continue;
        // The title supplies the horizontal position and width, which keeps each footer cell under
        // its column; the height is that of the panel.
        const QRect title = grid_->TitleRect(col->Index());
        const QRect cell(title.left(), 0, title.width(), footerPanel_->height());
        painter.fillRect(cell, grid_->palette().button());
        painter.drawText(cell.adjusted(2, 3, -2, 0), (p.FooterAlignment & Qt::AlignHorizontal_Mask) | Qt::AlignTop,
                         p.FooterText);
    }
}

bool TdxCustomDBGridController::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == footerPanel_.data() && event->type() == QEvent::Paint) {
        QPainter painter(footerPanel_);
        PaintFooter(painter);
        // Returning false passes the paint event on to the panel, whose own painting follows that
        // of the footer.
        return false;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace zantoro
