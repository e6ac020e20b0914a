/*
 * Measures and cuts UTF-8 text in UTF-16 units by looking at lead bytes, and compares strings
 * ignoring ASCII case.
 */
#include "platform/wordproc/Utf8.h"

namespace zantoro::wordproc {

std::int64_t Utf16Length(std::string_view utf8)
{
    std::int64_t units = 0;
    for (unsigned char c : utf8) {
        // Continuation bytes add nothing; a four-byte character adds a second unit below, so "a"
        // plus one such character gives 3.
        if ((c & 0xC0) != 0x80)
            ++units;
        if (c >= 0xF0)
            ++units;
    }
    return units;
}

std::size_t ByteOffsetOfUnits(std::string_view utf8, std::int64_t units)
{
    std::size_t i = 0;
    while (i < utf8.size() && units > 0) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        std::size_t len = 1;
        if (c >= 0xF0)
            len = 4;
        else if (c >= 0xE0)
            len = 3;
        else if (c >= 0xC0)
            len = 2;
        // May reach -1: asking for one unit of a four-byte character returns offset 4, behind it.
        units -= len == 4 ? 2 : 1;
        i += len;
    }
    // A sequence cut off at the end can carry i past the text.
    return i < utf8.size() ? i : utf8.size();
}

bool EqualsIgnoreAsciiCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return true;
}

} // namespace zantoro::wordproc
