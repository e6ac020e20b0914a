#pragma once

#include <string>
#include <string_view>

namespace zantoro {

// The fixed check prompt, one line without a line break. It fixes the answer
// format that ParseAnswer reads and ends with kPromptMarker, which occurs
// nowhere else in it: a task text is always prompt + chunk, and the task
// splitter finds the marker to take the two apart.
extern const std::string_view ProofreadPrompt;

// The prompt's closing marker (36 bytes of UTF-8).
extern const std::string_view kPromptMarker;

// ProofreadPrompt immediately followed by the chunk.
std::string BuildTaskText(std::string_view chunkText);

} // namespace zantoro
