/*
 * Checks the form of log lines and how they reach their target. Lines from the main thread arrive
 * at once, those from other threads only when the event loop runs, and without a target they go to
 * stderr.
 */
#include "store/logger.h"
#include "support/support_LogCapture.h"

#include <QCoreApplication>

#include <regex>
#include <thread>

#include <gtest/gtest.h>

using namespace zantoro;

TEST(Logger, LineFormatAndEmptyMessage)
{
    test::LogCapture capture;
    Log("x");
    Log("");
    LogError("x");
    ASSERT_EQ(capture.Lines().size(), 3u);
    const std::regex form(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] x)");
    EXPECT_TRUE(std::regex_match(capture.Lines()[0], form)) << capture.Lines()[0];
    // 23 characters of time, 2 brackets and the blank, which stays even when no text follows.
    EXPECT_EQ(capture.Lines()[1].size(), 26u);
    EXPECT_EQ(capture.Lines()[1].back(), ' ');
    EXPECT_EQ(capture.Messages()[2], "x");
}

TEST(Logger, WorkerLinesArriveAfterProcessingInOrder)
{
    test::LogCapture capture;
    std::thread worker([] {
        for (int i = 0; i < 50; ++i)
            Log("w" + std::to_string(i));
    });
    worker.join();
    // The worker has ended, yet its lines are still waiting for the main thread's event loop.
    EXPECT_TRUE(capture.Lines().empty());
    QCoreApplication::processEvents();
    const auto msgs = capture.Messages();
    ASSERT_EQ(msgs.size(), 50u);
    for (int i = 0; i < 50; ++i)
        EXPECT_EQ(msgs[i], "w" + std::to_string(i));
}

TEST(Logger, WithoutTargetOneDebugStringPerLine)
{
    ILogTarget* previous = LogMemo();
    SetLogMemo(nullptr);
    ::testing::internal::CaptureStderr();
    Log("x");
    // Must leave no trace: the pattern below has to match the whole output, which allows one line
    // only.
    TLogger::Debug("hidden detail");
    const std::string out = ::testing::internal::GetCapturedStderr();
    // Put back before the checks, so that a failure can't leave other tests without a target.
    SetLogMemo(previous);
    const std::regex form(R"(\[\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}\.\d{3}\] x\n)");
    EXPECT_TRUE(std::regex_match(out, form)) << out;
}
