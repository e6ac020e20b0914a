/*
 * Cleans cell text in two passes, filtering bytes first and trimming afterwards, so blanks
 * uncovered by dropped marks go too: "a \r\a" becomes "a ", then "a".
 */
#include "office/StripControlChars.h"

namespace zantoro {

std::string StripControlChars(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        const auto b = static_cast<unsigned char>(ch);
        // Tested first, since character 30 would otherwise be dropped as a control character.
        if (ch == kNonBreakingHyphenMark)
            out += kNonBreakingHyphen;
        else if (b >= 32 && b != 127)
            out.push_back(ch);
    }
    std::size_t b = 0;
    std::size_t e = out.size();
    while (b < e && static_cast<unsigned char>(out[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(out[e - 1]) <= 32)
        --e;
    return out.substr(b, e - b);
}

} // namespace zantoro
