#pragma once

#include <string_view>

namespace zantoro::os {

// The debugger output channel: one string per call, written to standard
// error with a line break. Safe from any thread.
void DebugOutput(std::string_view text);

} // namespace zantoro::os
