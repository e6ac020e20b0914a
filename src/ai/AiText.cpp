/*
 * Searches byte by byte with case counting; an empty fragment always matches.
 */
#include "ai/AiText.h"
#include "platform/core/Ascii.h"

namespace zantoro {

bool Contains(const std::string& text, const std::string& fragment)
{
    return text.find(fragment) != std::string::npos;
}

} // namespace zantoro
