/*
 * Copies JSON text in one pass from left to right and replaces what a strict parser would refuse.
 * Each step consumes one whole unit, either an escape, a surrogate pair or a UTF-8 sequence, so
 * the next step starts at a boundary. It knows nothing of JSON structure: missing brackets or
 * quotes stay as they are.
 */
#include "ai/JsonRepair.h"

#include <cstdint>

namespace zantoro {

namespace {

// A lone surrogate escape is replaced by an escape, a bad byte by the three UTF-8 bytes of the
// same character.
constexpr const char* kReplacementEscape = "\\ufffd";
constexpr const char* kReplacementBytes = "\xEF\xBF\xBD";

int HexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// The code unit of a "\uXXXX" escape starting at pos, or -1.
int EscapedUnit(const std::string& text, std::size_t pos)
{
    // The size test comes first, so the indexing below stays inside the text; six covers the
    // backslash, the "u" and four digits.
    if (pos + 6 > text.size() || text[pos] != '\\' || text[pos + 1] != 'u')
        return -1;
    int value = 0;
    for (std::size_t i = pos + 2; i < pos + 6; ++i) {
        const int digit = HexValue(text[i]);
        if (digit < 0)
            return -1;
        value = value * 16 + digit;
    }
    return value;
}

bool IsHigh(int unit)
{
    return unit >= 0xD800 && unit <= 0xDBFF;
}

// False for -1, as is IsHigh, so callers may pass the result of EscapedUnit untested.
bool IsLow(int unit)
{
    return unit >= 0xDC00 && unit <= 0xDFFF;
}

bool IsContinuation(const std::string& text, std::size_t pos)
{
    return pos < text.size() && (static_cast<unsigned char>(text[pos]) & 0xC0) == 0x80;
}

// Length of the well-formed UTF-8 sequence at pos (RFC 3629: no overlong
// forms, no encoded surrogates, nothing above U+10FFFF), or 0.
std::size_t Utf8Length(const std::string& text, std::size_t pos)
{
    const auto lead = static_cast<unsigned char>(text[pos]);
    if (lead < 0x80)
        return 1;
    std::size_t length = 0;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        // Narrows the second byte: E0 80 80 would be overlong and ED A0 80 would encode the
        // surrogate D800. The four-byte case below does the same for overlong forms and values
        // above U+10FFFF.
        low = lead == 0xE0 ? 0xA0 : 0x80;
        high = lead == 0xED ? 0x9F : 0xBF;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xF4 ? 0x8F : 0xBF;
    } else {
        return 0;
    }
    if (pos + length > text.size())
        return 0;
    const auto second = static_cast<unsigned char>(text[pos + 1]);
    if (second < low || second > high)
        return 0;
    for (std::size_t i = 2; i < length; ++i) {
        if (!IsContinuation(text, pos + i))
            return 0;
    }
    return length;
}

} // namespace

std::optional<std::string> RepairJsonText(const std::string& text)
{
    std::string out;
    out.reserve(text.size());
    bool changed = false;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\' && i + 1 < text.size() && text[i + 1] != 'u') {
            // Any other escape, "\\" included, is copied whole so that its
            // second character never starts an escape of its own.
            out.append(text, i, 2);
            i += 2;
            continue;
        }
        const int unit = EscapedUnit(text, i);
        if (unit >= 0) {
            if (IsHigh(unit) && IsLow(EscapedUnit(text, i + 6))) {
                out.append(text, i, 12);
                i += 12;
            } else if (IsHigh(unit) || IsLow(unit)) {
                out += kReplacementEscape;
                changed = true;
                // Only the lone half is consumed, so a valid pair right behind it is still
                // recognised.
                i += 6;
            } else {
                out.append(text, i, 6);
                i += 6;
            }
            continue;
        }
        const std::size_t length = Utf8Length(text, i);
        if (length == 0) {
            out += kReplacementBytes;
            changed = true;
            // Each bad byte gets its own replacement: E4 BD cut off at the end gives two.
            ++i;
            continue;
        }
        out.append(text, i, length);
        i += length;
    }
    if (!changed)
        return std::nullopt;
    return out;
}

} // namespace zantoro
