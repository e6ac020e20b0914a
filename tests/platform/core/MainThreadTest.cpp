#include "platform/core/MainThread.h"
#include "platform/core/Exception.h"

#include <QCoreApplication>

#include <atomic>
#include <stdexcept>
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
    for (int i = 0; i < 100; ++i)
        mainthread::Post([&order, i] { order.push_back(i); });
    EXPECT_TRUE(order.empty());
    QCoreApplication::processEvents();
    ASSERT_EQ(order.size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(order[i], i);
}

TEST(Exception, ClassNamesOfOwnAndStandardErrors)
{
    struct Custom : Exception {
        using Exception::Exception;
        std::string ClassName() const override { return "ECustom"; }
    };
    EXPECT_EQ(DescribeException(Custom("x")), "ECustom: x");
    EXPECT_EQ(DescribeException(Exception("y")), "Exception: y");
    EXPECT_EQ(ExceptionClassName(std::out_of_range("z")), "ERangeError");
}
