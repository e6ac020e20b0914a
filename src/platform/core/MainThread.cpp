#include "platform/core/MainThread.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <memory>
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

// Held by a thread while it queues a call and taken by the main thread as
// the call starts: everything the caller did before queuing is then ordered
// before the call through a lock of ours. Qt's event queue orders it as well,
// but through locks inside Qt, which the thread sanitizer cannot see when
// Qt is not built with it.
std::mutex& HandOffLock()
{
    static std::mutex lock;
    return lock;
}

// One queued call to the main thread, in order with every other event.
void Queue(QCoreApplication* app, std::function<void()> call)
{
    std::lock_guard guard(HandOffLock());
    QMetaObject::invokeMethod(
        app,
        [call = std::move(call)] {
            {
                std::lock_guard handedOver(HandOffLock());
            }
            call();
        },
        Qt::QueuedConnection);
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
    Queue(app, [fn = std::move(fn)] { fn(); });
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
    // The caller waits on a completion of its own instead of Qt's blocking
    // connection, so what fn did is ordered before the caller goes on in a
    // way the thread sanitizer sees as well.
    struct Completion {
        std::mutex lock;
        std::condition_variable signal;
        bool done = false;
        // An exception thrown by fn belongs to the caller, not to the event loop.
        std::exception_ptr failure;
    };
    auto completion = std::make_shared<Completion>();
    Queue(app, [&fn, completion] {
        std::exception_ptr failure;
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
        std::lock_guard guard(completion->lock);
        completion->failure = failure;
        completion->done = true;
        completion->signal.notify_all();
    });
    std::unique_lock guard(completion->lock);
    completion->signal.wait(guard, [&] { return completion->done; });
    if (completion->failure)
        std::rethrow_exception(completion->failure);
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

void RunServingEvents(const std::function<void()>& fn, const std::function<void()>& betweenPasses)
{
    if (!QCoreApplication::instance() || !IsMainThread()) {
        fn();
        return;
    }
    std::atomic<bool> done{false};
    std::exception_ptr failure;
    std::thread worker([&] {
        try {
            fn();
        } catch (...) {
            failure = std::current_exception();
        }
        done.store(true);
        Post([] {}); // wakes the wait below at once
    });
    while (!done.load()) {
        WaitForEvents(kRefreshIntervalMs);
        if (betweenPasses)
            betweenPasses();
    }
    worker.join();
    // What fn handed to the main thread (its log lines) runs before the
    // caller goes on, so the caller's own later lines come after it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zantoro::mainthread
