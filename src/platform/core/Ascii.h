#pragma once

#include <string>
#include <string_view>

namespace zantoro {

// Lower-cases the ASCII letters only; every other byte, UTF-8 sequences
// included, stays as it is. The case folding of member, style and error-text
// comparisons.
std::string AsciiLower(std::string_view text);

} // namespace zantoro
