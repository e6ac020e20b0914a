/*
 * Lower-cases by byte range without asking the locale, so UTF-8 text beyond ASCII passes through
 * unchanged.
 */
#include "windows/TextTools.h"

namespace zantoro::windows {

std::string AsciiLower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace zantoro::windows
