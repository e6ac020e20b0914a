#pragma once

#include <string>
#include <string_view>

namespace zantoro {

// Lower-cases the ASCII letters only; every other byte, UTF-8 sequences
// included, stays as it is. The case folding of member, style and error-text
// comparisons.
std::string AsciiLower(std::string_view text);

// Removes the characters with codes below 33 (blanks and control characters)
// at both ends. Other blanks, such as the full-width space, stay: they are
// multi-byte sequences whose bytes are all 128 or more.
std::string TrimText(std::string_view text);

} // namespace zantoro
