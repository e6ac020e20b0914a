/*
 * Keeps rows in storage order and shows them through a second list of storage indexes that is
 * filtered and sorted; the cursor is a position in that list, or -1 when it is empty. Field reads
 * and writes pass through one choice of cell array: a temporary override, the edit buffer, or the
 * current stored row. An edit works on the buffer until Post moves it into storage and brings the
 * list up to date. Navigation, filtering and sorting first post a pending edit, then tell the
 * attached data sources, with scroll handlers run around the change.
 */
#include "platform/db/Dataset.h"

#include "platform/db/DataSource.h"

#include <QDateTime>
#include <QString>

#include <algorithm>
#include <cctype>
#include <charconv>

namespace zantoro::db {

namespace {

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    // The cast to unsigned char is needed because tolower has undefined behaviour for negative
    // values, which plain char can yield for bytes above 0x7F.
    for (size_t i = 0; i < a.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

// Treats space and the control characters below it as blank. The unsigned comparison keeps bytes
// from 0x80 up, as in UTF-8 text, from counting as blank.
std::string_view Trim(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ')
        s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ')
        s.remove_suffix(1);
    return s;
}

// Splits at semicolons and drops blank parts, so "A; B;" gives {"A", "B"} and an empty list gives
// no names.
std::vector<std::string> SplitFieldList(const std::string& list)
{
    std::vector<std::string> out;
    std::string_view rest = list;
    while (true) {
        size_t p = rest.find(';');
        // Without a further semicolon p is npos, and substr then takes the whole remainder as the
        // last part.
        std::string_view part = Trim(rest.substr(0, p));
        if (!part.empty())
            out.emplace_back(part);
        if (p == std::string_view::npos)
            break;
        rest.remove_prefix(p + 1);
    }
    return out;
}

// Code-point order of two UTF-16 strings: a surrogate pair (above U+FFFF)
// sorts after every BMP character, which plain UTF-16 unit order gets wrong
// for U+E000..U+FFFF.
int CompareCodePoints(const QString& a, const QString& b)
{
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a[i].unicode();
        char16_t y = b[i].unicode();
        if (x == y)
            continue;
        // Shifts surrogates up to F800..FFFF and E000..FFFF down to D800..F7FF, leaving the rest
        // alone. For U+FFFD against U+10000 the first units are FFFD and D800; they become F7FD
        // and F800, so U+FFFD sorts first.
        auto fix = [](char16_t c) -> unsigned {
            return (c >= 0xD800 && c <= 0xDFFF) ? c + 0x2000u : (c >= 0xE000 ? c - 0x800u : c);
        };
        return fix(x) < fix(y) ? -1 : 1;
    }
    // One string is a prefix of the other here, and the shorter one sorts first.
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Booleans count as numbers, so true compares equal to 1. Types not listed here fall through to
// the text comparison in CompareCells.
bool IsNumeric(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// One cell reduced to what ordering needs, so that sorting compares plain
// values instead of variants.
struct SortCell {
    enum Kind : unsigned char { Null, Number, Float, Text, Other } kind = Null;
    qlonglong i = 0;
    double d = 0;
    QString s; // shares the cell's data
    // Points at the cell in the row storage for the general comparison, so a SortCell must not
    // outlive a change of the rows.
    const QVariant* v = nullptr;
};

SortCell MakeSortCell(const QVariant& v)
{
    SortCell c;
    c.v = &v;
    // A null cell keeps kind Null but has v set already, because comparing it with a cell of
    // another kind goes through v.
    if (v.isNull() || !v.isValid())
        return c;
    switch (v.typeId()) {
    case QMetaType::LongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
        c.kind = SortCell::Number;
        c.i = v.toLongLong();
        break;
    case QMetaType::Double:
        c.kind = SortCell::Float;
        c.d = v.toDouble();
        break;
    case QMetaType::QString:
        c.kind = SortCell::Text;
        c.s = v.toString();
        break;
    default:
        c.kind = SortCell::Other;
        break;
    }
    return c;
}

// Two cells of the same simple kind are compared directly. Mixed kinds, such as Number with Float
// or Null with Text, and Other go to CompareCells, so both routes share one rule for nulls and
// mixed numbers.
int CompareSortCells(const SortCell& a, const SortCell& b)
{
    if (a.kind == b.kind) {
        switch (a.kind) {
        case SortCell::Null:
            return 0;
        case SortCell::Number:
            return a.i < b.i ? -1 : (a.i > b.i ? 1 : 0);
        case SortCell::Float:
            return a.d < b.d ? -1 : (a.d > b.d ? 1 : 0);
        case SortCell::Text:
            return CompareCodePoints(a.s, b.s);
        case SortCell::Other:
            break;
        }
    }
    return CompareCells(*a.v, *b.v);
}

} // namespace

// Accepts one form, a name, an equals sign and a 64-bit integer: " Id = +42 " yields field "Id"
// and value 42. The outputs are written at the very end, so a false result leaves the caller's
// variables as they were.
bool ParseIntegerEqualsFilter(std::string_view text, std::string& field, std::int64_t& value)
{
    std::string_view s = Trim(text);
    size_t eq = s.find('=');
    if (eq == std::string_view::npos)
        return false;
    std::string_view name = Trim(s.substr(0, eq));
    std::string_view number = Trim(s.substr(eq + 1));
    if (name.empty() || number.empty())
        return false;
    if (!(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_'))
        return false;
    for (char c : name) {
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_'))
            return false;
    }
    std::string_view digits = number;
    // from_chars takes a leading minus but not a plus, so the plus is removed by hand.
    if (digits.front() == '+')
        digits.remove_prefix(1);
    if (digits.empty())
        return false;
    std::int64_t v = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), v);
    // An out-of-range number sets ec. The pointer check refuses trailing characters, as in "4x",
    // where parsing stops after the 4.
    if (ec != std::errc() || ptr != digits.data() + digits.size())
        return false;
    field = std::string(name);
    value = v;
    return true;
}

// Three-way order used for sorting, for Locate and for matching keys in RemoveRows. Nulls are
// equal to each other and come before other values; pairs that are neither both numeric nor both
// date-times are compared as text.
int CompareCells(const QVariant& a, const QVariant& b)
{
    const bool an = a.isNull() || !a.isValid();
    const bool bn = b.isNull() || !b.isValid();
    if (an || bn)
        return an == bn ? 0 : (an ? -1 : 1);
    if (IsNumeric(a) && IsNumeric(b)) {
        // Integers are compared as 64-bit values because a double cannot tell neighbours above
        // 2^53 apart: 9007199254740993 would equal 9007199254740992.
        if (a.typeId() != QMetaType::Double && b.typeId() != QMetaType::Double) {
            qlonglong x = a.toLongLong();
            qlonglong y = b.toLongLong();
            return x < y ? -1 : (x > y ? 1 : 0);
        }
        double x = a.toDouble();
        double y = b.toDouble();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    if (a.typeId() == QMetaType::QDateTime && b.typeId() == QMetaType::QDateTime) {
        auto x = a.toDateTime();
        auto y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    return CompareCodePoints(a.toString(), b.toString());
}

Dataset::Dataset() = default;

Dataset::~Dataset()
{
    // Iterates over a copy, so the loop stays valid if a source alters sources_ while being told.
    auto sources = sources_;
    for (DataSource* s : sources)
        s->DatasetGone();
}

Field& Dataset::Fields(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw DatasetError("字段序号越界: " + std::to_string(index));
    return *fields_[static_cast<size_t>(index)];
}

// Linear search that ignores letter case; returns null for an unknown name, where FieldByName
// throws.
Field* Dataset::FindField(std::string_view name) const
{
    for (const auto& f : fields_) {
        if (EqualsIgnoreAsciiCase(f->FieldName(), name))
            return f.get();
    }
    return nullptr;
}

Field& Dataset::FieldByName(std::string_view name) const
{
    Field* f = FindField(name);
    if (!f)
        throw DatasetError("数据集中没有字段“" + std::string(name) + "”");
    return *f;
}

// Names must be unique without regard to case, since lookup ignores case. The field is
// heap-allocated, so references to it survive later growth of fields_; its index is the count
// before insertion and is also its column in each row's cells.
Field& Dataset::AddField(const std::string& name, FieldType type, int size, FieldKind kind)
{
    if (FindField(name))
        throw DatasetError("字段“" + name + "”重复");
    auto field = std::make_unique<Field>(*this, name, type, size, kind);
    field->index_ = FieldCount();
    fields_.push_back(std::move(field));
    ++layoutVersion_;
    return *fields_.back();
}

Field& Dataset::AddCalculatedField(const std::string& name, FieldType type, int size)
{
    // The edit buffer got its size when the edit began, so a field added now would have an index
    // past its end.
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        throw DatasetError("数据集正在编辑，不能添加字段“" + name + "”");
    Field& field = AddField(name, type, size, FieldKind::Calculated);
    if (active_) {
        // Rows already loaded get an empty cell for the new column, keeping each row as wide as
        // the field list.
        for (Row& r : rows_)
            r.cells.resize(fields_.size());
        NotifyDataEvent(DataEvent::DataSetChange);
    }
    return field;
}

// Destroys the Field objects, so pointers and references obtained earlier are dead afterwards.
// Rows are not touched here.
void Dataset::ClearFields()
{
    fields_.clear();
    ++layoutVersion_;
}

void Dataset::ClearRows()
{
    rows_.clear();
    view_.clear();
    cur_ = -1;
    // Ids start again at 1, so a bookmark identifies a row only until the next ClearRows. 0 is
    // left free to mean "no row".
    nextId_ = 1;
}

// Pads or cuts the cells to the field count, so field indexes are valid for the stored row. Ids
// are handed out in rising order, which StorageIndexOf depends on. The view is not updated; that
// is left to a later Rebuild.
void Dataset::AppendStoredRow(std::vector<QVariant> cells)
{
    cells.resize(fields_.size());
    rows_.push_back(Row{nextId_++, std::move(cells)});
}

void Dataset::CheckActive() const
{
    if (!active_)
        throw DatasetError("数据集未打开，不能执行此操作");
}

void Dataset::CheckEditMode() const
{
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        throw DatasetError("数据集不在编辑或插入状态");
}

void Dataset::Fire(const NotifyEvent& handler)
{
    if (handler) {
        NotifyEvent copy = handler; // the handler may replace itself
        copy(*this);
    }
}

// Sends nothing while controls are disabled. A callback may detach or destroy another source, so
// the loop walks a copy and checks that a source is still registered before calling it. A source
// attached during the loop does not hear of this event.
void Dataset::NotifyDataEvent(DataEvent event, Field* field)
{
    if (disableCount_ > 0)
        return;
    auto sources = sources_;
    for (DataSource* s : sources) {
        if (std::find(sources_.begin(), sources_.end(), s) != sources_.end())
            s->Deliver(event, field);
    }
}

void Dataset::NotifyRowChange(int pos)
{
    if (disableCount_ > 0)
        return;
    auto sources = sources_;
    for (DataSource* s : sources) {
        if (std::find(sources_.begin(), sources_.end(), s) != sources_.end())
            s->DeliverRowChange(pos);
    }
}

// Pairs with the count of disable calls; surplus calls do nothing. When the count reaches zero the
// views get one DataSetChange, whatever kinds of event were held back.
void Dataset::EnableControls()
{
    if (disableCount_ == 0)
        return;
    if (--disableCount_ == 0)
        NotifyDataEvent(DataEvent::DataSetChange);
}

// ---- field access -------------------------------------------------------

std::vector<QVariant>* Dataset::ActiveCells() const
{
    if (override_)
        return override_;
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        return const_cast<std::vector<QVariant>*>(&buffer_);
    if (!active_ || cur_ < 0)
        return nullptr;
    return const_cast<std::vector<QVariant>*>(&rows_[static_cast<size_t>(view_[static_cast<size_t>(cur_)])].cells);
}

// Runs OnCalcFields with the given cells as override, so that the handler reads and writes this
// record whatever the cursor is on. The CalcFields state makes WriteField store into the override
// instead of the edit buffer.
void Dataset::RunCalc(std::vector<QVariant>& cells) const
{
    // The handler may itself read calculated fields; the flag stops that read from starting the
    // handler again, and it gets the cell as filled so far.
    if (!OnCalcFields || calculating_)
        return;
    auto* self = const_cast<Dataset*>(this);
    std::vector<QVariant>* savedOverride = override_;
    DatasetState savedState = state_;
    override_ = &cells;
    calculating_ = true;
    self->state_ = DatasetState::CalcFields;
    // Restoring in a destructor puts the state and override back even when the handler throws.
    struct Restore {
        Dataset* d;
        std::vector<QVariant>* o;
        DatasetState s;
        ~Restore()
        {
            d->override_ = o;
            d->calculating_ = false;
            d->state_ = s;
        }
    } restore{self, savedOverride, savedState};
    NotifyEvent handler = OnCalcFields;
    handler(*self);
}

// A calculated field is recomputed at each read, and the result is left in the record's cells. A
// missing record, or a row too narrow for the field, reads as an empty value.
QVariant Dataset::ReadField(const Field& field) const
{
    std::vector<QVariant>* cells = ActiveCells();
    if (!cells || field.Index() >= static_cast<int>(cells->size()))
        return QVariant();
    if (field.Calculated())
        RunCalc(*cells);
    return (*cells)[static_cast<size_t>(field.Index())];
}

void Dataset::WriteField(Field& field, const QVariant& value)
{
    // During OnCalcFields the roles turn round: calculated fields may be written, data fields may
    // not. No event is sent, since this write happens in the middle of a read.
    if (state_ == DatasetState::CalcFields) {
        if (!field.Calculated())
            throw DatasetError("计算字段的处理中不能修改数据字段“" + field.FieldName() + "”");
        (*override_)[static_cast<size_t>(field.Index())] = field.Coerce(value);
        return;
    }
    CheckEditMode();
    // ReadAt leaves the Edit or Insert state in place, so CheckEditMode alone would let a handler
    // run while a cell is being displayed change the buffer; the override reveals that case.
    if (override_)
        throw DatasetError("显示或过滤记录时不能修改字段“" + field.FieldName() + "”");
    if (field.ReadOnly)
        throw DatasetError("字段“" + field.FieldName() + "”是只读的，不能修改");
    buffer_[static_cast<size_t>(field.Index())] = field.Coerce(value);
    NotifyDataEvent(DataEvent::FieldChange, &field);
}

// ---- view ---------------------------------------------------------------

int Dataset::ResolveFilterField(const ParsedFilter& f) const
{
    Field* field = FindField(f.field);
    if (!field)
        throw DatasetError("过滤条件中的字段“" + f.field + "”不存在");
    return field->Index();
}

// Turns sort keys into pairs of column index and descending flag, in order of priority. Calculated
// fields are refused because SortView reads stored cells directly, without running OnCalcFields
// first.
std::vector<std::pair<int, bool>> Dataset::ResolveSortKeys(const std::vector<SortKey>& keys) const
{
    std::vector<std::pair<int, bool>> out;
    for (const SortKey& k : keys) {
        Field* field = FindField(k.field);
        if (!field)
            throw DatasetError("排序字段“" + k.field + "”不存在");
        if (field->Calculated())
            throw DatasetError("不能按计算字段“" + k.field + "”排序");
        out.emplace_back(field->Index(), k.descending);
    }
    return out;
}

// Tests the "field = integer" filter first and then OnFilterRecord; a record must pass both, and
// the handler is not called for one the first test rejected. filterField holds one column index,
// or nothing when there is no such test.
bool Dataset::PassesFilter(std::vector<QVariant>& cells, const std::vector<int>& filterField) const
{
    if (!filterField.empty()) {
        const QVariant& v = cells[static_cast<size_t>(filterField[0])];
        // A null cell equals no integer, so it fails even for the value 0.
        if (v.isNull())
            return false;
        bool ok = false;
        qlonglong n = 0;
        // Doubles are compared as doubles, since converting the cell to an integer would let 5.4
        // pass a filter for 5.
        if (v.typeId() == QMetaType::Double) {
            double d = v.toDouble();
            ok = d == static_cast<double>(filter_.value);
            if (!ok)
                return false;
            n = filter_.value;
        } else {
            // Text that reads as an integer can match too; text such as "abc" clears ok and is
            // rejected.
            n = v.toLongLong(&ok);
        }
        if (!ok || n != filter_.value)
            return false;
    }
    if (OnFilterRecord) {
        auto* self = const_cast<Dataset*>(this);
        std::vector<QVariant>* savedOverride = override_;
        DatasetState savedState = state_;
        // Fields read by the handler now come from the candidate record, and the Filter state
        // makes WriteField refuse changes.
        override_ = &cells;
        self->state_ = DatasetState::Filter;
        struct Restore {
            Dataset* d;
            std::vector<QVariant>* o;
            DatasetState s;
            ~Restore()
            {
                d->override_ = o;
                d->state_ = s;
            }
        } restore{self, savedOverride, savedState};
        bool accept = true;
        FilterRecordEvent handler = OnFilterRecord;
        handler(*self, accept);
        return accept;
    }
    return true;
}

// Scans linearly, because a sorted view is not in id order. Returns -1 for id 0 and for a row that
// is stored but hidden by the filter.
int Dataset::ViewPosOf(Bookmark id) const
{
    if (id == 0)
        return -1;
    for (size_t i = 0; i < view_.size(); ++i) {
        if (rows_[static_cast<size_t>(view_[i])].id == id)
            return static_cast<int>(i);
    }
    return -1;
}

int Dataset::StorageIndexOf(Bookmark id) const
{
    if (id == 0)
        return -1;
    // Ids grow with storage order, so a binary search finds the row.
    auto it = std::lower_bound(rows_.begin(), rows_.end(), id, [](const Row& r, Bookmark b) { return r.id < b; });
    if (it == rows_.end() || it->id != id)
        return -1;
    return static_cast<int>(it - rows_.begin());
}

// Recomputes the view from storage and places the cursor on row keep. If that row is not visible,
// the cursor goes to fallbackPos, limited to the view: position 5 in a view of 3 rows becomes 2.
void Dataset::Rebuild(Bookmark keep, int fallbackPos, bool fireScroll)
{
    // keep is the current row's id whenever scroll handlers are to run.
    const Bookmark before = keep;
    // Names are resolved and the new view is built in locals, so an unknown field or a throwing
    // filter handler leaves the old view and cursor in place.
    std::vector<int> filterField;
    if (filtered_ && filter_.present)
        filterField.push_back(ResolveFilterField(filter_));
    auto keys = ResolveSortKeys(sortKeys_);

    std::vector<int> view;
    view.reserve(rows_.size());
    const bool filtering = filtered_ && (filter_.present || OnFilterRecord);
    for (size_t i = 0; i < rows_.size(); ++i) {
        if (!filtering || PassesFilter(rows_[i].cells, filterField))
            view.push_back(static_cast<int>(i));
    }
    if (!keys.empty())
        SortView(view, keys);
    view_ = std::move(view);

    int pos = ViewPosOf(keep);
    if (pos < 0 && !view_.empty())
        pos = std::clamp(fallbackPos, 0, static_cast<int>(view_.size()) - 1);
    cur_ = view_.empty() ? -1 : pos;
    bof_ = cur_ <= 0;
    eof_ = view_.empty();

    const bool moved = GetBookmark() != before;
    if (fireScroll && moved)
        Fire(BeforeScroll);
    // Sent even when the cursor stays on the same row, because the set or order of the rows may
    // differ.
    NotifyDataEvent(DataEvent::DataSetChange);
    if (fireScroll && moved)
        Fire(AfterScroll);
}

// Sorts positions within view rather than the rows, with the key cells extracted once up front.
// For view {4, 7, 9} with keys 3, 1, 3 the order becomes {1, 0, 2}, and the result is {7, 4, 9}.
void Dataset::SortView(std::vector<int>& view, const std::vector<std::pair<int, bool>>& keys) const
{
    // keyCells[k][n]: key k of the n-th entry of view.
    std::vector<std::vector<SortCell>> keyCells(keys.size());
    for (size_t k = 0; k < keys.size(); ++k) {
        keyCells[k].reserve(view.size());
        for (int row : view)
            keyCells[k].push_back(
                MakeSortCell(rows_[static_cast<size_t>(row)].cells[static_cast<size_t>(keys[k].first)]));
    }
    std::vector<int> order(view.size());
    for (size_t n = 0; n < order.size(); ++n)
        order[n] = static_cast<int>(n);
    // The stable sort leaves equal rows in storage order, for descending keys too, since a tie on
    // one key goes on to the next and finally returns false.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        for (size_t k = 0; k < keys.size(); ++k) {
            int c = CompareSortCells(keyCells[k][static_cast<size_t>(a)], keyCells[k][static_cast<size_t>(b)]);
            if (c != 0)
                return keys[k].second ? c > 0 : c < 0;
        }
        return false;
    });
    std::vector<int> sorted;
    sorted.reserve(view.size());
    for (int n : order)
        sorted.push_back(view[static_cast<size_t>(n)]);
    view = std::move(sorted);
}

// Reads field `field` of the record at view position `pos` without moving
// the cursor: the fields read their cells from that record while `read` runs.
template <typename Read>
auto Dataset::ReadAt(int pos, int field, Read read) const -> decltype(read(std::declval<const Field&>()))
{
    // Out-of-range requests give an empty value rather than an error.
    if (pos < 0 || pos >= RecordCount() || field < 0 || field >= FieldCount())
        return {};
    // The row being edited is read from the buffer, so views show what has been entered so far.
    // During Insert the cursor still stands on an existing row, which is therefore read from
    // storage.
    auto& cells =
        (pos == cur_ && state_ == DatasetState::Edit)
            ? const_cast<std::vector<QVariant>&>(buffer_)
            : const_cast<std::vector<QVariant>&>(rows_[static_cast<size_t>(view_[static_cast<size_t>(pos)])].cells);
    std::vector<QVariant>* saved = override_;
    override_ = &cells;
    struct Restore {
        const Dataset* d;
        std::vector<QVariant>* o;
        ~Restore() { d->override_ = o; }
    } restore{this, saved};
    return read(*fields_[static_cast<size_t>(field)]);
}

QVariant Dataset::CellAt(int pos, int field) const
{
    return ReadAt(pos, field, [](const Field& f) { return f.Value(); });
}

std::string Dataset::DisplayTextAt(int pos, int field) const
{
    return ReadAt(pos, field, [](const Field& f) { return f.DisplayText(); });
}

// ---- open, close, refresh -------------------------------------------------

void Dataset::Open()
{
    if (active_)
        return;
    ClearRows();
    try {
        DoOpen();
        if (fields_.empty())
            throw DatasetError("数据集没有字段，不能打开");
        // DoOpen may add fields after some rows were stored, so the rows are brought to the final
        // width before the filter and sort index into them.
        for (Row& r : rows_)
            r.cells.resize(fields_.size());
        active_ = true;
        state_ = DatasetState::Browse;
        ++disableCount_; // the views hear of the opening as one ActiveChange
        // Lowers the count again when the try block ends, also on an exception, and so before
        // ActiveChange is sent.
        struct Undo {
            int& n;
            ~Undo() { --n; }
        } undo{disableCount_};
        Rebuild(0, 0, false);
    } catch (...) {
        active_ = false;
        state_ = DatasetState::Inactive;
        ClearRows();
        throw;
    }
    bof_ = true;
    NotifyDataEvent(DataEvent::ActiveChange);
    Fire(AfterOpen);
    Fire(AfterScroll);
}

void Dataset::Close()
{
    if (!active_)
        return;
    Fire(BeforeClose);
    // An unfinished edit is dropped, not posted. BeforeClose has already run by then, with the
    // rows still present.
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert) {
        buffer_.clear();
        editRow_ = -1;
    }
    DoClose();
    ClearRows();
    active_ = false;
    state_ = DatasetState::Inactive;
    bof_ = eof_ = true;
    NotifyDataEvent(DataEvent::ActiveChange);
    Fire(AfterClose);
}

void Dataset::Refresh()
{
    CheckActive();
    // Posts a pending edit before the reload, because the edit refers to its row by storage index
    // and DoRefresh may replace the rows.
    CheckBrowseMode();
    // Id and position are both taken before the reload: the cursor returns to the row with that
    // id, or to the same place if no such row is visible.
    const Bookmark keep = GetBookmark();
    const int pos = cur_;
    DoRefresh();
    for (Row& r : rows_)
        r.cells.resize(fields_.size());
    Rebuild(keep, pos, true);
}

// ---- cursor ---------------------------------------------------------------

Bookmark Dataset::GetBookmark() const
{
    if (!active_ || cur_ < 0)
        return 0;
    return rows_[static_cast<size_t>(view_[static_cast<size_t>(cur_)])].id;
}

// Looks in storage, not in the view: a row hidden by the filter has a valid bookmark although
// GotoBookmark returns false for it.
bool Dataset::BookmarkValid(Bookmark bookmark) const
{
    return active_ && StorageIndexOf(bookmark) >= 0;
}

// Common end of the navigation methods. Both scroll handlers run on each call, but the views are
// told only when the position changed.
void Dataset::MoveCursor(int newPos, bool bof, bool eof)
{
    Fire(BeforeScroll);
    const int old = cur_;
    // newPos was computed before BeforeScroll ran; the clamp keeps the cursor inside the view even
    // if that handler changed it.
    cur_ = view_.empty() ? -1 : std::clamp(newPos, 0, static_cast<int>(view_.size()) - 1);
    bof_ = bof || view_.empty();
    eof_ = eof || view_.empty();
    if (cur_ != old)
        NotifyDataEvent(DataEvent::DataSetScroll);
    Fire(AfterScroll);
}

void Dataset::First()
{
    CheckActive();
    CheckBrowseMode();
    MoveCursor(0, true, false);
}

void Dataset::Last()
{
    CheckActive();
    CheckBrowseMode();
    MoveCursor(RecordCount() - 1, false, true);
}

void Dataset::Next()
{
    CheckActive();
    CheckBrowseMode();
    // Eof is set by trying to step past the last row, not by reaching it. With 3 rows, Next from
    // position 1 goes to 2 with eof false; the following Next stays at 2 and sets eof. An empty
    // view also counts as being at the end.
    const bool atEnd = cur_ >= RecordCount() - 1;
    MoveCursor(atEnd ? cur_ : cur_ + 1, false, atEnd);
}

void Dataset::Prior()
{
    CheckActive();
    CheckBrowseMode();
    const bool atStart = cur_ <= 0;
    MoveCursor(atStart ? cur_ : cur_ - 1, atStart, false);
}

void Dataset::SetRecNo(int recNo)
{
    CheckActive();
    CheckBrowseMode();
    if (view_.empty() || recNo == RecNo())
        return;
    // Record numbers start at 1 and view positions at 0; in a view of 4 rows, record 10 becomes
    // min(9, 3), position 3. Landing on the first or last row this way leaves both bof and eof
    // false.
    const int pos = std::clamp(recNo - 1, 0, RecordCount() - 1);
    MoveCursor(pos, false, false);
}

bool Dataset::GotoBookmark(Bookmark bookmark)
{
    CheckActive();
    CheckBrowseMode();
    const int pos = ViewPosOf(bookmark);
    if (pos < 0)
        return false;
    MoveCursor(pos, false, false);
    return true;
}

// Walks the view from its first row, whatever the cursor is on, and moves to the first record
// where each listed field matches its value. Hidden rows are not found. Without a match the cursor
// stays, but a pending edit has been posted already.
bool Dataset::Locate(const std::string& keyFields, const std::vector<QVariant>& values, int options)
{
    CheckActive();
    CheckBrowseMode();
    std::vector<std::string> names = SplitFieldList(keyFields);
    if (names.empty() || names.size() != values.size())
        throw DatasetError("查找的字段数与值的个数不一致");
    std::vector<Field*> fields;
    fields.reserve(names.size());
    for (const auto& n : names)
        fields.push_back(&FieldByName(n));
    const bool ci = options & loCaseInsensitive;
    const bool partial = options & loPartialKey;

    auto matches = [&](const Field& f, const QVariant& cell, const QVariant& want) {
        if (want.isNull() || !want.isValid())
            return cell.isNull();
        if (cell.isNull())
            return false;
        // For these types the wanted value is converted to the field's type, so the text and
        // partial-match options have no effect. A value that cannot be converted matches nothing
        // instead of ending the search.
        if (IsIntegerType(f.DataType()) || IsFloatType(f.DataType()) || f.DataType() == ftBoolean) {
            QVariant w;
            try {
                w = f.Coerce(want);
            } catch (const DatasetError&) {
                return false;
            }
            return CompareCells(cell, w) == 0;
        }
        QString c = cell.toString();
        QString w = want.toString();
        Qt::CaseSensitivity cs = ci ? Qt::CaseInsensitive : Qt::CaseSensitive;
        return partial ? c.startsWith(w, cs) : c.compare(w, cs) == 0;
    };

    for (int pos = 0; pos < RecordCount(); ++pos) {
        bool all = true;
        for (size_t k = 0; k < fields.size() && all; ++k)
            all = matches(*fields[k], CellAt(pos, fields[k]->Index()), values[k]);
        if (all) {
            MoveCursor(pos, false, false);
            return true;
        }
    }
    return false;
}

// ---- editing --------------------------------------------------------------

void Dataset::CheckBrowseMode()
{
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        Post();
}

// Starts a new record in the buffer alone; storage, view and cursor stay as they are until Post,
// which is why Cancel can go back without restoring anything.
void Dataset::Append()
{
    CheckActive();
    CheckBrowseMode();
    Fire(BeforeScroll);
    buffer_.assign(fields_.size(), QVariant());
    editRow_ = -1;
    state_ = DatasetState::Insert;
    NotifyDataEvent(DataEvent::UpdateState);
    Fire(AfterScroll);
}

void Dataset::Edit()
{
    CheckActive();
    if (state_ == DatasetState::Edit || state_ == DatasetState::Insert)
        return;
    // With no row to edit, a new record is started instead.
    if (view_.empty()) {
        Append();
        return;
    }
    // Remembers the storage index, not the view position, as the place Post writes back to.
    // Methods here that remove rows end the edit first, so the index stays good.
    editRow_ = view_[static_cast<size_t>(cur_)];
    buffer_ = rows_[static_cast<size_t>(editRow_)].cells;
    state_ = DatasetState::Edit;
    NotifyDataEvent(DataEvent::UpdateState);
}

void Dataset::Post()
{
    CheckActive();
    CheckEditMode();
    // Sent while the state is still Edit or Insert, so that views can write pending input into the
    // buffer before it is moved to storage.
    NotifyDataEvent(DataEvent::UpdateRecord);
    Bookmark id = 0;
    if (state_ == DatasetState::Insert) {
        // New rows go to the end with the next higher id, which keeps storage sorted by id.
        id = nextId_++;
        rows_.push_back(Row{id, std::move(buffer_)});
    } else {
        Row& row = rows_[static_cast<size_t>(editRow_)];
        id = row.id;
        row.cells = std::move(buffer_);
    }
    const bool inserted = state_ == DatasetState::Insert;
    lastPosted_ = id;
    buffer_.clear();
    editRow_ = -1;
    state_ = DatasetState::Browse;
    // Without an effective filter or sort the view lists storage in order, so no rebuild is
    // needed: with view {0, 1}, an inserted row gets index 2, the view becomes {0, 1, 2} and the
    // cursor 2.
    const bool plain = !(filtered_ && (filter_.present || OnFilterRecord)) && sortKeys_.empty();
    if (plain && inserted) {
        view_.push_back(static_cast<int>(rows_.size()) - 1);
        cur_ = static_cast<int>(view_.size()) - 1;
        bof_ = false;
        eof_ = false;
        NotifyDataEvent(DataEvent::DataSetChange);
    } else if (plain) {
        NotifyDataEvent(DataEvent::DataSetChange);
    } else if (inserted && sortKeys_.empty()) {
        // Unsorted, the view keeps storage order and the rows already in it
        // passed the filter: only the new row at the end is tested, so a long
        // run of appends costs one test per row, not one pass per row.
        std::vector<int> filterField;
        // This branch is reached only with filtering on and no sort keys, so filtered_ need not be
        // checked again.
        if (filter_.present)
            filterField.push_back(ResolveFilterField(filter_));
        if (PassesFilter(rows_.back().cells, filterField)) {
            view_.push_back(static_cast<int>(rows_.size()) - 1);
            cur_ = static_cast<int>(view_.size()) - 1;
        } else {
            // The new row is stored but hidden, and the cursor stays on the row it was on before
            // the insert.
            cur_ = view_.empty() ? -1 : std::clamp(cur_, 0, static_cast<int>(view_.size()) - 1);
        }
        bof_ = cur_ <= 0;
        eof_ = view_.empty();
        NotifyDataEvent(DataEvent::DataSetChange);
    } else {
        // The posted row may have left the filter or moved in the order; the
        // cursor follows it, or keeps its place when it is hidden now.
        Rebuild(id, cur_, false);
        // Rebuild was told not to fire scroll handlers, so they run here for an edited row that
        // the filter now hides, which leaves the cursor on another record.
        if (ViewPosOf(id) < 0 && !inserted && !view_.empty()) {
            Fire(BeforeScroll);
            Fire(AfterScroll);
        }
    }
    Fire(AfterPost);
}

// Changes a stored row by bookmark without moving the cursor to it. The values go into a copy
// first, so an unknown, read-only or unconvertible field throws with the row unchanged. Returns
// false if the bookmark matches no row.
bool Dataset::UpdateRow(Bookmark bookmark, const std::vector<std::pair<std::string_view, QVariant>>& values)
{
    CheckActive();
    CheckBrowseMode();
    const int index = StorageIndexOf(bookmark);
    if (index < 0)
        return false;
    std::vector<QVariant> cells = rows_[static_cast<size_t>(index)].cells;
    std::vector<int> written;
    for (const auto& [name, value] : values) {
        Field& field = FieldByName(name);
        if (field.Calculated())
            throw DatasetError("不能修改计算字段“" + field.FieldName() + "”");
        if (field.ReadOnly)
            throw DatasetError("字段“" + field.FieldName() + "”是只读的，不能修改");
        cells[static_cast<size_t>(field.Index())] = field.Coerce(value);
        written.push_back(field.Index());
    }

    const int pos = ViewPosOf(bookmark);
    const bool filtering = filtered_ && (filter_.present || OnFilterRecord);
    bool reorder = false;
    if (filtering) {
        std::vector<int> filterField;
        if (filter_.present)
            filterField.push_back(ResolveFilterField(filter_));
        // True when the new values change whether the row is visible: shown before and now
        // rejected, or hidden before and now accepted.
        reorder = PassesFilter(cells, filterField) != (pos >= 0);
    }
    for (const auto& [field, descending] : ResolveSortKeys(sortKeys_)) {
        (void)descending;
        // Writing a sort column counts as a possible move, even if the value is the same as
        // before.
        reorder = reorder || std::find(written.begin(), written.end(), field) != written.end();
    }
    rows_[static_cast<size_t>(index)].cells = std::move(cells);
    // A full rebuild is kept for changes to the set or order of visible rows; otherwise the views
    // redraw one row, with pos -1 for a hidden one.
    if (reorder)
        Rebuild(GetBookmark(), cur_, true);
    else
        NotifyRowChange(pos);
    return true;
}

// Removes the rows whose key cell equals one of the keys, hidden rows included, and returns how
// many went. A null key removes rows with a null cell; repeated keys do no harm.
int Dataset::RemoveRows(std::string_view keyField, const std::vector<QVariant>& keys)
{
    CheckActive();
    CheckBrowseMode();
    const Field& field = FieldByName(keyField);
    std::vector<QVariant> wanted;
    for (const QVariant& k : keys) {
        try {
            wanted.push_back(k.isNull() ? k : field.Coerce(k));
        } catch (const DatasetError&) {
            // A key of another kind matches no row.
        }
    }
    const auto column = static_cast<size_t>(field.Index());
    // Maps old storage indexes to new ones, with -1 for a removed row. The view can then be
    // renumbered without filtering or sorting again, since the remaining rows keep their relative
    // order.
    std::vector<int> newIndex(rows_.size(), -1);
    std::vector<Row> kept;
    kept.reserve(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) {
        const QVariant& cell = rows_[i].cells[column];
        const bool drop = std::any_of(wanted.begin(), wanted.end(), [&](const QVariant& w) {
            return w.isNull() ? cell.isNull() : !cell.isNull() && CompareCells(cell, w) == 0;
        });
        if (!drop) {
            newIndex[i] = static_cast<int>(kept.size());
            kept.push_back(std::move(rows_[i]));
        }
    }
    const int removed = static_cast<int>(rows_.size() - kept.size());
    if (removed == 0) {
        // The rows were moved into kept during the scan, so they have to be moved back even though
        // nothing was removed.
        rows_ = std::move(kept);
        return 0;
    }
    // Read before rows_ and view_ are replaced, because view_ still holds old storage indexes.
    const Bookmark before = GetBookmark();
    int pos = -1;
    std::vector<int> view;
    view.reserve(view_.size());
    for (size_t p = 0; p < view_.size(); ++p) {
        const int to = newIndex[static_cast<size_t>(view_[p])];
        // Counts the survivors ahead of the cursor. For a, b, c, d, e with the cursor on c,
        // removing b and c gives pos 1 in a, d, e, which is d; if c survives, pos is c's own new
        // place.
        if (static_cast<int>(p) == cur_)
            pos = static_cast<int>(view.size()); // the row at the old place
        if (to >= 0)
            view.push_back(to);
    }
    rows_ = std::move(kept);
    view_ = std::move(view);
    cur_ = view_.empty() ? -1 : std::clamp(pos, 0, static_cast<int>(view_.size()) - 1);
    bof_ = cur_ <= 0;
    eof_ = view_.empty();
    const bool moved = GetBookmark() != before;
    if (moved)
        Fire(BeforeScroll);
    NotifyDataEvent(DataEvent::DataSetChange);
    if (moved)
        Fire(AfterScroll);
    return removed;
}

void Dataset::Cancel()
{
    if (state_ != DatasetState::Edit && state_ != DatasetState::Insert)
        return;
    buffer_.clear();
    editRow_ = -1;
    state_ = DatasetState::Browse;
    // The cursor did not move while editing, so a plain data change is enough to make views show
    // the stored values again.
    NotifyDataEvent(DataEvent::DataSetChange);
}

void Dataset::Delete()
{
    CheckActive();
    // A record being inserted is not in storage yet, so deleting it means dropping the buffer; no
    // stored row is removed.
    if (state_ == DatasetState::Insert) {
        Cancel();
        return;
    }
    if (state_ == DatasetState::Edit)
        Cancel();
    if (view_.empty())
        throw DatasetError("数据集为空，没有可删除的记录");
    Fire(BeforeScroll);
    const int pos = cur_;
    rows_.erase(rows_.begin() + view_[static_cast<size_t>(cur_)]);
    // Erasing shifted the storage indexes of later rows, so the old view is emptied before Rebuild
    // runs handlers that might read through it.
    view_.clear();
    cur_ = -1;
    // Reusing the old position puts the cursor on the row that followed the deleted one. After
    // deleting the last of 4 rows, position 3 is limited to 2.
    Rebuild(0, pos, false);
    Fire(AfterScroll);
}

// ---- filter and sort ------------------------------------------------------

void Dataset::SetFilter(const std::string& text)
{
    ParsedFilter parsed;
    if (!Trim(text).empty()) {
        if (!ParseIntegerEqualsFilter(text, parsed.field, parsed.value))
            throw DatasetError("不支持的过滤条件“" + text + "”：只支持“字段 = 整数”的形式");
        parsed.present = true;
        if (active_)
            ResolveFilterField(parsed);
    }
    filterText_ = text;
    filter_ = parsed;
    // With filtering off the condition is merely stored, and a pending edit stays open. With it
    // on, the edit is posted under the new condition; if the current row is then hidden, the
    // cursor goes to the first row.
    if (active_ && filtered_) {
        CheckBrowseMode();
        Rebuild(GetBookmark(), 0, true);
    }
}

void Dataset::SetFiltered(bool filtered)
{
    // Setting the same value again does not rebuild, so it does not run OnFilterRecord over the
    // rows anew.
    if (filtered == filtered_)
        return;
    filtered_ = filtered;
    if (active_) {
        CheckBrowseMode();
        Rebuild(GetBookmark(), 0, true);
    }
}

void Dataset::SetSortKeys(std::vector<SortKey> keys)
{
    // Called for its checks alone: a missing or calculated field throws here, before the old keys
    // are replaced. An empty list of keys returns the view to storage order.
    if (active_)
        ResolveSortKeys(keys);
    sortKeys_ = std::move(keys);
    if (active_) {
        CheckBrowseMode();
        Rebuild(GetBookmark(), 0, true);
    }
}

} // namespace zantoro::db
