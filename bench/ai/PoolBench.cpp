// Worker-pool throughput and limiter pacing against the loopback chat server.
//   1. 5000 tasks, 32 workers, instant answers: tasks per second, overhead per task.
//   2. 640 tasks, 32 workers, 100 ms answer latency: wall time against the ideal 2.0 s.
//   3. Limiter at 1200 requests per minute for 15 s: requests sent against the ideal
//      2 (full bucket) + 15 s x 20 per second = 302.
//   4. 32 idle workers, 300 tasks added one at a time as a packer does, each
//      answered before the next: the main thread's time in AddTask.
#include "ai/RateLimiter.h"
#include "ai/ThreadPool.h"
#include "platform/core/MainThread.h"
#include "support/support_ChatServer.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

using namespace zantoro;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::vector<std::unique_ptr<TLumetraTask>> MakeTasks(int count)
{
    std::vector<std::unique_ptr<TLumetraTask>> tasks;
    for (int i = 1; i <= count; ++i) {
        auto task = std::make_unique<TLumetraTask>();
        task->Id = std::to_string(i);
        task->Text = "请检查以下内容中的错别字。[@CID]" + std::to_string(i) + "[/@CID]\n第一章 总则";
        tasks.push_back(std::move(task));
    }
    return tasks;
}

// Runs every task through a pool the way the main window does: adds them,
// then collects and serves events until the pool is finished.
double RunAll(test::ChatServer& server, int workers, int count, int& succeeded)
{
    auto tasks = MakeTasks(count);
    auto stats = std::make_shared<TAIClientStats>();
    TSimpleThreadPool pool;
    pool.Start(workers, server.BaseUrl(), "bench-key", "bench-model", nullptr, nullptr, stats);
    std::this_thread::sleep_for(100ms); // workers up and idle
    const auto start = Clock::now();
    for (auto& task : tasks)
        pool.AddTask(task.get());
    pool.MarkAllSubmitted();
    while (true) {
        pool.CollectDone();
        if (pool.IsFinished())
            break;
        mainthread::ProcessEvents();
        std::this_thread::sleep_for(1ms);
    }
    const double wall = Seconds(Clock::now() - start);
    succeeded = pool.SucceededCount();
    pool.Shutdown();
    return wall;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);

    {
        test::ChatServer server([](const test::ChatRequest&, int) { return test::ChatServer::Answer("[]", 10); });
        int ok = 0;
        RunAll(server, 32, 500, ok); // warm-up: connections and server threads
        server.ClearRequests();
        const double wall = RunAll(server, 32, 5000, ok);
        std::printf("1. instant answers: 5000 tasks, 32 workers: %.3f s, %.0f tasks/s, %.1f us wall per task, "
                    "%.2f ms worker time per task; %d succeeded, %d requests\n",
                    wall, 5000 / wall, wall / 5000 * 1e6, wall * 32 / 5000 * 1e3, ok, server.RequestCount());
    }
    {
        test::ChatServer server([](const test::ChatRequest&, int) {
            test::ChatReply reply = test::ChatServer::Answer("[]", 10);
            reply.delay = 100ms;
            return reply;
        });
        int ok = 0;
        const double wall = RunAll(server, 32, 640, ok);
        std::printf("2. 100 ms answers: 640 tasks, 32 workers: %.3f s against the ideal 2.000 s (%+.1f %%); "
                    "%d succeeded\n",
                    wall, (wall / 2.0 - 1) * 100, ok);
    }
    {
        test::ChatServer server([](const test::ChatRequest&, int) { return test::ChatServer::Answer("[]", 1); });
        auto tasks = MakeTasks(2000);
        auto stats = std::make_shared<TAIClientStats>();
        auto limiter = std::make_shared<TRateLimiter>(1200);
        TSimpleThreadPool pool;
        const auto start = Clock::now();
        pool.Start(32, server.BaseUrl(), "", "bench-model", nullptr, limiter, stats);
        for (auto& task : tasks)
            pool.AddTask(task.get());
        while (Clock::now() - start < 15s) {
            pool.CollectDone();
            mainthread::ProcessEvents();
            std::this_thread::sleep_for(1ms);
        }
        const int sent = server.RequestCount();
        pool.CancelAll();
        pool.Shutdown();
        pool.CollectDone();
        const double ideal = 2 + 15.0 * limiter->MaxRate();
        std::printf("3. limiter at 1200/min for 15 s: %d requests against the ideal %.0f (%+.2f %%)\n", sent, ideal,
                    (sent / ideal - 1) * 100);
    }
    {
        test::ChatServer server([](const test::ChatRequest&, int) { return test::ChatServer::Answer("[]", 1); });
        auto tasks = MakeTasks(300);
        auto stats = std::make_shared<TAIClientStats>();
        TSimpleThreadPool pool;
        pool.Start(32, server.BaseUrl(), "", "bench-model", nullptr, nullptr, stats);
        std::this_thread::sleep_for(100ms); // workers up and idle
        Clock::duration inAdd{};
        Clock::duration longest{};
        for (auto& task : tasks) {
            const auto before = Clock::now();
            pool.AddTask(task.get());
            const auto spent = Clock::now() - before;
            inAdd += spent;
            longest = std::max(longest, spent);
            while (pool.SucceededCount() + pool.FailedCount() < pool.SubmittedCount()) {
                pool.CollectDone();
                mainthread::ProcessEvents();
                std::this_thread::sleep_for(1ms);
            }
            std::this_thread::sleep_for(2ms); // the worker is back waiting
        }
        pool.MarkAllSubmitted();
        pool.Shutdown();
        std::printf("4. 300 tasks added one at a time to 32 idle workers: %.1f us per AddTask on average, "
                    "%.1f us the longest; %d succeeded\n",
                    Seconds(inAdd) / 300 * 1e6, Seconds(longest) * 1e6, pool.SucceededCount());
    }
    return 0;
}
