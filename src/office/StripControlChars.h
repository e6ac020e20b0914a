#pragma once

#include <string>
#include <string_view>

namespace zantoro {

// Word's text has character 30 where the document holds a non-breaking
// hyphen; the check sends it as U+2011, the character that shows the same,
// so that the text quoted back is the document's. The optional hyphen (31)
// shows nothing and goes with the other control characters.
inline constexpr char kNonBreakingHyphenMark = '\x1e';
inline constexpr std::string_view kNonBreakingHyphen = "\xE2\x80\x91";

// A table cell's text as the check shows it: non-breaking hyphens turned
// into U+2011, then every byte below 32 and the byte 127 dropped (cell
// marks, tabs, line breaks inside the cell), then bytes of 32 or less
// trimmed at both ends. Bytes of 128 and above stay, so multi-byte
// characters pass whole; paragraphs of one cell run together.
std::string StripControlChars(std::string_view s);

} // namespace zantoro
