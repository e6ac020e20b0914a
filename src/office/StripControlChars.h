#pragma once

#include <string>
#include <string_view>

namespace zantoro {

// A table cell's text as the check shows it: every byte below 32 and the
// byte 127 dropped (cell marks, tabs, line breaks inside the cell), then
// bytes of 32 or less trimmed at both ends. Bytes of 128 and above stay, so
// multi-byte characters pass whole; paragraphs of one cell run together.
std::string StripControlChars(std::string_view s);

} // namespace zantoro
