#include "app/workflow/TaskFailureLog.h"

#include <algorithm>

namespace zantoro {

std::string TTaskFailureLog::Note(const TLumetraTask& task)
{
    // A task failed for an exceeded context is judged once it is split or
    // found unsplittable; its halves are tasks of their own.
    if (task.Status != tsFailed || task.Split || task.ContextTooLong || !noted_.insert(&task).second)
        return "";
    auto known = std::find_if(reasons_.begin(), reasons_.end(),
                              [&](const auto& reason) { return reason.first == task.ErrorText; });
    if (known != reasons_.end()) {
        ++known->second;
        return "";
    }
    reasons_.emplace_back(task.ErrorText, 1);
    if (task.FailureLogged)
        return "";
    return "任务 #" + task.Id + " 失败：" + task.ErrorText;
}

std::vector<std::string> TTaskFailureLog::Finish(const std::vector<std::unique_ptr<TLumetraTask>>& tasks)
{
    std::vector<std::string> lines;
    for (const auto& task : tasks) {
        std::string line = Note(*task);
        if (!line.empty())
            lines.push_back(std::move(line));
    }
    for (const auto& [reason, count] : reasons_) {
        if (count > 1)
            lines.push_back("共 " + std::to_string(count) + " 个任务因同一原因失败：" + reason);
    }
    return lines;
}

} // namespace zantoro
