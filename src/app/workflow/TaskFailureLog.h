#pragma once

#include "ai/LumetraTask.h"

#include <memory>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

namespace zantoro {

// Tells the user why a document's tasks failed, once per reason: the first
// task that fails for a reason logs it when it is handed back; at the
// document's end a reason that several tasks share gets one line with their
// count. A cancel is the user's own act and no failure. One per document;
// main thread only.
class TTaskFailureLog {
public:
    // A task the pool handed back. Returns the line to log now, or "" when
    // there is none: no failure, a task that may still be split, or a reason
    // that was logged already (by an earlier task or by the worker).
    std::string Note(const TLumetraTask& task);
    // After the last hand-back: notes the failures not noted yet (a task too
    // long that could not be split) and returns the lines to log.
    std::vector<std::string> Finish(const std::vector<std::unique_ptr<TLumetraTask>>& tasks);

private:
    // Reasons in the order they first occurred, with their task counts.
    std::vector<std::pair<std::string, int>> reasons_;
    std::unordered_set<const TLumetraTask*> noted_;
};

} // namespace zantoro
