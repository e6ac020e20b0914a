#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace zantoro {

// The value of a whole text of decimal digits with an optional leading "+"
// or "-"; nothing when the text is empty, holds any other character
// (blanks included) or does not fit 64 bits.
std::optional<std::int64_t> ParseInteger(std::string_view text);

} // namespace zantoro
