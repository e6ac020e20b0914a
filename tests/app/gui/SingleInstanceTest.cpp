#include "app/SingleInstance.h"
#include "AppSandbox.h"
#include "app/AppStart.h"
#include "platform/widgets/MessageBoxScript.h"
#include "support/support_TempDir.h"
#include "support/support_WaitUntil.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include <algorithm>
#include <array>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

using namespace std::chrono_literals;

// Children of these tests, started again from this program with a filter.
constexpr const char* kHoldDirVar = "ZANTORO_INSTANCE_CHILD_HOLD";
constexpr const char* kRunReportVar = "ZANTORO_INSTANCE_CHILD_REPORT";
constexpr const char* kStopFileVar = "ZANTORO_INSTANCE_CHILD_STOP";

bool Exists(const std::string& path)
{
    return std::filesystem::exists(path);
}

void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> Entries(const std::string& folder)
{
    std::set<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder))
        names.insert(e.path().filename().string());
    return names;
}

// Holds the lock of a folder and notes every request for its window, until
// the stop file appears or it is killed.
TEST(InstanceChild, HoldTheFolder)
{
    const char* dir = std::getenv(kHoldDirVar);
    if (!dir)
        GTEST_SKIP() << "runs only as the child of SingleInstanceTest";
    const std::string folder = dir;
    TSingleInstance instance(folder);
    ASSERT_TRUE(instance.IsFirst());
    int activations = 0;
    instance.SetOnActivate([&] { Touch(folder + "/activated" + std::to_string(++activations)); });
    Touch(folder + "/held");
    WaitUntil([&] { return Exists(folder + "/stop"); }, 60s);
}

// Runs the whole program; its main window closes when the stop file appears.
// Writes what it showed to the report file named after its process.
TEST(InstanceChild, RunProgram)
{
    const char* report = std::getenv(kRunReportVar);
    const char* stop = std::getenv(kStopFileVar);
    if (!report || !stop)
        GTEST_SKIP() << "runs only as the child of SingleInstanceTest";
    widgets::MessageBoxScript boxes;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [stopFile = std::string(stop)] {
        if (Exists(stopFile))
            QApplication::closeAllWindows();
    });
    closer.start(20);
    const int result = RunProgram();
    std::ofstream out(std::string(report) + std::to_string(QCoreApplication::applicationPid()));
    out << "exit " << result << "\n";
    for (const auto& box : boxes.Requests())
        out << "box " << box.text.toStdString() << "\n";
}

std::unique_ptr<QProcess> StartChild(const char* test, const std::vector<std::pair<const char*, std::string>>& vars)
{
    auto child = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : vars)
        env.insert(QString::fromLatin1(name), QString::fromStdString(value));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child->setProcessEnvironment(env);
    child->setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child->setStandardOutputFile(QProcess::nullDevice());
    child->start(QCoreApplication::applicationFilePath(),
                 {QStringLiteral("--gtest_filter=InstanceChild.") + QString::fromLatin1(test)});
    return child;
}

// Two instances on one folder in one process: only the first holds it; a
// later one asks it for its window and hears back; once the first is gone
// the folder is free again.
TEST(SingleInstanceTest, OnlyTheFirstHoldsTheFolderAndALaterOneAsksForItsWindow)
{
    TempDir dir;
    int activations = 0;
    {
        TSingleInstance first(dir.path().string());
        ASSERT_TRUE(first.IsFirst());
        first.SetOnActivate([&] { ++activations; });
        EXPECT_TRUE(Exists(first.LockPath().toStdString()));
        // The later start blocks on its request; the first answers from this
        // thread's event loop.
        auto later = std::async(std::launch::async, [&] {
            TSingleInstance second(dir.path().string());
            return std::make_pair(second.IsFirst(), second.ActivateFirst());
        });
        ASSERT_TRUE(WaitUntil([&] { return later.wait_for(0s) == std::future_status::ready; }));
        const auto [secondIsFirst, answered] = later.get();
        EXPECT_FALSE(secondIsFirst);
        EXPECT_TRUE(answered);
        EXPECT_EQ(activations, 1);
    }
    TSingleInstance again(dir.path().string());
    EXPECT_TRUE(again.IsFirst());
}

