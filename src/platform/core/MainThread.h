#pragma once

#include <functional>

namespace zantoro::mainthread {

// True on the thread that runs Qt's event loop (or, before a
// QCoreApplication exists, on the thread that first asked).
bool IsMainThread();

// Hands fn to the main thread without waiting; calls posted from one thread
// run in the order they were posted. On the main thread itself fn is queued
// too, so it never runs inside the caller's stack frame.
// Without a QCoreApplication fn runs at once on the calling thread.
void Post(std::function<void()> fn);

// Runs fn on the main thread and waits for it to finish. On the main thread
// it runs fn directly. The main thread must process events while a worker
// waits here, which every wait loop of the program does.
// An exception thrown by fn is rethrown in the caller.
// Without a QCoreApplication fn runs at once on the calling thread.
void Invoke(const std::function<void()>& fn);

// One pass of "process messages": lets queued hand-offs and window events run.
void ProcessEvents();

// About one screen refresh.
inline constexpr int kRefreshIntervalMs = 16;

// A pass of ProcessEvents when at least intervalMs have gone by since the
// last paced pass, else nothing. For callers that ask far more often than a
// screen refreshes (once per paragraph of a long document): the window still
// repaints and answers at that rate, without a repaint per call.
void ProcessEventsPaced(int intervalMs = kRefreshIntervalMs);

// Processes the events that are waiting; when there are none, waits for the
// next one (a posted call, a timer, a window event) for at most maxMs, and
// processes it. Lets a wait loop sleep until there is work.
void WaitForEvents(int maxMs);

// Runs fn on a thread of its own while the main thread goes on processing
// events, and returns when fn has finished, so one long step (opening a
// large document) does not freeze the window. fn must not touch widgets;
// its log lines reach the window as every worker's do, before this call
// returns. betweenPasses, when
// given, runs on the main thread after each pass of events (to hand fn what
// the user did meanwhile). An exception thrown by fn is rethrown here. Off
// the main thread, or without a QCoreApplication, fn runs at once on the
// calling thread.
void RunServingEvents(const std::function<void()>& fn, const std::function<void()>& betweenPasses = {});

} // namespace zantoro::mainthread
