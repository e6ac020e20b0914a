#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace zantoro {

// Cutting rules for UTF-8 text measured in bytes. Positions are 1-based byte
// positions, counts are byte counts; a count is also the position of the
// last byte it covers. None of these routines validates the text: a stray
// continuation byte or a bad lead byte counts as a character of one byte.

// Length of the character whose lead byte stands at pos: 1 when pos lies
// outside s, for ASCII, for a continuation byte and for an invalid lead.
int Utf8CharLen(std::string_view s, int pos);

// The code point of the len-byte sequence at pos; 63 ('?') when len is not
// 1 to 4 or the sequence runs past the end.
std::uint32_t Utf8DecodeAt(std::string_view s, int pos, int len);

// The largest byte count not above n that ends on a character boundary.
int Utf8FloorCut(std::string_view s, int n);

// Where s is best cut so that the first piece holds at most maxBytes bytes:
// after the last sentence end, else semicolon, else comma, else blank within
// the limit, else at the last whole character. At least one whole character
// is taken, so a caller always makes progress.
int FindBreakPos(std::string_view s, int maxBytes);

// Pieces of text cut at FindBreakPos; each holds at most maxBytes bytes
// unless maxBytes is smaller than the character that starts it. The break
// character ends its piece; nothing is trimmed. Empty text gives no piece.
std::vector<std::string> SplitTextByBytes(std::string_view text, int maxBytes);

} // namespace zantoro
