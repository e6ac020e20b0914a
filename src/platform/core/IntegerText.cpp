#include "platform/core/IntegerText.h"

#include <charconv>

namespace zantoro {

std::optional<std::int64_t> ParseInteger(std::string_view text)
{
    // from_chars takes a "-" but no "+"; a sign alone is no number.
    if (!text.empty() && text.front() == '+') {
        text.remove_prefix(1);
        if (!text.empty() && text.front() == '-')
            return std::nullopt;
    }
    if (text.empty())
        return std::nullopt;
    std::int64_t value = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, value, 10);
    if (ec != std::errc() || ptr != end)
        return std::nullopt;
    return value;
}

} // namespace zantoro
