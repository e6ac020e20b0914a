#pragma once

#include <string>
#include <string_view>

namespace zantoro {

// Removes the characters with codes below 33 (blanks and control characters)
// at both ends. Other blanks, such as the full-width space, stay: they are
// multi-byte sequences whose bytes are all 128 or more.
std::string TrimText(std::string_view text);

} // namespace zantoro
