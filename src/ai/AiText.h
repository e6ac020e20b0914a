#pragma once

#include "platform/core/Ascii.h"

#include <string>

namespace zantoro {

// Removes the characters with codes below 33 at both ends; other blanks
// (such as the full-width space) stay.
std::string TrimText(const std::string& text);


bool Contains(const std::string& text, const std::string& fragment);

} // namespace zantoro
