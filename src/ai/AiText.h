/*
 * Declares the substring test used on lower-cased error texts.
 */
#pragma once

#include "platform/core/Ascii.h"

#include <string>

namespace zantoro {

bool Contains(const std::string& text, const std::string& fragment);

} // namespace zantoro
