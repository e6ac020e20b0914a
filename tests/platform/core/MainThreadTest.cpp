/*
 * Checks how work moves between the main thread and others: Invoke makes a worker wait for a call
 * run on the main thread, Post queues a call for later, and RunServingEvents runs a step elsewhere
 * while the main thread goes on serving events. The tests themselves run on the main thread and
 * must process events while a worker waits for them. Flags polled across threads are atomic; plain
 * variables are read after the other thread has finished.
 */
#include "platform/core/MainThread.h"
#include "platform/core/Exception.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

using namespace zantoro;

TEST(MainThread, InvokeFromWorkerRunsOnMainThreadWhileMainProcessesEvents)
{
    std::atomic<bool> ranOnMain{false};
    std::atomic<bool> done{false};
    std::thread worker([&] {
        mainthread::Invoke([&] { ranOnMain = mainthread::IsMainThread(); });
        done = true;
    });
    // Joining right away would deadlock: the worker waits in Invoke for the main thread to process
    // its call.
    while (!done)
        mainthread::ProcessEvents();
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(mainthread::IsMainThread());
}

TEST(MainThread, InvokeRethrowsInCaller)
{
    std::atomic<bool> done{false};
    std::string caught;
    std::thread worker([&] {
        try {
            // Thrown on the main thread but caught in the worker. An exception leaving the
            // worker's function would end the process.
            mainthread::Invoke([] { throw Exception("boom"); });
        } catch (const Exception& e) {
            caught = e.what();
        }
        done = true;
    });
    while (!done)
        mainthread::ProcessEvents();
    worker.join();
    EXPECT_EQ(caught, "boom");
}

TEST(MainThread, PostedCallsKeepTheirOrderAndNeverRunInline)
{
    std::vector<int> order;
    // Takes i by value because the call runs after the loop is over.
    for (int i = 0; i < 100; ++i)
        mainthread::Post([&order, i] { order.push_back(i); });
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
}

// A long step off the main thread: the main thread serves its events (a
// timer here) meanwhile, the step's exception reaches the caller.
TEST(MainThread, RunServingEventsKeepsTheEventLoopGoing)
{
    std::atomic<bool> timerRan{false};
    // Starts as true, so a step that never ran fails the check.
    bool stepOnMain = true;
    bool sawTimer = false;
    // Fires only when the main thread processes events, so it stays pending if RunServingEvents
    // blocks that thread.
    QTimer::singleShot(0, [&] { timerRan = true; });
    mainthread::RunServingEvents([&] {
        stepOnMain = mainthread::IsMainThread();
        // The time limit turns a blocked main thread into a failed check instead of an endless
        // wait.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!timerRan && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // Noted inside the step, since a timer that fires after the step has ended would prove
        // nothing.
        sawTimer = timerRan;
    });
    EXPECT_FALSE(stepOnMain);
    EXPECT_TRUE(sawTimer) << "the main thread ran its timer while the step waited for it";

    // A call the step hands to the main thread after the main thread's last
    // pass of events has run on return: the main thread holds its pass
    // until the step has posted and ended.
    std::atomic<bool> inPass{false};
    std::atomic<bool> stepEnded{false};
    bool handed = false;
    mainthread::RunServingEvents(
        [&] {
            while (!inPass)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            mainthread::Post([&] { handed = true; });
            stepEnded = true;
        },
        [&] {
            // exchange returns the old value: the first pass gets false and stays to wait for the
            // step, later passes get true and leave at once.
            if (inPass.exchange(true))
                return;
            while (!stepEnded)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            // Let the step's thread finish its last statement.
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        });
    EXPECT_TRUE(handed);

    std::string caught;
    try {
        mainthread::RunServingEvents([] { throw Exception("open failed"); });
    } catch (const Exception& e) {
        caught = e.what();
    }
    EXPECT_EQ(caught, "open failed");
}

TEST(Exception, ClassNamesOfOwnAndStandardErrors)
{
    struct Custom : Exception {
        using Exception::Exception;
        std::string ClassName() const override { return "ECustom"; }
    };
    EXPECT_EQ(DescribeException(Custom("x")), "ECustom: x");
    EXPECT_EQ(DescribeException(Exception("y")), "Exception: y");
    // Standard exceptions get a name from a mapping, so out_of_range appears as ERangeError and
    // not under its C++ name.
    EXPECT_EQ(ExceptionClassName(std::out_of_range("z")), "ERangeError");
}
