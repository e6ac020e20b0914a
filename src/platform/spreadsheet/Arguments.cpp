/*
 * Turns raw automation arguments into checked numbers and assigned values, raising errors that
 * name the member concerned. The row and column checks build on IntArgument, and the typed Put
 * readers build on PutValue, so a missing argument is reported before its range or type is
 * considered.
 */
#include "platform/spreadsheet/Arguments.h"

#include "platform/automation/AutomationError.h"
#include "platform/automation/Object.h"
#include "platform/spreadsheet/SheetModel.h"

namespace zantoro::spreadsheet {

using automation::AutomationError;

int IntArgument(const automation::Args& args, std::size_t i, const std::string& member)
{
    // i counts from 0 but the messages count from 1, so i = 0 is reported as argument 1.
    const automation::Variant& v = automation::Arg(args, i);
    if (v.IsOmitted() || v.IsUnassigned())
        throw AutomationError(member + " 缺少第 " + std::to_string(i + 1) + " 个参数");
    try {
        return v.ToInt32();
    } catch (const std::exception&) {
        throw AutomationError(member + " 的第 " + std::to_string(i + 1) + " 个参数类型不匹配");
    }
}

int RowArgument(const automation::Args& args, std::size_t i, const std::string& member)
{
    const int row = IntArgument(args, i, member);
    if (row < 1 || row > kMaxRows)
        throw AutomationError(member + " 的行号超出范围：" + std::to_string(row));
    return row;
}

int ColumnArgument(const automation::Args& args, std::size_t i, const std::string& member)
{
    const int column = IntArgument(args, i, member);
    if (column < 1 || column > kMaxColumns)
        throw AutomationError(member + " 的列号超出范围：" + std::to_string(column));
    return column;
}

const automation::Variant& PutValue(const automation::Args& args, const std::string& member)
{
    if (args.empty())
        throw AutomationError(member + " 缺少要设置的值");
    // The reference points into args and must not outlive that list.
    return args.back();
}

bool BoolPutValue(const automation::Args& args, const std::string& member)
{
    // Only VariantConversionError is replaced by the type mismatch message; the missing value
    // error from PutValue keeps its own wording.
    try {
        return PutValue(args, member).ToBool();
    } catch (const automation::VariantConversionError&) {
        throw AutomationError(member + " 的值类型不匹配");
    }
}

std::string StringPutValue(const automation::Args& args, const std::string& member)
{
    try {
        return PutValue(args, member).ToString();
    } catch (const automation::VariantConversionError&) {
        throw AutomationError(member + " 的值类型不匹配");
    }
}

void ThrowReadOnly(const std::string& member)
{
    throw AutomationError("不能设置只读属性 " + member);
}

} // namespace zantoro::spreadsheet
