#pragma once

#include "ai/LumetraTask.h"

#include <string>
#include <string_view>
#include <vector>

namespace zantoro {

// Reads the AI's answer into finding rows (CID text, fragment, suggestion,
// problem type) appended to results, in answer
// order; true when this call appended at least one row. Accepts the drifts
// real models make from the prompt's form: missing closing tags, "<" and ">"
// in place of either bracket, tag names in any letter case, closing tags
// without "@", prose around and between blocks. A block gives a row when it
// holds a fragment or a suggestion. Never throws for bad input and never
// clears results.
bool ParseAnswer(std::string_view answer, std::vector<TFindingRow>& results);

// The helpers below use 1-based byte positions; 0 stands for "none".

// Position of the first opening tag of name ("[@NAME]", either bracket on
// either side, any case) at or after from.
int FindTag(std::string_view text, std::string_view name, int from);
// Position just after the first "]" or ">" after pos.
int PosAfterTag(std::string_view text, int pos);
// An opening or closing tag of ITEM, CID, ORI, FIX or TYPE starts at pos.
bool IsKnownTagAt(std::string_view text, int pos);
// First position at or after from where a known tag starts.
int FindNextKnownTag(std::string_view text, int from);
// The trimmed text from after the first opening tag of name to the next
// known tag (or the end); empty when there is no such tag.
std::string GetTagValue(std::string_view text, std::string_view name, int from);

} // namespace zantoro
