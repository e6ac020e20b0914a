#pragma once

#include "ai/ThreadPool.h"
#include "app/workflow/TaskSink.h"

namespace zantoro {

// The document's worker pool behind the check workflow's sink; not owned.
class TPoolTaskSink : public ITaskSink {
public:
    explicit TPoolTaskSink(TSimpleThreadPool& pool) : pool_(pool) {}
    void AddTask(TLumetraTask* task) override { pool_.AddTask(task); }
    void CollectDone() override { pool_.CollectDone(); }

private:
    TSimpleThreadPool& pool_;
};

} // namespace zantoro
