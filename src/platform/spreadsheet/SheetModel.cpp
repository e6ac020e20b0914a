/*
 * Holds the contents and formatting of one sheet: sparse rows of cells, settings per column, and a
 * table of distinct styles referred to by index. Values are written through Touch, which creates
 * the cell and extends the used bounds; FindCell reads without creating anything. An existing cell
 * carries its own style id and no longer follows its column, so formatting whole columns has to
 * update both. Intern only appends to the style table, which keeps ids already handed out valid.
 */
#include "platform/spreadsheet/SheetModel.h"

#include "platform/automation/AutomationError.h"
#include "platform/spreadsheet/TextWidth.h"

#include <algorithm>
#include <charconv>
#include <unordered_map>

namespace zantoro::spreadsheet {

namespace {

// Formatting a block cell by cell creates its cells; beyond this many the
// caller is asked to format whole columns instead.
constexpr std::int64_t kMaxFormattedBlock = 4'000'000;

bool HasValue(CellKind kind)
{
    return kind == CellKind::Text || kind == CellKind::Number || kind == CellKind::Boolean;
}

} // namespace

// Style 0 must exist from the start, because ColumnStyle returns it for columns without an entry.
SheetModel::SheetModel(std::string name) : name_(std::move(name)), styles_{Style{}} {}

// Touching column 5 of an empty row makes five slots: 1 to 4 stay Absent as filler and 5 becomes
// Blank. The returned reference lasts only until the row's vector grows again.
Cell& SheetModel::Touch(int row, int column)
{
    Row& cells = rows_[row];
    if (cells.size() < static_cast<std::size_t>(column))
        cells.resize(static_cast<std::size_t>(column));
    Cell& cell = cells[static_cast<std::size_t>(column) - 1];
    if (cell.kind == CellKind::Absent) {
        cell.kind = CellKind::Blank;
        // A new cell starts with its column's style, so a value written into a formatted column
        // shows that format.
        cell.style = ColumnStyle(column);
        if (!hasCells_) {
            bounds_ = CellRect{row, column, row, column};
            hasCells_ = true;
        } else {
            bounds_.firstRow = std::min(bounds_.firstRow, row);
            bounds_.lastRow = std::max(bounds_.lastRow, row);
            bounds_.firstColumn = std::min(bounds_.firstColumn, column);
            bounds_.lastColumn = std::max(bounds_.lastColumn, column);
        }
    }
    return cell;
}

void SheetModel::SetText(int row, int column, std::string text)
{
    // The text is made valid before its code points are counted, and the limit is checked before
    // Touch, so refused text neither creates nor changes a cell.
    text = ValidUtf8(std::move(text));
    if (CodePointCount(text) > kMaxCellTextLength)
        throw automation::AutomationError("单元格文本超过 32767 个字符");
    Cell& cell = Touch(row, column);
    // Empty text leaves a Blank cell that keeps its style.
    cell.kind = text.empty() ? CellKind::Blank : CellKind::Text;
    cell.value = std::move(text);
}

void SheetModel::SetNumber(int row, int column, double value)
{
    char buf[32];
    // to_chars without a precision writes the shortest text that reads back as the same double,
    // independent of locale: 0.1 becomes "0.1".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    Cell& cell = Touch(row, column);
    cell.kind = CellKind::Number;
    cell.value.assign(buf, ec == std::errc() ? end : buf);
}

void SheetModel::SetBoolean(int row, int column, bool value)
{
    Cell& cell = Touch(row, column);
    cell.kind = CellKind::Boolean;
    cell.value = value ? "1" : "0";
}

void SheetModel::ClearValue(int row, int column)
{
    // The cell and its style remain, so clearing does not shrink the used range; clearing an
    // untouched cell creates it.
    Cell& cell = Touch(row, column);
    cell.kind = CellKind::Blank;
    cell.value.clear();
}

const Cell* SheetModel::FindCell(int row, int column) const
{
    // find is used because indexing rows_ would insert an empty row on a mere read.
    auto it = rows_.find(row);
    if (it == rows_.end() || it->second.size() < static_cast<std::size_t>(column))
        return nullptr;
    const Cell& cell = it->second[static_cast<std::size_t>(column) - 1];
    return cell.kind == CellKind::Absent ? nullptr : &cell;
}

StyleId SheetModel::ColumnStyle(int column) const
{
    auto it = columns_.find(column);
    return it == columns_.end() ? StyleId{0} : it->second.style;
}

StyleId SheetModel::EffectiveStyle(int row, int column) const
{
    if (const Cell* cell = FindCell(row, column))
        return cell->style;
    return ColumnStyle(column);
}

StyleId SheetModel::Intern(const Style& style)
{
    for (std::size_t i = 0; i < styles_.size(); ++i)
        if (styles_[i] == style)
            return static_cast<StyleId>(i);
    // Ids run up to 65535, so the table holds 65536 styles. The check follows the search, so
    // styles already present are still found when it is full.
    if (styles_.size() > 0xFFFF)
        throw automation::AutomationError("单元格格式过多");
    styles_.push_back(style);
    return static_cast<StyleId>(styles_.size() - 1);
}

void SheetModel::ApplyStyle(const CellRect& rect, const std::function<void(Style&)>& change)
{
    // One interned result per distinct old style: formatting many cells
    // costs one style lookup per style, not per cell.
    std::unordered_map<StyleId, StyleId> changed;
    auto restyle = [&](StyleId old) {
        auto it = changed.find(old);
        if (it != changed.end())
            return it->second;
        // A copy is needed: the change must not alter other users of the old style, and Intern may
        // reallocate styles_.
        Style s = styles_[old];
        change(s);
        const StyleId id = Intern(s);
        changed.emplace(old, id);
        return id;
    };

    // Whole columns are restyled without creating cells. Absent slots are skipped because they
    // take the column's style when first touched.
    if (rect.IsWholeColumns()) {
        for (int c = rect.firstColumn; c <= rect.lastColumn; ++c) {
            ColumnInfo& info = columns_[c];
            info.style = restyle(info.style);
        }
        for (auto& [row, cells] : rows_) {
            const auto last = std::min<std::size_t>(cells.size(), static_cast<std::size_t>(rect.lastColumn));
            for (std::size_t c = static_cast<std::size_t>(rect.firstColumn); c <= last; ++c) {
                Cell& cell = cells[c - 1];
                if (cell.kind != CellKind::Absent)
                    cell.style = restyle(cell.style);
            }
        }
        return;
    }

    // Checked before any Touch, so a refused block stays as it was.
    if (rect.Area() > kMaxFormattedBlock)
        throw automation::AutomationError("区域过大，请对整列设置格式");
    for (int r = rect.firstRow; r <= rect.lastRow; ++r)
        for (int c = rect.firstColumn; c <= rect.lastColumn; ++c) {
            // Creates empty cells as well, which extends the used range to cover the block. Each
            // new cell takes its column's style first, so the change adds to that format.
            Cell& cell = Touch(r, c);
            cell.style = restyle(cell.style);
        }
}

std::vector<StyleId> SheetModel::StylesIn(const CellRect& rect) const
{
    std::vector<StyleId> found;
    auto add = [&found](StyleId id) {
        if (std::find(found.begin(), found.end(), id) == found.end())
            found.push_back(id);
    };
    // Touched cells per column; a column with fewer than the block's rows
    // also shows its column style somewhere in the block.
    std::vector<int> touched(static_cast<std::size_t>(rect.ColumnCount()), 0);
    // Rows are visited in ascending order from the block's first one, so rows that were never
    // created cost nothing.
    for (auto it = rows_.lower_bound(rect.firstRow); it != rows_.end() && it->first <= rect.lastRow; ++it) {
        const Row& cells = it->second;
        const auto last = std::min<std::size_t>(cells.size(), static_cast<std::size_t>(rect.lastColumn));
        for (std::size_t c = static_cast<std::size_t>(rect.firstColumn); c <= last; ++c) {
            const Cell& cell = cells[c - 1];
            if (cell.kind == CellKind::Absent)
                continue;
            add(cell.style);
            ++touched[c - static_cast<std::size_t>(rect.firstColumn)];
        }
    }
    // With three touched cells in a ten-row block, the other seven rows show the column's style,
    // so it is added too.
    for (int c = rect.firstColumn; c <= rect.lastColumn; ++c)
        if (touched[static_cast<std::size_t>(c - rect.firstColumn)] < rect.RowCount())
            add(ColumnStyle(c));
    return found;
}

double SheetModel::ColumnWidth(int column) const
{
    auto it = columns_.find(column);
    // An entry may exist only for its style; a negative width then means that none was set.
    if (it == columns_.end() || it->second.width < 0)
        return kDefaultColumnWidth;
    return it->second.width;
}

void SheetModel::SetColumnWidth(int firstColumn, int lastColumn, double width)
{
    for (int c = firstColumn; c <= lastColumn; ++c)
        columns_[c].width = width;
}

void SheetModel::AutoFitColumns(const CellRect& rect)
{
    // -1 marks a column in which no value was found; such a column keeps its present width.
    std::vector<double> widest(static_cast<std::size_t>(rect.ColumnCount()), -1.0);
    for (auto it = rows_.lower_bound(rect.firstRow); it != rows_.end() && it->first <= rect.lastRow; ++it) {
        const Row& cells = it->second;
        const auto last = std::min<std::size_t>(cells.size(), static_cast<std::size_t>(rect.lastColumn));
        for (std::size_t c = static_cast<std::size_t>(rect.firstColumn); c <= last; ++c) {
            const Cell& cell = cells[c - 1];
            if (!HasValue(cell.kind))
                continue;
            // Booleans are stored as "1" or "0", so they get a fixed width instead of having that
            // text measured.
            const double w = cell.kind == CellKind::Boolean ? 5.0 : LongestLineWidth(cell.value);
            double& slot = widest[c - static_cast<std::size_t>(rect.firstColumn)];
            slot = std::max(slot, w);
        }
    }
    for (int c = rect.firstColumn; c <= rect.lastColumn; ++c) {
        const double w = widest[static_cast<std::size_t>(c - rect.firstColumn)];
        // One unit is added as margin before the cap applies: a longest line of 12 gives 13,
        // unless the cap is lower.
        if (w >= 0)
            columns_[c].width = std::min(kAutoFitWidthCap, w + 1.0);
    }
}

CellRect SheetModel::UsedRange() const
{
    // The bounds only ever grow in Touch, so cells that are blank or merely formatted count as
    // used.
    return hasCells_ ? bounds_ : CellRect{};
}

} // namespace zantoro::spreadsheet
