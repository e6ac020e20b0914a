#pragma once

#include <functional>
#include <utility>

namespace zantoro {

// Runs a clean-up on every way out of a scope, errors included. The clean-up
// must not throw; anything it throws is swallowed so it never hides the
// error that is leaving the scope.
class ScopeExit {
public:
    explicit ScopeExit(std::function<void()> fn) : fn_(std::move(fn)) {}
    ~ScopeExit()
    {
        if (!fn_)
            return;
        try {
            fn_();
        } catch (...) {
        }
    }
    ScopeExit(const ScopeExit&) = delete;
    ScopeExit& operator=(const ScopeExit&) = delete;

private:
    std::function<void()> fn_;
};

} // namespace zantoro
