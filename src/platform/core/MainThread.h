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

} // namespace zantoro::mainthread
