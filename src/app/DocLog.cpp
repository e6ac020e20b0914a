/*
 * Holds back one document's log lines until GoLive replays them in order; later lines go straight
 * to the target.
 */
#include "app/DocLog.h"

#include "platform/os/DebugOutput.h"

namespace zantoro {

void TDocLog::AppendLine(const std::string& line)
{
    if (live_)
        Pass(line);
    else
        kept_.push_back(line);
}

void TDocLog::GoLive()
{
    if (live_)
        return;
    // Set before the replay, so a line appended meanwhile is passed on and kept_ stays unchanged
    // under the loop.
    live_ = true;
    for (const std::string& line : kept_)
        Pass(line);
    kept_.clear();
    kept_.shrink_to_fit();
}

void TDocLog::Pass(const std::string& line)
{
    if (target_)
        target_->AppendLine(line);
    else
        os::DebugOutput(line);
}

} // namespace zantoro
