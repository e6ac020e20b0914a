#pragma once

#include <chrono>
#include <functional>

namespace zantoro::test {

// Serves the calling thread's Qt events (the main thread's queued calls and
// timers included) until done() holds or the timeout passes; returns whether
// done() held. The one wait loop of the tests: a test never sleeps for a
// fixed time hoping that something has happened.
bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

} // namespace zantoro::test
