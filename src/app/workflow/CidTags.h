#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zantoro {

// The tag line that introduces a chapter's text in a chunk:
// "[@CID]" + cid + "[/@CID]" + LF.
std::string CidTagLine(std::string_view cid);
std::string CidTagLine(int cid);

// The decimal CIDs of every "[@CID]digits[/@CID]" in text, in order of
// appearance, duplicates kept. Digits are ASCII digits only.
std::vector<std::string> ExtractCids(std::string_view text);

// The CID of the first tagged stretch of text (from a tag to the next one)
// that holds fragment; empty when none does or fragment is empty.
std::string CidOfFragment(std::string_view text, std::string_view fragment);

// The paragraph text as it goes into a chunk: non-breaking hyphens turned
// into U+2011, then every control character except tab and line feed
// removed (paragraph marks, cell marks, manual breaks, optional hyphens).
std::string StripParagraphControls(std::string_view text);

// The integer value of a CID text, 0 when it is not a decimal number that
// fits an int. Leading blanks are allowed.
int CidToInt(std::string_view text);

} // namespace zantoro
