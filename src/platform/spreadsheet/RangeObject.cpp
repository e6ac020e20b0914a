/*
 * Reads, writes and formats a block of cells on behalf of automation callers. A RangeObject or
 * FontObject holds only its sheet and a rectangle, so each call works on the current state of the
 * SheetModel. Style setters pass a small change function to ApplyStyle, and style getters pass a
 * property function to CommonStyleValue. Columns, Item and Font return new objects over the same
 * sheet.
 */
#include "platform/spreadsheet/RangeObject.h"

#include "platform/automation/AutomationError.h"
#include "platform/spreadsheet/Arguments.h"
#include "platform/spreadsheet/BookObject.h"
#include "platform/spreadsheet/SheetObject.h"

#include <algorithm>

namespace zantoro::spreadsheet {

using automation::Args;
using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;

namespace {

// The general format by its local (Chinese) and its invariant name.
constexpr const char* kGeneralLocal = "G/通用格式";
constexpr const char* kGeneral = "General";

// Both names of the general format are stored as an empty string, so blocks set through either
// compare equal and each getter can supply its own name. After NumberFormat is set to "General",
// NumberFormatLocal reads "G/通用格式". The match is exact, including case.
std::string NormalFormat(const std::string& format)
{
    if (format == kGeneralLocal || format == kGeneral)
        return {};
    return format;
}

Variant NumberFormatLocalOf(const Style& s)
{
    return s.numberFormat.empty() ? std::string(kGeneralLocal) : s.numberFormat;
}

Variant NumberFormatOf(const Style& s)
{
    return s.numberFormat.empty() ? std::string(kGeneral) : s.numberFormat;
}

Variant WrapOf(const Style& s)
{
    return s.wrap;
}

Variant BoldOf(const Style& s)
{
    return s.bold;
}

Variant CellValue(const Cell* cell)
{
    if (!cell)
        return {};
    switch (cell->kind) {
    case CellKind::Text:
        return cell->value;
    case CellKind::Number:
        // Numbers are stored as text, so the value is parsed back into a double here.
        return Variant(cell->value).ToDouble();
    case CellKind::Boolean:
        return cell->value == "1";
    // A blank cell exists, perhaps only for its style, but reads as empty just like a cell that
    // was never created.
    default:
        return {};
    }
}

} // namespace

// Compares the property and not the style ids: two styles that differ only in bold still share one
// wrap value. front() relies on StylesIn returning at least one style, which holds for a block
// with at least one cell.
Variant CommonStyleValue(const SheetModel& model, const CellRect& rect, Variant (*property)(const Style&))
{
    const std::vector<StyleId> styles = model.StylesIn(rect);
    Variant common = property(model.StyleOf(styles.front()));
    for (std::size_t i = 1; i < styles.size(); ++i)
        if (!(property(model.StyleOf(styles[i])) == common))
            return Variant::Null();
    return common;
}

Variant RangeObject::ColumnOfRange(const Args& args, const std::string& member) const
{
    // Column k counts from the block's first column: k = 2 in a block starting at column 3 gives
    // column 4. The upper limit is the sheet's last column, not the block's right edge. The result
    // keeps the block's rows.
    const int k = IntArgument(args, 0, member);
    const int column = rect_.firstColumn + k - 1;
    if (k < 1 || column > kMaxColumns)
        throw AutomationError(member + " 下标越界：" + std::to_string(k));
    return Variant(
        std::make_shared<RangeObject>(sheet_, CellRect{rect_.firstRow, column, rect_.lastRow, column}, true));
}

void RangeObject::AutoFilter()
{
    SheetModel& model = sheet_->Model();
    // Without arguments the call switches the filter: off when the sheet has
    // one, else on. A one-row block is the header of the rows below it, so
    // the filter reaches down to the last used row.
    if (model.autoFilter) {
        model.autoFilter.reset();
        return;
    }
    CellRect filter = rect_;
    // A header in row 1 with data down to row 20 gives a filter over rows 1 to 20. The max keeps
    // the block at one row when the used range ends above it.
    if (filter.RowCount() == 1)
        filter.lastRow = std::max(filter.firstRow, model.UsedRange().lastRow);
    model.autoFilter = filter;
}

void RangeObject::SetValue(const Variant& value)
{
    // Checked before the first write, so a refused block is left untouched. A block of 1000 by
    // 1000 cells is just allowed.
    if (rect_.Area() > 1'000'000)
        throw AutomationError("区域过大，无法逐个设置单元格的值");
    for (int r = rect_.firstRow; r <= rect_.lastRow; ++r)
        for (int c = rect_.firstColumn; c <= rect_.lastColumn; ++c)
            sheet_->StoreValue(r, c, value);
}

Variant RangeObject::Invoke(InvokeKind kind, const std::string& member, const Args& args)
{
    sheet_->OpenBook();
    SheetModel& model = sheet_->Model();
    const bool put = kind == InvokeKind::Put;

    if (Is(member, "Value") || Is(member, "Value2")) {
        if (put) {
            SetValue(PutValue(args, member));
            return {};
        }
        // Writing fills a whole block with one value, but reading has a single result and so needs
        // exactly one cell.
        if (rect_.Area() != 1)
            throw AutomationError("只能读取单个单元格的值");
        return CellValue(model.FindCell(rect_.firstRow, rect_.firstColumn));
    }
    if (Is(member, "WrapText")) {
        if (put) {
            const bool wrap = BoolPutValue(args, member);
            // The function changes one field of each style, so number formats and bold survive.
            model.ApplyStyle(rect_, [wrap](Style& s) { s.wrap = wrap; });
            return {};
        }
        return CommonStyleValue(model, rect_, WrapOf);
    }
    if (Is(member, "NumberFormatLocal") || Is(member, "NumberFormat")) {
        if (put) {
            const std::string format = NormalFormat(StringPutValue(args, member));
            model.ApplyStyle(rect_, [&format](Style& s) { s.numberFormat = format; });
            return {};
        }
        return CommonStyleValue(model, rect_, Is(member, "NumberFormat") ? NumberFormatOf : NumberFormatLocalOf);
    }
    if (Is(member, "ColumnWidth")) {
        if (put) {
            double width = 0;
            try {
                width = PutValue(args, member).ToDouble();
            } catch (const automation::VariantConversionError&) {
                throw AutomationError("ColumnWidth 的值类型不匹配");
            }
            // Written as a negated range test so that NaN, which fails both comparisons, is
            // refused too.
            if (!(width >= 0 && width <= kMaxColumnWidth))
                throw AutomationError("列宽必须在 0 到 255 之间");
            model.SetColumnWidth(rect_.firstColumn, rect_.lastColumn, width);
            return {};
        }
        // Columns without a width of their own report the default, so they match a column
        // explicitly set to that width.
        const double first = model.ColumnWidth(rect_.firstColumn);
        for (int c = rect_.firstColumn + 1; c <= rect_.lastColumn; ++c)
            if (model.ColumnWidth(c) != first)
                return Variant::Null();
        return first;
    }
    // Every member below is read-only. An unknown name in a Put also ends here, and not in
    // ThrowUnknown.
    if (put)
        ThrowReadOnly(member);

    if (Is(member, "Row"))
        return rect_.firstRow;
    if (Is(member, "Column"))
        return rect_.firstColumn;
    // For three columns of ten rows, a columns view counts 3 and a cell view 30.
    if (Is(member, "Count"))
        return columnsView_ ? Variant(rect_.ColumnCount()) : Variant(static_cast<long long>(rect_.Area()));
    if (Is(member, "Columns")) {
        // The same rectangle comes back as a columns view, which changes Count and allows Item and
        // AutoFit.
        if (args.empty())
            return Variant(std::make_shared<RangeObject>(sheet_, rect_, true));
        return ColumnOfRange(args, member);
    }
    if (Is(member, "Item")) {
        if (!columnsView_)
            throw AutomationError("Item 只能用于列集合");
        return ColumnOfRange(args, member);
    }
    if (Is(member, "Font"))
        return Variant(std::make_shared<FontObject>(sheet_, rect_));
    if (Is(member, "AutoFit")) {
        if (!columnsView_ && !rect_.IsWholeColumns())
            throw AutomationError("AutoFit 只能用于整列或列集合");
        model.AutoFitColumns(rect_);
        return {};
    }
    if (Is(member, "AutoFilter")) {
        if (!args.empty())
            throw AutomationError("AutoFilter 不支持筛选条件参数");
        AutoFilter();
        return true;
    }
    ThrowUnknown("Range", member);
}

Variant FontObject::Invoke(InvokeKind kind, const std::string& member, const Args& args)
{
    sheet_->OpenBook();
    SheetModel& model = sheet_->Model();
    if (Is(member, "Bold")) {
        if (kind == InvokeKind::Put) {
            const bool bold = BoolPutValue(args, member);
            // Bold is part of the cell style, so it takes the same path as the other formats.
            model.ApplyStyle(rect_, [bold](Style& s) { s.bold = bold; });
            return {};
        }
        return CommonStyleValue(model, rect_, BoldOf);
    }
    ThrowUnknown("Font", member);
}

} // namespace zantoro::spreadsheet
