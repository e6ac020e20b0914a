#pragma once

#include "platform/core/Ascii.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zantoro::wordproc {

// Story positions count UTF-16 code units, as the word processor's character
// positions do: a character outside the basic plane counts two.
std::int64_t Utf16Length(std::string_view utf8);

// The byte offset in utf8 at which `units` UTF-16 code units have passed
// (clamped to the text's end; never splits a UTF-8 sequence).
std::size_t ByteOffsetOfUnits(std::string_view utf8, std::int64_t units);

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b);

} // namespace zantoro::wordproc
