#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <chrono>

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>

namespace zantoro::mainthread {

namespace {

std::thread::id FallbackMainId()
{
    static const std::thread::id id = std::this_thread::get_id();
    return id;
}

std::mutex& FallbackLock()
{
    static std::mutex lock;
    return lock;
}

} // namespace

bool IsMainThread()
{
    if (auto* app = QCoreApplication::instance())
        return QThread::currentThread() == app->thread();
    return std::this_thread::get_id() == FallbackMainId();
}

void Post(std::function<void()> fn)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        std::lock_guard guard(FallbackLock());
        fn();
        return;
    }
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}

void Invoke(const std::function<void()>& fn)
{
    auto* app = QCoreApplication::instance();
    if (!app) {
        std::lock_guard guard(FallbackLock());
        fn();
        return;
    }
    if (QThread::currentThread() == app->thread()) {
        fn();
        return;
    }
    // An exception thrown by fn belongs to the caller, not to the event loop.
    std::exception_ptr failure;
    QMetaObject::invokeMethod(
        app,
        [&fn, &failure] {
            try {
                fn();
            } catch (...) {
                failure = std::current_exception();
            }
        },
        Qt::BlockingQueuedConnection);
    if (failure)
        std::rethrow_exception(failure);
}

void ProcessEvents()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

void ProcessEventsPaced(int intervalMs)
{
    using Clock = std::chrono::steady_clock;
    static Clock::time_point last{};
    const auto now = Clock::now();
    if (now - last < std::chrono::milliseconds(intervalMs))
        return;
    ProcessEvents();
    last = Clock::now();
}

void WaitForEvents(int maxMs)
{
    if (!QCoreApplication::instance())
        return;
    // The timer bounds the wait: its event ends it when nothing else comes.
    QTimer bound;
    bound.setSingleShot(true);
    bound.start(std::max(0, maxMs));
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace zantoro::mainthread
