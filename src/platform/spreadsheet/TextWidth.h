#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zantoro::spreadsheet {

// Width of one line of UTF-8 text in column-width units (the width of a
// digit): East Asian wide and full-width characters count 2, every other
// character 1. Bytes that are not valid UTF-8 count 1 each.
double DisplayWidth(std::string_view line);

// The width of the widest line of text (lines end at LF; a CR before it is
// not counted).
double LongestLineWidth(std::string_view text);

// Number of characters (code points) of UTF-8 text, invalid bytes one each.
std::size_t CodePointCount(std::string_view text);

// text with every byte sequence that is not well-formed UTF-8 (and the
// non-characters U+FFFE and U+FFFF, which XML does not allow) replaced by
// U+FFFD, so a saved workbook stays well-formed XML. Valid text comes back
// unchanged.
std::string ValidUtf8(std::string text);

} // namespace zantoro::spreadsheet
