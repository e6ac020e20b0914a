/*
 * Checks how TTaskFailureLog turns failed tasks into log lines. Note is called as tasks end and
 * returns a line the first time a reason appears, or an empty string; Finish then goes over the
 * tasks and returns the lines still due, such as a count for a reason shared by several tasks.
 */
#include "app/workflow/TaskFailureLog.h"

#include <gtest/gtest.h>

namespace zantoro {
namespace {

std::unique_ptr<TLumetraTask> Task(const std::string& id, int status, const std::string& error = {},
                                   bool workerLogged = false)
{
    auto task = std::make_unique<TLumetraTask>();
    task->Id = id;
    task->Status = status;
    task->ErrorText = error;
    task->FailureLogged = workerLogged;
    return task;
}

const std::string kKey = "API密钥无效或已过期（HTTP 401）：请在连接管理中检查API密钥（服务返回：bad key）";
const std::string kBlocked = "内容被AI服务的内容审核拦截（结束原因：content_filter）";

TEST(TaskFailureLog, EachReasonOnceThenOneLineWithTheCount)
{
    std::vector<std::unique_ptr<TLumetraTask>> tasks;
    tasks.push_back(Task("1", tsFailed, kKey));
    tasks.push_back(Task("2", tsSucceeded));
    tasks.push_back(Task("3", tsFailed, kKey));
    tasks.push_back(Task("4", tsFailed, kBlocked));
    tasks.push_back(Task("5", tsCancelled, "已取消"));
    tasks.push_back(Task("6", tsFailed, kKey));
    // Tasks 1, 3 and 6 share a reason, so only task 1 gets a line and Finish reports 3. The reason
    // of task 4 occurs once and gets no count, and the cancelled task gets no line at all.
    TTaskFailureLog log;
    std::vector<std::string> now;
    for (const auto& task : tasks)
        now.push_back(log.Note(*task));
    EXPECT_EQ(now, (std::vector<std::string>{"任务 #1 失败：" + kKey, "", "", "任务 #4 失败：" + kBlocked, "", ""}));
    EXPECT_EQ(log.Note(*tasks[0]), "") << "a task is noted once";
    EXPECT_EQ(log.Finish(tasks), (std::vector<std::string>{"共 3 个任务因同一原因失败：" + kKey}));
}

TEST(TaskFailureLog, AWorkerLineCountsAsTheReasonsLine)
{
    std::vector<std::unique_ptr<TLumetraTask>> tasks;
    // FailureLogged is set, so Note stays silent even for the first task, yet both still count in
    // Finish.
    tasks.push_back(Task("1", tsFailed, "AI未返回有效内容", true));
    tasks.push_back(Task("2", tsFailed, "AI未返回有效内容", true));
    TTaskFailureLog log;
    EXPECT_EQ(log.Note(*tasks[0]), "");
    EXPECT_EQ(log.Note(*tasks[1]), "");
    EXPECT_EQ(log.Finish(tasks), (std::vector<std::string>{"共 2 个任务因同一原因失败：AI未返回有效内容"}));
}

TEST(TaskFailureLog, ATooLongTaskIsNotedOnlyWhenItCannotBeSplit)
{
    std::vector<std::unique_ptr<TLumetraTask>> tasks;
    tasks.push_back(Task("1", tsFailed, "上下文超长（AI模型Token超出限制）"));
    tasks.push_back(Task("2", tsFailed, "上下文超长（AI模型Token超出限制）"));
    tasks[0]->ContextTooLong = true;
    tasks[1]->ContextTooLong = true;
    TTaskFailureLog log;
    // While ContextTooLong is set the task may still be split, so Note holds its line back.
    EXPECT_EQ(log.Note(*tasks[0]), "");
    EXPECT_EQ(log.Note(*tasks[1]), "");
    // Task 1 was split into halves, task 2 had no room for a cut.
    tasks[0]->Split = true;
    // With the flag cleared and no split, the failure is final, and Finish supplies the line held
    // back before.
    tasks[1]->ContextTooLong = false;
    EXPECT_EQ(log.Finish(tasks), (std::vector<std::string>{"任务 #2 失败：上下文超长（AI模型Token超出限制）"}));
}

} // namespace
} // namespace zantoro
