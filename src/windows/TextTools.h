#pragma once

#include <string>

namespace zantoro::windows {

// ASCII letters lower-cased, every other byte as it is.
std::string AsciiLower(std::string s);

} // namespace zantoro::windows
