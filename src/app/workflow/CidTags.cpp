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

std::vector<std::string> ExtractCids(std::string_view text)
{
    std::vector<std::string> cids;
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
            cids.emplace_back(text.substr(digits, p - digits));
            from = p + kClose.size();
        } else {
            from = open + 1;
        }
    }
    return cids;
}

std::string StripParagraphControls(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        const auto b = static_cast<unsigned char>(ch);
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
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    int value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || ptr != text.data() + text.size() || text.empty())
        return 0;
    return value;
}

} // namespace zantoro
