/*
 * Writes the tags that tell which chapter a stretch of chunk text belongs to, and reads them back.
 * Both readers run on one scanner that reports a well-formed tag with its offsets: one collects
 * the ids, the other treats the text up to the next tag as that chapter's. An id stays text until
 * CidToInt makes it a number, where 0 stands for no usable id.
 */
#include "app/workflow/CidTags.h"

#include "office/StripControlChars.h"

#include <charconv>

namespace zantoro {

namespace {

constexpr std::string_view kOpen = "[@CID]";
constexpr std::string_view kClose = "[/@CID]";

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

std::string CidTagLine(std::string_view cid)
{
    std::string line;
    line.reserve(kOpen.size() + cid.size() + kClose.size() + 1);
    line.append(kOpen).append(cid).append(kClose).push_back('\n');
    return line;
}

std::string CidTagLine(int cid)
{
    return CidTagLine(std::to_string(cid));
}

namespace {

// Calls visit(cid, tagStart, tagEnd) for every well-formed tag, in order.
template <typename Visit> void ForEachCidTag(std::string_view text, Visit visit)
{
    std::size_t from = 0;
    while (true) {
        const std::size_t open = text.find(kOpen, from);
        if (open == std::string_view::npos)
            break;
        std::size_t p = open + kOpen.size();
        const std::size_t digits = p;
        while (p < text.size() && IsDigit(text[p]))
            ++p;
        if (p > digits && text.substr(p, kClose.size()) == kClose) {
            from = p + kClose.size();
            visit(text.substr(digits, p - digits), open, from);
        } else {
            // A malformed tag costs one byte, not the digits behind it, so a good tag right after
            // it is still seen: "[@CID]1[@CID]2[/@CID]" yields 2.
            from = open + 1;
        }
    }
}

} // namespace

std::vector<std::string> ExtractCids(std::string_view text)
{
    std::vector<std::string> cids;
    ForEachCidTag(text, [&](std::string_view cid, std::size_t, std::size_t) { cids.emplace_back(cid); });
    return cids;
}

std::string CidOfFragment(std::string_view text, std::string_view fragment)
{
    if (fragment.empty())
        return {};
    std::string found;
    std::string_view cid;
    std::size_t stretchStart = std::string_view::npos;
    // Closes the stretch that began at the last tag. Text before the first tag has no owner and is
    // skipped, and a filled found keeps the first match.
    auto search = [&](std::size_t stretchEnd) {
        if (found.empty() && stretchStart != std::string_view::npos &&
            text.substr(stretchStart, stretchEnd - stretchStart).find(fragment) != std::string_view::npos)
            found = std::string(cid);
    };
    ForEachCidTag(text, [&](std::string_view tagCid, std::size_t open, std::size_t end) {
        search(open);
        cid = tagCid;
        stretchStart = end;
    });
    // The last stretch has no tag after it to close it.
    search(text.size());
    return found;
}

std::string StripParagraphControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
        // Bytes above 127 pass, which keeps multi-byte UTF-8 characters whole.
        const bool control = (b < 32 && b != 9 && b != 10) || b == 127;
        if (ch == kNonBreakingHyphenMark)
            out += kNonBreakingHyphen;
        else if (!control)
            out.push_back(ch);
    }
    return out;
}

int CidToInt(std::string_view text)
{
    // Leading blanks are skipped, as the number reader of the stored
    // settings does; anything else that is not a digit makes the text no number.
    std::size_t b = 0;
    while (b < text.size() && static_cast<unsigned char>(text[b]) <= 32)
        ++b;
    text.remove_prefix(b);
    // from_chars accepts no plus sign, so it goes first: " +12" gives 12.
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // An overflow shows in ec, trailing text in ptr: "12a" gives 0, not 12.
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty())
        return 0;
    return value;
}

} // namespace zantoro
