/*
 * Scans the answer for ITEM tags, cuts it into one block per tag and reads four values from each
 * block. A value runs from its opening tag to the next known tag of either kind, so closing tags
 * are optional. The scanning helpers pass 1-based positions to each other and use 0 for "none",
 * which callers test before slicing. At and Slice are the places where positions become 0-based.
 */
#include "app/workflow/AnswerParser.h"

#include "store/logger.h"

#include <exception>

namespace zantoro {

namespace {

char Upper(char c)
{
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool IsLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool IsOpenBracket(char c)
{
    return c == '[' || c == '<';
}

bool IsCloseBracket(char c)
{
    return c == ']' || c == '>';
}

// text[pos] with a 1-based pos known to be inside text.
char At(std::string_view text, int pos)
{
    return text[static_cast<std::size_t>(pos - 1)];
}

// Lengths are compared first, so a longer or shorter word never matches by its beginning. A tag
// with another name, such as [@NOTE], does not end a value and stays in its text.
bool IsKnownName(std::string_view letters)
{
    static constexpr std::string_view kNames[] = {"ITEM", "CID", "ORI", "FIX", "TYPE"};
    for (std::string_view name : kNames) {
        if (letters.size() != name.size())
            continue;
        bool same = true;
        for (std::size_t i = 0; i < name.size() && same; ++i)
            same = Upper(letters[i]) == name[i];
        if (same)
            return true;
    }
    return false;
}

std::string Trim(std::string_view s)
{
    std::size_t b = 0, e = s.size();
    // The unsigned cast keeps UTF-8 text whole: where char is signed, bytes from 0x80 up would be
    // negative and be trimmed as blanks.
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return std::string(s.substr(b, e - b));
}

// The text from position from (1-based) up to and including position to.
std::string_view Slice(std::string_view text, int from, int to)
{
    if (to < from)
        return {};
    return text.substr(static_cast<std::size_t>(from - 1), static_cast<std::size_t>(to - from + 1));
}

} // namespace

int FindTag(std::string_view text, std::string_view name, int from)
{
    const int len = static_cast<int>(text.size());
    const int l = static_cast<int>(name.size());
    if (from < 1)
        from = 1;
    // The bound leaves room for the closing bracket: "[@ORI]" has 6 bytes and l is 3, so p = 1 is
    // the last start that fits.
    for (int p = from; p + 2 + l <= len; ++p) {
        if (!IsOpenBracket(At(text, p)) || At(text, p + 1) != '@')
            continue;
        bool same = true;
        for (int i = 0; i < l && same; ++i)
            same = Upper(At(text, p + 2 + i)) == Upper(name[static_cast<std::size_t>(i)]);
        if (same && IsCloseBracket(At(text, p + 2 + l)))
            return p;
    }
    return 0;
}

// The result may be one past the end when the tag closes the text; Slice then yields an empty
// value.
int PosAfterTag(std::string_view text, int pos)
{
    const int len = static_cast<int>(text.size());
    for (int p = pos + 1; p <= len; ++p) {
        if (p >= 1 && IsCloseBracket(At(text, p)))
            return p + 1;
    }
    return 0;
}

bool IsKnownTagAt(std::string_view text, int pos)
{
    const int len = static_cast<int>(text.size());
    if (pos < 1 || pos > len || !IsOpenBracket(At(text, pos)))
        return false;
    int q = pos + 1;
    if (q > len)
        return false;
    if (At(text, q) == '@') {
        ++q;
    } else if (At(text, q) == '/') {
        ++q;
        // The "@" is optional after a slash but required in an opening tag, so "[/ORI]" counts as
        // a tag and "[ORI]" stays text.
        if (q <= len && At(text, q) == '@')
            ++q;
    } else {
        return false;
    }
    int r = q;
    while (r <= len && IsLetter(At(text, r)))
        ++r;
    // Requires at least one letter and a bracket straight after the letters; "<3" or "[@ORI x]" is
    // left as text.
    if (r == q || r > len || !IsCloseBracket(At(text, r)))
        return false;
    return IsKnownName(Slice(text, q, r - 1));
}

int FindNextKnownTag(std::string_view text, int from)
{
    const int len = static_cast<int>(text.size());
    if (from < 1)
        from = 1;
    for (int p = from; p <= len; ++p) {
        if (IsOpenBracket(At(text, p)) && IsKnownTagAt(text, p))
            return p;
    }
    return 0;
}

std::string GetTagValue(std::string_view text, std::string_view name, int from)
{
    const int s = FindTag(text, name, from);
    if (s == 0)
        return {};
    const int c = PosAfterTag(text, s);
    if (c == 0)
        return {};
    int e = FindNextKnownTag(text, c);
    // Without a further tag the value reaches the end of the text; e is one past it because the
    // slice stops at e - 1.
    if (e == 0)
        e = static_cast<int>(text.size()) + 1;
    return Trim(Slice(text, c, e - 1));
}

bool ParseAnswer(std::string_view answer, std::vector<TFindingRow>& results)
{
    bool added = false;
    int p = 1;
    while (true) {
        const int s = FindTag(answer, "ITEM", p);
        if (s == 0)
            break;
        const int c = PosAfterTag(answer, s);
        if (c == 0)
            break;
        const int n = FindTag(answer, "ITEM", c);
        // A block ends just before the next ITEM tag. In "[@ITEM][@CID]3[@ORI]abc[@FIX]abd" there
        // is none, so the block is bytes 8 to 32 and gives "3", "abc", "abd" and an empty type.
        const int blockEnd = n > 0 ? n - 1 : static_cast<int>(answer.size());
        // The try stands inside the loop so that an error in one block is logged and the following
        // blocks are still read.
        try {
            const std::string_view block = Slice(answer, c, blockEnd);
            std::string cid = GetTagValue(block, "CID", 1);
            std::string ori = GetTagValue(block, "ORI", 1);
            std::string fix = GetTagValue(block, "FIX", 1);
            std::string type = GetTagValue(block, "TYPE", 1);
            if (!ori.empty() || !fix.empty()) {
                results.push_back(TFindingRow{std::move(cid), std::move(ori), std::move(fix), std::move(type)});
                added = true;
            }
        } catch (const std::exception& e) {
            Log(std::string("警告: 解析单个 ITEM 块失败: ") + e.what());
        }
        if (n == 0)
            break;
        // n lies behind the current tag, so each round moves forward and the loop ends.
        p = n;
    }
    return added;
}

} // namespace zantoro
