#include "platform/wordproc/WaitHook.h"

#include <utility>

namespace zantoro::wordproc {

namespace {

thread_local std::function<bool()> currentHook;

} // namespace

ScopedWaitHook::ScopedWaitHook(std::function<bool()> hook) : previous_(std::exchange(currentHook, std::move(hook))) {}

ScopedWaitHook::~ScopedWaitHook()
{
    currentHook = std::move(previous_);
}

bool CallWaitHook()
{
    // A copy: the hook may process events that install or remove hooks.
    const auto hook = currentHook;
    return hook && hook();
}

} // namespace zantoro::wordproc