// A start while another copy holds the data folder: it brings that copy's
// window forward, says that the program already runs, and opens and makes
// nothing in the folder. A copy that died leaves a stale lock, which the next
// start takes over.
TEST(SingleInstanceTest, ASecondStartSaysSoAndLeavesTheDataAlone)
{
    AppSandbox sandbox;
    const std::string data = sandbox.DataDir();
    std::filesystem::create_directories(data);
    auto holder = StartChild("HoldTheFolder", {{kHoldDirVar, data}});
    ASSERT_TRUE(holder->waitForStarted(10000));
    ASSERT_TRUE(WaitUntil([&] { return Exists(data + "held"); }, 30s));
    std::filesystem::remove(data + "held");

    widgets::MessageBoxScript boxes;
    EXPECT_EQ(RunProgram(), 0);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    const widgets::MessageBoxRequest& box = boxes.Requests()[0];
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("Zantoro 已在运行"))) << box.text.toStdString();
    EXPECT_TRUE(box.text.contains(QString::fromStdString(data))) << box.text.toStdString();
    EXPECT_EQ(box.buttons, QStringList{QStringLiteral("确定")});
    EXPECT_TRUE(Exists(data + "activated1")) << "the running copy was not asked for its window";
    std::filesystem::remove(data + "activated1");
    EXPECT_EQ(Entries(data), std::set<std::string>{"zantoro.lock"});

    ::kill(static_cast<pid_t>(holder->processId()), SIGKILL);
    ASSERT_TRUE(holder->waitForFinished(10000));
    ASSERT_TRUE(Exists(data + "zantoro.lock")) << "a killed copy leaves its lock file";
    TSingleInstance next(data);
    EXPECT_TRUE(next.IsFirst()) << "the stale lock of a dead copy was not taken over";
}

// Two copies started at once on one data folder: one runs, the other says
// that the program already runs and ends; the one that runs is not disturbed
// and ends normally when its window closes.
TEST(SingleInstanceTest, TwoCopiesStartedAtOnce)
{
    AppSandbox sandbox;
    const std::string report = sandbox.Dir().file("report-");
    const std::string stop = sandbox.Dir().file("stop");
    const std::vector<std::pair<const char*, std::string>> vars{{kRunReportVar, report}, {kStopFileVar, stop}};
    std::array<std::unique_ptr<QProcess>, 2> copies{StartChild("RunProgram", vars), StartChild("RunProgram", vars)};
    std::vector<qint64> pids;
    for (auto& c : copies) {
        ASSERT_TRUE(c->waitForStarted(10000));
        pids.push_back(c->processId());
    }
    const auto running = [&] {
        int n = 0;
        for (auto& c : copies)
            n += c->state() != QProcess::NotRunning ? 1 : 0;
        return n;
    };
    ASSERT_TRUE(WaitUntil([&] { return running() == 1; }, 60s)) << "not exactly one copy ended";
    // The copy that runs has its databases; give it the moment to open them.
    const std::string data = sandbox.DataDir();
    ASSERT_TRUE(WaitUntil([&] { return Exists(data + "lumetra.idx"); }, 30s));
    EXPECT_EQ(running(), 1) << "the running copy ended early";
    Touch(stop);
    ASSERT_TRUE(WaitUntil([&] { return running() == 0; }, 60s));

    std::vector<std::string> reports;
    for (std::size_t i = 0; i < copies.size(); ++i) {
        EXPECT_EQ(copies[i]->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(copies[i]->exitCode(), 0);
        reports.push_back(ReadFile(report + std::to_string(pids[i])));
    }
    std::sort(reports.begin(), reports.end());
    ASSERT_EQ(reports.size(), 2u);
    // The copy that ran showed no box; the other showed one, that it runs.
    EXPECT_EQ(reports[0], "exit 0\n");
    EXPECT_EQ(reports[1].rfind("exit 0\nbox Zantoro 已在运行", 0), 0u) << reports[1];
}

} // namespace
} // namespace zantoro::test
