/*
 * Cuts UTF-8 text into pieces of limited byte size. SplitTextByBytes takes piece after piece off
 * the front of the text and asks FindBreakPos for the length of each. FindBreakPos gets its upper
 * bound from Utf8FloorCut, then walks the characters up to that bound, decoding them to find their
 * break class. No state is kept between calls.
 */
#include "app/workflow/Utf8Cut.h"

namespace zantoro {

namespace {

// pos must lie in 1 to s.size(); nothing is checked here, so callers test the range first.
unsigned char ByteAt(std::string_view s, int pos)
{
    return static_cast<unsigned char>(s[pos - 1]);
}

bool IsContinuation(unsigned char b)
{
    return (b & 0xC0) == 0x80;
}

enum class BreakClass { None, Blank, Comma, Semicolon, SentenceEnd };

BreakClass ClassOf(std::uint32_t cp)
{
    switch (cp) {
    case 0x21:   // !
    case 0x3F:   // ?
    case 0x3002: // 。
    case 0xFF01: // ！
    case 0xFF1F: // ？
        return BreakClass::SentenceEnd;
    case 0x3B:   // ;
    case 0xFF1B: // ；
        return BreakClass::Semicolon;
    case 0x2C:   // ,
    case 0xFF0C: // ，
        return BreakClass::Comma;
    case 0x20:   // blank
    case 0x3000: // ideographic space
        return BreakClass::Blank;
    default:
        return BreakClass::None;
    }
}

} // namespace

int Utf8CharLen(std::string_view s, int pos)
{
    if (pos < 1 || pos > static_cast<int>(s.size()))
        return 1;
    const unsigned char b = ByteAt(s, pos);
    if (b < 0x80)
        return 1;
    if ((b & 0xE0) == 0xC0)
        return 2;
    if ((b & 0xF0) == 0xE0)
        return 3;
    if ((b & 0xF8) == 0xF0)
        return 4;
    return 1;
}

std::uint32_t Utf8DecodeAt(std::string_view s, int pos, int len)
{
    if (len < 1 || len > 4 || pos < 1 || pos + len - 1 > static_cast<int>(s.size()))
        return 63;
    const unsigned char lead = ByteAt(s, pos);
    std::uint32_t cp = 0;
    switch (len) {
    case 1:
        return lead;
    case 2:
        cp = lead & 0x1F;
        break;
    case 3:
        cp = lead & 0x0F;
        break;
    default:
        cp = lead & 0x07;
        break;
    }
    // Continuation bytes add their low six bits: E3 80 82 gives 3, then 0xC0, then 0x3002.
    for (int i = 1; i < len; ++i)
        cp = (cp << 6) | (ByteAt(s, pos + i) & 0x3F);
    return cp;
}

int Utf8FloorCut(std::string_view s, int n)
{
    if (n <= 0)
        return 0;
    const int size = static_cast<int>(s.size());
    if (n > size)
        n = size;
    if (n == 0)
        return 0;
    int p = n;
    // Steps back to the lead byte. For "a。" with n = 3, p goes from 3 to 2; the character would
    // end at 4, so the result is 1.
    while (p > 1 && IsContinuation(ByteAt(s, p)))
        --p;
    const int len = Utf8CharLen(s, p);
    return p + len - 1 <= n ? p + len - 1 : p - 1;
}

int FindBreakPos(std::string_view s, int maxBytes)
{
    const int b = Utf8FloorCut(s, maxBytes);
    if (b == 0)
        return Utf8CharLen(s, 1);

    // Later breaks overwrite earlier ones of their class; 0 means none was found, since real
    // positions start at 1.
    int sentence = 0, semicolon = 0, comma = 0, blank = 0;
    int p = 1;
    while (p <= b) {
        const int len = Utf8CharLen(s, p);
        const int last = p + len - 1;
        if (last > b)
            break;
        switch (ClassOf(Utf8DecodeAt(s, p, len))) {
        case BreakClass::SentenceEnd:
            sentence = last;
            break;
        case BreakClass::Semicolon:
            semicolon = last;
            break;
        case BreakClass::Comma:
            comma = last;
            break;
        case BreakClass::Blank:
            blank = last;
            break;
        case BreakClass::None:
            break;
        }
        p += len;
    }
    // Class goes before position: "Hi! a, b" with a limit of 8 is cut at 3, although the comma at
    // 6 is nearer the limit.
    if (sentence > 0)
        return sentence;
    if (semicolon > 0)
        return semicolon;
    if (comma > 0)
        return comma;
    if (blank > 0)
        return blank;
    return b;
}

std::vector<std::string> SplitTextByBytes(std::string_view text, int maxBytes)
{
    std::vector<std::string> pieces;
    std::string_view rest = text;
    while (static_cast<long long>(rest.size()) > maxBytes) {
        int p = FindBreakPos(rest, maxBytes);
        if (p < 1)
            p = maxBytes > 0 ? maxBytes : 1;
        // A truncated last character can claim more bytes than are left, and remove_prefix must
        // not go past the end.
        if (p > static_cast<int>(rest.size()))
            p = static_cast<int>(rest.size());
        pieces.emplace_back(rest.substr(0, static_cast<std::size_t>(p)));
        rest.remove_prefix(static_cast<std::size_t>(p));
    }
    if (!rest.empty())
        pieces.emplace_back(rest);
    return pieces;
}

} // namespace zantoro
