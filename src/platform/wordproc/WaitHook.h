#pragma once

#include <functional>

namespace zantoro::wordproc {

// What the calling thread does while the word processor waits for an
// outside program (a document conversion): the hook runs about every 20 ms,
// processes the caller's pending events and answers true when the caller
// wants the wait given up, which then ends the outside program. One hook
// per thread, installed for a scope (scopes nest); without one a wait just
// waits, so a conversion on another thread never runs the GUI thread's hook.
class ScopedWaitHook {
public:
    explicit ScopedWaitHook(std::function<bool()> hook);
    ~ScopedWaitHook();
    ScopedWaitHook(const ScopedWaitHook&) = delete;
    ScopedWaitHook& operator=(const ScopedWaitHook&) = delete;

private:
    std::function<bool()> previous_;
};

// Runs the calling thread's hook: true when the wait is to be given up.
bool CallWaitHook();

} // namespace zantoro::wordproc
