#pragma once

namespace zantoro {

class TLumetraTask;

// The run's worker pool as one document's check uses it: tasks go in,
// finished tasks come back through the task-done handler during
// CollectDone. Main thread only.
class ITaskSink {
public:
    virtual ~ITaskSink() = default;
    virtual void AddTask(TLumetraTask* task) = 0;
    // Hands every finished task to the task-done handler.
    virtual void CollectDone() = 0;
};

} // namespace zantoro
