#pragma once

#include <string>

namespace zantoro {

// printf into a std::string of whatever length the result needs. The format
// attribute lets the compiler check every caller's arguments against its
// format string.
std::string Printf(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

} // namespace zantoro
