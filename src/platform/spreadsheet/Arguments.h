#pragma once

#include "platform/automation/Variant.h"

#include <string>

namespace zantoro::spreadsheet {

// Argument checks shared by the spreadsheet's automation objects. Every
// failure is an AutomationError, as the application reports a bad call.

// Argument i as a 32-bit integer; missing or not a number raises.
int IntArgument(const automation::Args& args, std::size_t i, const std::string& member);
// A 1-based row or column number within the sheet's limits.
int RowArgument(const automation::Args& args, std::size_t i, const std::string& member);
int ColumnArgument(const automation::Args& args, std::size_t i, const std::string& member);
// The assigned value of a Put (its last argument).
const automation::Variant& PutValue(const automation::Args& args, const std::string& member);
bool BoolPutValue(const automation::Args& args, const std::string& member);
std::string StringPutValue(const automation::Args& args, const std::string& member);

[[noreturn]] void ThrowReadOnly(const std::string& member);

} // namespace zantoro::spreadsheet
