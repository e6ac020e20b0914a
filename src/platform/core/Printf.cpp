/*
 * Formats in two passes, one that only measures and one that writes; an empty result or a format
 * error gives an empty string.
 */
#include "platform/core/Printf.h"

#include <cstdarg>
#include <cstdio>

namespace zantoro {

std::string Printf(const char* fmt, ...)
{
    va_list args;
    va_start(args, fmt);
    // vsnprintf uses up the list it is given, so measuring takes a copy.
    va_list measure;
    va_copy(measure, args);
    const int length = std::vsnprintf(nullptr, 0, fmt, measure);
    va_end(measure);
    std::string out;
    if (length > 0) {
        out.resize(static_cast<std::size_t>(length));
        std::vsnprintf(out.data(), out.size() + 1, fmt, args);
    }
    va_end(args);
    return out;
}

} // namespace zantoro
