#pragma once

#include <optional>
#include <string>

namespace zantoro {

// Mends the two faults of JSON text that services send and that a strict
// reader refuses as a whole: a \u escape of a lone surrogate (half of a
// pair, or a pair out of order) and bytes that are not UTF-8. Each such code
// point or byte becomes U+FFFD, everything else stays byte for byte.
// nullopt when there was nothing to mend.
std::optional<std::string> RepairJsonText(const std::string& text);

} // namespace zantoro
