/*
 * Measures and repairs UTF-8 text without keeping any state. Two decoders share the work: a
 * lenient one yields code points for the width and count functions, and a strict one yields only
 * sequence lengths and drives ValidUtf8. Each scanning loop moves on by at least one byte per
 * pass, so malformed text cannot stall it.
 */
#include "platform/spreadsheet/TextWidth.h"

#include <algorithm>
#include <cstdint>

namespace zantoro::spreadsheet {

namespace {

bool IsWide(std::uint32_t cp)
{
    return (cp >= 0x1100 && cp <= 0x115F) || (cp >= 0x2E80 && cp <= 0x303E) || (cp >= 0x3041 && cp <= 0x33FF) ||
           (cp >= 0x3400 && cp <= 0x4DBF) || (cp >= 0x4E00 && cp <= 0x9FFF) || (cp >= 0xA000 && cp <= 0xA4CF) ||
           (cp >= 0xAC00 && cp <= 0xD7A3) || (cp >= 0xF900 && cp <= 0xFAFF) || (cp >= 0xFE30 && cp <= 0xFE4F) ||
           (cp >= 0xFF00 && cp <= 0xFF60) || (cp >= 0xFFE0 && cp <= 0xFFE6) || (cp >= 0x20000 && cp <= 0x3FFFD);
}

// Decodes one code point at text[i] and advances i; an invalid sequence
// yields the single byte as its own "character".
std::uint32_t NextCodePoint(std::string_view text, std::size_t& i)
{
    const auto b0 = static_cast<unsigned char>(text[i]);
    int extra = 0;
    std::uint32_t cp = b0;
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        extra = 3;
        cp = b0 & 0x07;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if (b0 >= 0xC2 && b0 < 0xE0) {
        extra = 1;
        cp = b0 & 0x1F;
    }
    // ASCII, a stray byte and a sequence cut off by the end of the text all take a single byte.
    // With E4 B8 at the end, extra is 2 and i + 2 reaches size(), so E4 and B8 count as two
    // characters.
    if (extra == 0 || i + static_cast<std::size_t>(extra) >= text.size()) {
        ++i;
        return b0;
    }
    for (int k = 1; k <= extra; ++k) {
        const auto b = static_cast<unsigned char>(text[i + k]);
        if ((b & 0xC0) != 0x80) {
            ++i;
            return b0;
        }
        // Each continuation byte adds six bits: E4 B8 AD gives 0x4, 0x138 and then 0x4E2D, which
        // IsWide counts as double.
        cp = (cp << 6) | (b & 0x3F);
    }
    i += static_cast<std::size_t>(extra) + 1;
    return cp;
}

// Length of the well-formed UTF-8 sequence at text[i] that XML accepts,
// or 0 when there is none.
std::size_t ValidSequenceLength(std::string_view text, std::size_t i)
{
    auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
    auto cont = [&](std::size_t k, unsigned char lo, unsigned char hi) {
        return i + k < text.size() && at(k) >= lo && at(k) <= hi;
    };
    const unsigned char b0 = at(0);
    if (b0 < 0x80)
        return 1;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        return cont(1, 0x80, 0xBF) ? 2 : 0;
    if (b0 >= 0xE0 && b0 <= 0xEF) {
        // E0 with a lower second byte would be an overlong form, and ED with a higher one a
        // surrogate.
        const unsigned char lo = b0 == 0xE0 ? 0xA0 : 0x80;
        const unsigned char hi = b0 == 0xED ? 0x9F : 0xBF;
        if (!cont(1, lo, hi) || !cont(2, 0x80, 0xBF))
            return 0;
        if (b0 == 0xEF && at(1) == 0xBF && (at(2) == 0xBE || at(2) == 0xBF))
            return 0;
        return 3;
    }
    if (b0 >= 0xF0 && b0 <= 0xF4) {
        // F0 is narrowed against overlong forms, F4 against values above U+10FFFF.
        const unsigned char lo = b0 == 0xF0 ? 0x90 : 0x80;
        const unsigned char hi = b0 == 0xF4 ? 0x8F : 0xBF;
        return cont(1, lo, hi) && cont(2, 0x80, 0xBF) && cont(3, 0x80, 0xBF) ? 4 : 0;
    }
    return 0;
}

} // namespace

std::string ValidUtf8(std::string text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const std::size_t n = ValidSequenceLength(text, i);
        if (n == 0)
            break;
        i += n;
    }
    // Here i is the length of the valid prefix; when that is not the whole text, the repair below
    // starts from it.
    if (i == text.size())
        return text;
    std::string out = text.substr(0, i);
    while (i < text.size()) {
        const std::size_t n = ValidSequenceLength(text, i);
        // Only one byte is given up per replacement, so scanning resumes at the very next one: E4
        // B8 41 becomes two U+FFFD followed by "A".
        if (n == 0) {
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(text, i, n);
            i += n;
        }
    }
    return out;
}

double DisplayWidth(std::string_view line)
{
    double width = 0;
    std::size_t i = 0;
    while (i < line.size()) {
        const std::uint32_t cp = NextCodePoint(line, i);
        width += IsWide(cp) ? 2.0 : 1.0;
    }
    return width;
}

std::size_t CodePointCount(std::string_view text)
{
    std::size_t count = 0;
    std::size_t i = 0;
    while (i < text.size()) {
        NextCodePoint(text, i);
        ++count;
    }
    return count;
}

double LongestLineWidth(std::string_view text)
{
    double widest = 0;
    std::size_t start = 0;
    // The <= admits the empty line after a final LF. Without a further LF, end is size() and start
    // becomes size() + 1, which ends the loop.
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        widest = std::max(widest, DisplayWidth(line));
        start = end + 1;
    }
    return widest;
}

} // namespace zantoro::spreadsheet
