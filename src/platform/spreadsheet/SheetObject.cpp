/*
 * Answers automation calls on one worksheet by turning member names and arguments into operations
 * on its SheetModel. Invoke is the entry point: it makes sure the workbook is open, serves the
 * members that can be set, refuses other puts, and then serves reads and methods. Values written
 * through Cells go to StoreValue, while blocks of cells are handed out as new RangeObjects built
 * on a shared pointer to this sheet. Unusable input is reported by throwing AutomationError.
 */
#include "platform/spreadsheet/SheetObject.h"

#include "platform/automation/AutomationError.h"
#include "platform/spreadsheet/AppObject.h"
#include "platform/spreadsheet/Arguments.h"
#include "platform/spreadsheet/BookObject.h"
#include "platform/spreadsheet/RangeObject.h"
#include "platform/spreadsheet/TextWidth.h"

#include <algorithm>

namespace zantoro::spreadsheet {

using automation::Args;
using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;

namespace {

constexpr std::string_view kForbiddenInSheetName = "[]:*?/\\";

} // namespace

// The sheet holds its workbook only weakly, so keeping a sheet does not keep the workbook alive.
// Both cases are covered: a workbook that is gone, and one that still exists but has been closed.
std::shared_ptr<BookObject> SheetObject::OpenBook() const
{
    auto book = book_.lock();
    if (!book)
        throw AutomationError("工作簿已关闭");
    book->CheckOpen();
    return book;
}

// shared_from_this works only on a sheet that is already owned by a shared_ptr, so this cannot be
// used on a stack object or inside the constructor.
std::shared_ptr<SheetObject> SheetObject::Self()
{
    return std::static_pointer_cast<SheetObject>(shared_from_this());
}

void SheetObject::StoreValue(int row, int column, const Variant& value)
{
    // The effective style is used because an untouched cell takes its column's format: a number
    // stored in a fresh cell of an "@" column must become text too.
    const bool textFormat = model_.StyleOf(model_.EffectiveStyle(row, column)).numberFormat == "@";
    switch (value.type()) {
    case Variant::Type::Empty:
    case Variant::Type::Null:
        model_.ClearValue(row, column);
        break;
    case Variant::Type::String:
        model_.SetText(row, column, value.ToString());
        break;
    case Variant::Type::Int:
    case Variant::Type::Double:
        // In an "@" cell the number 12 is kept as the text "12"; elsewhere it stays numeric. Int
        // and Double share the path because the model stores every number as a double.
        if (textFormat)
            model_.SetText(row, column, value.ToString());
        else
            model_.SetNumber(row, column, value.ToDouble());
        break;
    case Variant::Type::Bool:
        if (textFormat)
            model_.SetText(row, column, value.ToBool() ? "TRUE" : "FALSE");
        else
            model_.SetBoolean(row, column, value.ToBool());
        break;
    default:
        throw AutomationError("单元格的值类型不匹配");
    }
}

void SheetObject::SetName(const std::string& requested)
{
    // Cleaning comes first, so the length check, the duplicate search and the stored name all see
    // the same text.
    const std::string name = ValidUtf8(requested);
    const bool badChar = name.find_first_of(kForbiddenInSheetName) != std::string::npos;
    // The limit counts characters, not bytes: 31 Chinese characters take 93 bytes and still pass.
    // The empty test stands first because front() and back() need at least one character.
    if (name.empty() || CodePointCount(name) > 31 || badChar || name.front() == '\'' || name.back() == '\'')
        throw AutomationError("工作表名称无效：" + name);
    if (OpenBook()->FindSheet(name, this))
        throw AutomationError("工作表名称已被占用：" + name);
    model_.SetName(name);
}

// Builds the smallest block that encloses one or two ranges of this sheet, in either order: C5 and
// A2 give rows 2 to 5 and columns 1 to 3. Arguments after the second are ignored.
CellRect SheetObject::RangeArgument(const Args& args) const
{
    if (args.empty())
        throw AutomationError("Range 缺少参数");
    CellRect rect;
    bool first = true;
    for (std::size_t i = 0; i < std::min<std::size_t>(args.size(), 2); ++i) {
        if (i > 0 && args[i].IsOmitted())
            break;
        const auto* range = args[i].IsObject() ? dynamic_cast<const RangeObject*>(args[i].ToObject().get()) : nullptr;
        // Coordinates mean nothing across sheets, so a range that belongs to another sheet is
        // refused just like a value that is no range.
        if (!range || range->Sheet().get() != this)
            throw AutomationError("Range 的参数必须是本工作表的单元格或区域");
        const CellRect& r = range->Rect();
        if (first) {
            rect = r;
            first = false;
        } else {
            rect.firstRow = std::min(rect.firstRow, r.firstRow);
            rect.firstColumn = std::min(rect.firstColumn, r.firstColumn);
            rect.lastRow = std::max(rect.lastRow, r.lastRow);
            rect.lastColumn = std::max(rect.lastColumn, r.lastColumn);
        }
    }
    return rect;
}

Variant SheetObject::Invoke(InvokeKind kind, const std::string& member, const Args& args)
{
    auto book = OpenBook();
    const bool put = kind == InvokeKind::Put;

    if (Is(member, "Name")) {
        if (put) {
            SetName(StringPutValue(args, "Name"));
            return {};
        }
        return model_.Name();
    }
    if (Is(member, "Cells")) {
        const int row = RowArgument(args, 0, "Cells");
        const int column = ColumnArgument(args, 1, "Cells");
        if (put) {
            // On a put the new value follows the row and the column as the last argument.
            if (args.size() < 3)
                throw AutomationError("Cells 缺少要设置的值");
            StoreValue(row, column, args.back());
            return {};
        }
        return Variant(std::make_shared<RangeObject>(Self(), CellRect{row, column, row, column}));
    }
    if (Is(member, "AutoFilterMode")) {
        if (put) {
            if (BoolPutValue(args, "AutoFilterMode"))
                throw AutomationError("AutoFilterMode 只能设置为 False");
            model_.autoFilter.reset();
            return {};
        }
        return model_.autoFilter.has_value();
    }
    // Name, Cells and AutoFilterMode have returned by now, so the members below deal only with
    // reads and calls.
    if (put)
        ThrowReadOnly(member);

    if (Is(member, "UsedRange"))
        return Variant(std::make_shared<RangeObject>(Self(), model_.UsedRange()));
    if (Is(member, "Columns")) {
        // Rows 1 to kMaxRows make the block count as whole columns, so formatting it goes to the
        // columns rather than to a million cells each.
        if (args.empty())
            return Variant(std::make_shared<RangeObject>(Self(), CellRect{1, 1, kMaxRows, kMaxColumns}, true));
        const int column = ColumnArgument(args, 0, "Columns");
        return Variant(std::make_shared<RangeObject>(Self(), CellRect{1, column, kMaxRows, column}, true));
    }
    if (Is(member, "Range"))
        return Variant(std::make_shared<RangeObject>(Self(), RangeArgument(args)));
    if (Is(member, "Activate")) {
        book->ActivateSheet(this);
        if (auto app = book->App())
            app->ActivateBook(book);
        return {};
    }
    if (Is(member, "Application"))
        return Variant(automation::ObjectPtr(book->App()));
    ThrowUnknown("Worksheet", member);
}

} // namespace zantoro::spreadsheet
