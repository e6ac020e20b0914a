/*
 * Installs itself as the log target on construction and puts back the one it found on destruction,
 * so nested captures must end in reverse order.
 */
#include "support/support_LogCapture.h"

namespace zantoro::test {

LogCapture::LogCapture() : previous_(LogMemo())
{
    SetLogMemo(this);
}

LogCapture::~LogCapture()
{
    SetLogMemo(previous_);
}

std::vector<std::string> LogCapture::Messages() const
{
    // The prefix "[yyyy-mm-dd hh:nn:ss.zzz] " is 26 bytes.
    std::vector<std::string> out;
    out.reserve(lines_.size());
    // A shorter line is kept whole, because substr throws when its start lies past the end.
    for (const auto& l : lines_)
        out.push_back(l.size() >= 26 ? l.substr(26) : l);
    return out;
}

// Searches whole lines, timestamp prefix included.
bool LogCapture::Contains(const std::string& fragment) const
{
    for (const auto& l : lines_)
        if (l.find(fragment) != std::string::npos)
            return true;
    return false;
}

} // namespace zantoro::test
