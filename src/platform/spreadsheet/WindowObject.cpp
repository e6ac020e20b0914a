/*
 * Reads and writes the pane state of the active sheet, which is looked up on every call, so one
 * window object follows the workbook from sheet to sheet. A split alone is only remembered;
 * WriteXlsx writes it once the panes are frozen.
 */
#include "platform/spreadsheet/WindowObject.h"

#include "platform/automation/AutomationError.h"
#include "platform/spreadsheet/Arguments.h"
#include "platform/spreadsheet/BookObject.h"
#include "platform/spreadsheet/SheetModel.h"
#include "platform/spreadsheet/SheetObject.h"

namespace zantoro::spreadsheet {

using automation::Args;
using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;

Variant WindowObject::Invoke(InvokeKind kind, const std::string& member, const Args& args)
{
    book_->CheckOpen();
    PaneState& panes = book_->ActiveSheet()->Model().panes;
    const bool put = kind == InvokeKind::Put;

    if (Is(member, "FreezePanes")) {
        if (!put)
            return panes.frozen;
        panes.frozen = BoolPutValue(args, member);
        if (!panes.frozen)
            panes = PaneState{};
        return {};
    }
    const bool isRow = Is(member, "SplitRow");
    if (isRow || Is(member, "SplitColumn")) {
        int& split = isRow ? panes.splitRow : panes.splitColumn;
        if (!put)
            return split;
        // Conversion and range check both come before the assignment, so a refused value leaves
        // the old split in place.
        int value = 0;
        try {
            value = PutValue(args, member).ToInt32();
        } catch (const automation::VariantConversionError&) {
            throw AutomationError(member + " 的值类型不匹配");
        }
        const int limit = isRow ? kMaxRows : kMaxColumns;
        // The split counts the rows or columns before it, so 0 means none and SplitRow accepts up
        // to 1048575.
        if (value < 0 || value >= limit)
            throw AutomationError(member + " 超出范围：" + std::to_string(value));
        split = value;
        return {};
    }
    ThrowUnknown("Window", member);
}

} // namespace zantoro::spreadsheet
