/*
 * Lower-cases and trims text byte by byte, independent of the locale, and returns a new string.
 */
#include "platform/core/Ascii.h"

namespace zantoro {

std::string AsciiLower(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string TrimText(std::string_view text)
{
    std::size_t b = 0;
    std::size_t e = text.size();
    // Compared as unsigned, so UTF-8 bytes do not turn negative and pass for blanks.
    while (b < e && static_cast<unsigned char>(text[b]) < 33)
        ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) < 33)
        --e;
    return std::string(text.substr(b, e - b));
}

} // namespace zantoro
