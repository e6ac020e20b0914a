/*
 * Drives TSimpleThreadPool as a whole against a ChatServer. Tasks go in through AddTask, workers
 * send them, retry by rule and put them in a finished list, and CollectDone hands them to the
 * handler on the thread that calls it. The PoolTest fixture replaces the retry sleep and the
 * jitter, so waits of many seconds take no time and can be compared exactly. The results are read
 * from the task, the server's request count, the shared statistics and the captured log. The later
 * tests cover cancelling, shutting down and abandoning a worker.
 */
#include "ai/ThreadPool.h"
#include "ai/RateLimiter.h"
#include "ai/aiclient.h"
#include "platform/core/MainThread.h"
#include "support/support_ChatServer.h"
#include "support/support_LogCapture.h"
#include "support/support_WaitUntil.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace zantoro {
namespace {

using namespace std::chrono_literals;
using test::ChatReply;
using test::ChatRequest;
using test::ChatServer;
using Clock = std::chrono::steady_clock;

// Its size in bytes, not in characters, is what the count of bytes sent is compared with.
const std::string kPrompt = "请检查：第一章正文";

using test::ClosedPort;
using test::WaitUntil;

// Answers request n with replies[n], the last one for every later request.
test::ChatHandler Script(std::vector<ChatReply> replies)
{
    // The list is captured by value because the handler outlives this call. It must not be empty,
    // or size() - 1 would wrap round. With a single reply, index 3 gives min(3, 0) = 0, so one
    // entry serves all attempts.
    return [replies](const ChatRequest&, int index) {
        return replies[std::min<size_t>(static_cast<size_t>(index), replies.size() - 1)];
    };
}

// Pools are locals of a test or of RunOne, so they are destroyed before the members that their
// callbacks use.
class PoolTest : public ::testing::Test {
protected:
    PoolTest()
    {
        // Runs on the workers, perhaps on several at once, hence the lock. It notes the wait and
        // returns, so waits of 2000, 4000 and 8000 ms do not cost 14 s.
        options.RetrySleep = [this](int ms) {
            std::lock_guard guard(waitLock);
            waits.push_back(ms);
        };
        // A fixed jitter makes the busy waits exact: 10 s plus 2 s gives 12000 ms before the first
        // retry.
        options.BusyJitter = [] { return 2; };
    }

    // The caller owns the task and the pool gets only a raw pointer, so the task has to live until
    // the pool is done with it.
    std::unique_ptr<TLumetraTask> MakeTask(const std::string& id)
    {
        auto task = std::make_unique<TLumetraTask>();
        task->Id = id;
        task->Text = kPrompt;
        return task;
    }

    // Runs one task with id "7" on a one-worker pool against url.
    std::unique_ptr<TLumetraTask> RunOne(const std::string& url)
    {
        auto task = MakeTask("7");
        TSimpleThreadPool pool;
        pool.SetOptions(options);
        int collected = 0;
        // The blanks around the key are there for the retry test, which expects the server to see
        // it without them.
        pool.Start(
            1, url, " key ", "model", [&](TLumetraTask*) { ++collected; }, nullptr, stats);
        pool.AddTask(task.get());
        pool.MarkAllSubmitted();
        // Collecting is part of the wait: IsFinished stays false until the finished task has been
        // handed over, so polling it alone would not end.
        EXPECT_TRUE(WaitUntil([&] {
            pool.CollectDone();
            return pool.IsFinished();
        }));
        pool.Shutdown();
        // One hand-over per task, however many attempts it took.
        EXPECT_EQ(collected, 1);
        return task;
    }

    // Starts pool with threads workers against url and queues count tasks
    // "1" to "count" (kept in startedTasks); collected tasks land in handedBack.
    void StartWithTasks(TSimpleThreadPool& pool, int threads, const std::string& url,
                        std::shared_ptr<TRateLimiter> limiter, int count)
    {
        pool.SetOptions(options);
        pool.Start(
            threads, url, "", "m", [this](TLumetraTask* task) { handedBack.push_back(task); }, std::move(limiter),
            stats);
        for (int i = 1; i <= count; ++i) {
            // When the vector grows, the unique_ptrs move but the tasks stay where they are, so
            // the pointers already given to the pool remain valid.
            startedTasks.push_back(MakeTask(std::to_string(i)));
            pool.AddTask(startedTasks.back().get());
        }
    }

    std::vector<int> Waits()
    {
        // Returns a copy made under the lock, as a worker may add to the list at the same time.
        std::lock_guard guard(waitLock);
        return waits;
    }

    // A test changes these before they are passed to the pool, which happens ahead of Start.
    TPoolOptions options;
    std::shared_ptr<TAIClientStats> stats = std::make_shared<TAIClientStats>();
    test::LogCapture log;
    std::mutex waitLock;
    std::vector<int> waits;
    std::vector<std::unique_ptr<TLumetraTask>> startedTasks;
    // Filled by the handler inside CollectDone, on the test's own thread, so it needs no lock.
    std::vector<TLumetraTask*> handedBack;
};

long long MsSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// One scripted conversation and what must follow from it. waits and logLines hold the whole
// expected sequence, so an extra entry fails as surely as a missing one.
struct RetryCase {
    std::string name;
    std::vector<ChatReply> replies;
    int status;
    std::string errorText;
    bool contextTooLong;
    std::string response;
    // Requests the server must see, with the first try included: three retries make 4.
    int attempts;
    // A failed answer can count its tokens too: the truncated one adds 9 and the one without
    // choices 5. Answers that end with content_filter, sensitive or network_error add 0, although
    // their bodies report 6.
    std::int64_t tokens;
    std::vector<int> waits;
    std::vector<std::string> logLines;
};

ChatReply Reply(int status, const std::string& body)
{
    return ChatServer::Status(status, body);
}

std::vector<RetryCase> RetryCases()
{
    const std::string limit = "任务 #7 请求被限流(429)，";
    // Retries are counted per group: after a 429 and then a 504, both are at their first retry,
    // with waits of 2000 and 12000 ms, while the success line adds them up to 2. An empty content
    // string is an answer and succeeds, but null content or an empty list of choices fails. The
    // finish reason goes before the content: content_filter fails the task even if part of an
    // answer came with it, and length marks it as too long so that it can be split.
    return {
        {"Throttled4Times",
         {Reply(429, R"({"error":"rate"})")},
         tsFailed,
         "请求频率超限(429)，已重试3次仍失败",
         false,
         "",
         4,
         0,
         {2000, 4000, 8000},
         {limit + "第1次重试，等待 2000 ms 后重试...", limit + "第2次重试，等待 4000 ms 后重试...",
          limit + "第3次重试，等待 8000 ms 后重试...", limit + "已重试3次仍失败，放弃"}},
        {"BusyOnceThenSuccess",
         {Reply(503, "busy"), ChatServer::Answer("无问题", 7)},
         tsSucceeded,
         "",
         false,
         "无问题",
         2,
         7,
         {12000},
         {"任务 #7 AI服务不可用(503 Service Unavailable)，第1次重试，等待 12 秒后重试...",
          "任务 #7 重试成功，共重试 1 次"}},
        {"Gateway4Times",
         {Reply(502, "")},
         tsFailed,
         "AI网关错误(502 Bad Gateway)，已重试3次仍失败",
         false,
         "",
         4,
         0,
         {12000, 22000, 32000},
         {"任务 #7 AI网关错误(502 Bad Gateway)，第1次重试，等待 12 秒后重试...",
          "任务 #7 AI网关错误(502 Bad Gateway)，第2次重试，等待 22 秒后重试...",
          "任务 #7 AI网关错误(502 Bad Gateway)，第3次重试，等待 32 秒后重试...",
          "任务 #7 AI网关错误(502 Bad Gateway)，已重试3次仍失败，放弃"}},
        {"SeparateCountersPerKind",
         {Reply(429, ""), Reply(504, ""), ChatServer::Answer("好", 3)},
         tsSucceeded,
         "",
         false,
         "好",
         3,
         3,
         {2000, 12000},
         {limit + "第1次重试，等待 2000 ms 后重试...",
          "任务 #7 AI服务器响应超时(504 Gateway Timeout)，第1次重试，等待 12 秒后重试...",
          "任务 #7 重试成功，共重试 2 次"}},
        {"ContextLength",
         {Reply(400, R"({"error":{"message":"This model's maximum context length is 8192 tokens"}})")},
         tsFailed,
         "上下文超长（AI模型Token超出限制）",
         true,
         "",
         1,
         0,
         {},
         {}},
        {"Unauthorized",
         {Reply(401, R"({"error":"invalid key"})")},
         tsFailed,
         "API密钥无效或已过期（HTTP 401）：请在连接管理中检查API密钥（服务返回：invalid key）",
         false,
         "",
         1,
         0,
         {},
         {}},
        {"EmptyContentIsAnAnswer",
         {Reply(200, R"({"choices":[{"message":{"content":""}}],"usage":{"total_tokens":4}})")},
         tsSucceeded,
         "",
         false,
         "",
         1,
         4,
         {},
         {}},
        {"NoUsableContentFails",
         {Reply(200, R"({"choices":[],"usage":{"total_tokens":5}})")},
         tsFailed,
         "AI未返回有效内容",
         false,
         "",
         1,
         5,
         {},
         {"任务 #7 AI未返回有效内容，失败"}},
        {"NullContentFails",
         {Reply(200, R"({"choices":[{"message":{"content":null},"finish_reason":"length"}]})")},
         tsFailed,
         "AI未返回有效内容",
         false,
         "",
         1,
         0,
         {},
         {"任务 #7 AI未返回有效内容，失败"}},
        // A 404 names the model as well as the address, and the service's
        // own message follows the sentence.
        {"NotFoundNamesTheModel",
         {Reply(404, R"({"error":{"message":"The model `qwen-max-x` does not exist","code":"model_not_found"}})")},
         tsFailed,
         "AI接口地址或模型名不存在（HTTP 404）：请检查API地址路径和模型名是否正确（服务返回：The model `qwen-max-x` "
         "does not exist）",
         false,
         "",
         1,
         0,
         {},
         {}},
        // Services refuse risky text with a 400 that says why.
        {"RefusalBy400ShowsTheServiceMessage",
         {Reply(400, R"({"code":"DataInspectionFailed","message":"Input data may contain inappropriate content."})")},
         tsFailed,
         "请求格式错误（HTTP 400）：模型名不存在或请求参数有误，请检查连接配置（服务返回：Input data may contain "
         "inappropriate content.）",
         false,
         "",
         1,
         0,
         {},
         {}},
        // A blocked answer is no "no errors", whatever part of it arrived.
        {"ContentFilterWithEmptyContentFails",
         {Reply(200, ChatServer::AnswerBody("", 6, "content_filter"))},
         tsFailed,
         "内容被AI服务的内容审核拦截（结束原因：content_filter）",
         false,
         "",
         1,
         0,
         {},
         {}},
        {"SensitivePartialAnswerFails",
         {Reply(200, ChatServer::AnswerBody("[@ITEM][@CID]1[/@CID][@ORI]甲[/@ORI]", 6, "sensitive"))},
         tsFailed,
         "内容被AI服务的内容审核拦截（结束原因：sensitive）",
         false,
         "",
         1,
         0,
         {},
         {}},
        {"OtherEndingFails",
         {Reply(200, ChatServer::AnswerBody("  ", 6, "network_error"))},
         tsFailed,
         "AI服务未正常结束回答（结束原因：network_error）",
         false,
         "",
         1,
         0,
         {},
         {}},
        {"NoReasonGivenIsAnAnswer",
         {Reply(200, R"({"choices":[{"message":{"content":""},"finish_reason":null}]})")},
         tsSucceeded,
         "",
         false,
         "",
         1,
         0,
         {},
         {}},
        // One lone surrogate escape does not cost the whole answer.
        {"LoneSurrogateBecomesReplacementCharacter",
         {Reply(200, R"({"choices":[{"message":{"content":"[@ITEM][@ORI]坏\ud800字[/@ORI][/@ITEM]"},)"
                     R"("finish_reason":"stop"}],"usage":{"total_tokens":8}})")},
         tsSucceeded,
         "",
         false,
         "[@ITEM][@ORI]坏\xEF\xBF\xBD字[/@ORI][/@ITEM]",
         1,
         8,
         {},
         {}},
        {"TruncatedAnswerCountsAsTooLong",
         {Reply(200, ChatServer::AnswerBody("[@CID]1", 9, "length"))},
         tsFailed,
         "AI回答被截断（输出Token超出限制），需拆分后重试",
         true,
         "",
         1,
         9,
         {},
         {}},
    };
}

class PoolRetryTest : public PoolTest, public ::testing::WithParamInterface<RetryCase> {};

TEST_P(PoolRetryTest, EndsWithStatusTextWaitsAndLogLines)
{
    const RetryCase& c = GetParam();
    ChatServer server(Script(c.replies));
    auto task = RunOne(server.BaseUrl());
    EXPECT_EQ(task->Status, c.status);
    EXPECT_EQ(task->ErrorText, c.errorText);
    EXPECT_EQ(task->ContextTooLong, c.contextTooLong);
    EXPECT_EQ(task->Response, c.response);
    EXPECT_EQ(server.RequestCount(), c.attempts);
    EXPECT_EQ(Waits(), c.waits);
    // A task that succeeds at the first try logs nothing, so its expected list is empty.
    EXPECT_EQ(log.Messages(), c.logLines);
    EXPECT_EQ(stats->CallCount(), c.attempts);
    // Each attempt sends the whole prompt again, so four attempts count four times its size.
    EXPECT_EQ(stats->BytesSent(), c.attempts * static_cast<std::int64_t>(kPrompt.size()));
    EXPECT_EQ(stats->TotalTokens(), c.tokens);
    EXPECT_EQ(server.Requests().at(0).Header("X-API-Key"), "key") << "the pool trims the key";
}

// The name of a case becomes part of the test's name, so Google Test needs it to be unique and
// made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Answers, PoolRetryTest, ::testing::ValuesIn(RetryCases()),
                         [](const auto& p) { return p.param.name; });

TEST_F(PoolTest, ConnectionRefusedThreeTimes)
{
    // Nothing listens on this port, so each attempt fails while connecting and no server is
    // needed.
    auto task = RunOne("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/v1");
    const std::string refused = "无法连接到AI服务器：服务器未运行或端口不正确";
    EXPECT_EQ(task->Status, tsFailed);
    // The rule for this kind has no description, so the error's own sentence leads the text and
    // the log lines.
    EXPECT_EQ(task->ErrorText, refused + "，已重试2次仍失败");
    EXPECT_EQ(Waits(), (std::vector<int>{2000, 2000}));
    EXPECT_EQ(log.Messages(), (std::vector<std::string>{"任务 #7 " + refused + "，第1次重试，等待 2 秒后重试...",
                                                        "任务 #7 " + refused + "，第2次重试，等待 2 秒后重试...",
                                                        "任务 #7 " + refused + "，已重试2次仍失败，放弃"}));
    // Nothing reached the service: no call, no byte sent.
    EXPECT_EQ(stats->CallCount(), 0);
    EXPECT_EQ(stats->BytesSent(), 0);
    // The first try and its two retries.
    EXPECT_EQ(stats->UndeliveredCount(), 3);
    EXPECT_EQ(stats->TotalTokens(), 0);
}

TEST_F(PoolTest, ReadTimeoutIsRetriedAsBusy)
{
    // Far below the server's delay of 2 s, so each attempt runs into the timeout. It has to be set
    // before RunOne passes the options on.
    options.ReadTimeoutMs = 150;
    ChatServer server([](const ChatRequest&, int) {
        ChatReply reply = ChatServer::Answer("late");
        reply.delay = 2s;
        return reply;
    });
    auto task = RunOne(server.BaseUrl());
    EXPECT_EQ(task->Status, tsFailed);
    EXPECT_EQ(task->ErrorText, "AI服务器读取超时(网络超时)，已重试3次仍失败");
    EXPECT_EQ(Waits(), (std::vector<int>{12000, 22000, 32000}));
    EXPECT_EQ(server.RequestCount(), 4);
    // A request that timed out had reached the service, so unlike a refused connection it counts
    // as a call.
    EXPECT_EQ(stats->CallCount(), 4);
    // Three retry lines and one for giving up. ASSERT ends the test here if lines are missing, so
    // the index below is valid.
    ASSERT_EQ(log.Messages().size(), 4u);
    EXPECT_EQ(log.Messages()[0], "任务 #7 AI服务器读取超时(网络超时)，第1次重试，等待 12 秒后重试...");
}

TEST_F(PoolTest, AnswerThatIsNotJsonFailsWithASentenceTheUserCanRead)
{
    // The page mentions a refused connection: the quote must not be taken
    // for a connection failure and retried.
    ChatServer server([](const ChatRequest&, int) {
        return ChatServer::Status(200, "<html>\n  <title>Proxy</title> connection refused</html>");
    });
    auto task = RunOne(server.BaseUrl());
    EXPECT_EQ(task->Status, tsFailed);
    // The quoted start of the page is put on one line: the line break and the two blanks after
    // <html> become a single blank.
    EXPECT_EQ(
        task->ErrorText,
        "AI服务返回的内容不是JSON（HTTP状态码 200），开头是：<html> <title>Proxy</title> connection refused</html>");
    EXPECT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(stats->CallCount(), 1);
    ASSERT_EQ(log.Messages().size(), 2u);
    // Searching backwards from position 0 can match only at the very start, so this tests the
    // prefix; the rest of the line is left open.
    EXPECT_EQ(log.Messages()[0].rfind("JSON响应解析失败：", 0), 0u);
    EXPECT_EQ(log.Messages()[1], "任务 #7 " + task->ErrorText + "，失败");
}

// A clock shared by the workers that moves only when the limiter sleeps, so
// pacing is judged in the limiter's own time, however fast the machine is.
class SharedManualTicks : public ITickSource {
public:
    std::uint64_t NowMs() override { return now.load(); }
    bool SleepMs(int ms, const TCancelFlag* cancel) override
    {
        // The addition is atomic, so when two workers sleep at once both steps count. The common
        // clock may then run ahead of a single worker's wait.
        now += static_cast<std::uint64_t>(ms);
        // Nothing really sleeps here, so this gives the other workers a chance to run.
        std::this_thread::yield();
        return cancel && cancel->IsSet();
    }
    std::atomic<std::uint64_t> now{0};
};

TEST_F(PoolTest, ManyTasksOnSeveralWorkersWithALimiter)
{
    auto ticks = std::make_shared<SharedManualTicks>();
    std::mutex seenLock;
    std::vector<std::uint64_t> seenAt; // the limiter's clock when each request arrived
    ChatServer server([&](const ChatRequest& request, int) {
        {
            std::lock_guard guard(seenLock);
            // Read when the request arrives, after its token was granted. A slow machine can only
            // make this value larger, so it cannot cause a false "too early" below.
            seenAt.push_back(ticks->NowMs());
        }
        // Sends the prompt back, so each response can be matched with its own task although four
        // workers run at once.
        return ChatServer::Answer(request.json["messages"][0]["content"].get<std::string>(), 2);
    });
    std::vector<std::unique_ptr<TLumetraTask>> tasks;
    TSimpleThreadPool pool;
    pool.SetOptions(options);
    std::vector<std::string> done;
    // 60 requests a minute: a bucket of two, then one request a second,
    // shared by all four workers.
    pool.Start(
        4, server.BaseUrl(), "", "m", [&](TLumetraTask* task) { done.push_back(task->Id); },
        std::make_shared<TRateLimiter>(60, ticks), stats);
    for (int i = 1; i <= 40; ++i) {
        tasks.push_back(MakeTask(std::to_string(i)));
        // Set before AddTask, because a worker may take the task at once.
        tasks.back()->Text = "prompt " + std::to_string(i);
        pool.AddTask(tasks.back().get());
    }
    EXPECT_EQ(pool.SubmittedCount(), 40);
    pool.MarkAllSubmitted();
    // ASSERT, because the counts below mean nothing unless all tasks have come back.
    ASSERT_TRUE(WaitUntil([&] {
        pool.CollectDone();
        return pool.IsFinished();
    }));
    pool.Shutdown();
    EXPECT_FALSE(pool.Running());
    EXPECT_EQ(done.size(), 40u);
    EXPECT_EQ(pool.SucceededCount(), 40);
    EXPECT_EQ(pool.FailedCount(), 0);
    for (const auto& task : tasks) {
        EXPECT_EQ(task->Status, tsSucceeded);
        EXPECT_EQ(task->Response, task->Text);
    }
    EXPECT_EQ(stats->CallCount(), 40);
    EXPECT_EQ(stats->TotalTokens(), 80);

    // Request k (from 1) needs k tokens: two from the full bucket, the rest
    // one a second, so it cannot arrive before (k - 2) seconds have passed.
    // Read under the server's lock: only the network orders the server's
    // threads before this one, which the thread sanitizer does not see.
    std::vector<std::uint64_t> arrivals;
    {
        std::lock_guard guard(seenLock);
        arrivals = seenAt;
    }
    ASSERT_EQ(arrivals.size(), 40u);
    // Requests of different workers may arrive in another order than their tokens were granted, so
    // the bound is held against the sorted times.
    std::sort(arrivals.begin(), arrivals.end());
    for (std::size_t k = 1; k <= arrivals.size(); ++k) {
        // Request 3 may not come before 1000 ms, and request 40 not before 38000 ms. The test for
        // k > 2 also keeps the unsigned subtraction from wrapping at k = 1.
        const std::uint64_t earliest = k > 2 ? (k - 2) * 1000 : 0;
        EXPECT_GE(arrivals[k - 1], earliest) << "request " << k << " came too early";
    }
}

TEST_F(PoolTest, FinishedOnlyAfterTheLastTaskWasCollected)
{
    ChatServer server;
    auto task = MakeTask("1");
    TSimpleThreadPool pool;
    pool.SetOptions(options);
    int collected = 0;
    pool.Start(
        1, server.BaseUrl(), "", "m", [&](TLumetraTask*) { ++collected; }, nullptr, stats);
    pool.AddTask(task.get());
    pool.MarkAllSubmitted();
    ASSERT_TRUE(WaitUntil([&] { return stats->CallCount() == 1; }));
    // Gives the worker time to put the task in the finished list, so that IsFinished is false for
    // want of collecting and not because the worker is still busy.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(pool.IsFinished());
    pool.CollectDone();
    EXPECT_EQ(collected, 1);
    EXPECT_TRUE(pool.IsFinished());
    pool.Shutdown();
}

TEST_F(PoolTest, CollectingHandsTasksOverInOrderWithinABudgetWhileWorkersGoOn)
{
    ChatServer server;
    std::vector<std::unique_ptr<TLumetraTask>> tasks;
    for (const char* id : {"1", "2", "3", "4"})
        tasks.push_back(MakeTask(id));
    TSimpleThreadPool pool;
    pool.SetOptions(options);
    std::vector<TLumetraTask*> handed;
    bool workerWentOn = false;
    pool.Start(
        1, server.BaseUrl(), "", "m",
        [&](TLumetraTask* t) {
            if (handed.empty()) {
                // While the first task is handled, the one worker hands over
                // the second and goes on to the third.
                workerWentOn = WaitUntil([&] { return stats->CallCount() >= 3; }, 5s);
            }
            handed.push_back(t);
            std::this_thread::sleep_for(20ms);
        },
        nullptr, stats);
    pool.AddTask(tasks[0].get());
    // With the first task already in the finished list, the next CollectDone enters its handler at
    // once and can watch the worker go on from there.
    ASSERT_TRUE(WaitUntil([&] { return pool.HasDone(); }));
    for (std::size_t i = 1; i < tasks.size(); ++i)
        pool.AddTask(tasks[i].get());
    pool.MarkAllSubmitted();
    // The budget limits the start of further hand-overs, not a running handler. The first handler
    // may take seconds, and still exactly one task is handed over.
    pool.CollectDone(10);
    EXPECT_TRUE(workerWentOn) << "the worker waited for the main thread's handler";
    ASSERT_EQ(handed.size(), 1u);

    // Three finished tasks wait; a 10 ms budget hands over one 20 ms task a call.
    ASSERT_TRUE(WaitUntil([&] { return stats->CallCount() == 4; }));
    // The fourth call may be counted before its task is in the finished list; this gives the
    // worker time to put it there.
    std::this_thread::sleep_for(200ms);
    pool.CollectDone(10);
    EXPECT_EQ(handed.size(), 2u);
    EXPECT_TRUE(pool.HasDone());
    EXPECT_FALSE(pool.IsFinished());
    pool.CollectDone(10);
    EXPECT_EQ(handed.size(), 3u);
    pool.CollectDone();
    ASSERT_EQ(handed.size(), tasks.size());
    // A single worker finishes tasks in the order they were added, so the order of the hand-overs
    // can be compared with tasks.
    for (std::size_t i = 0; i < tasks.size(); ++i)
        EXPECT_EQ(handed[i], tasks[i].get()) << "task " << i;
    EXPECT_FALSE(pool.HasDone());
    EXPECT_TRUE(pool.IsFinished());
    pool.Shutdown();
}

TEST_F(PoolTest, StatusIsWrittenLastAndReadableWhileAWorkerRunsTheTask)
{
    // The chapter bookkeeping reads the status of tasks still on a worker;
    // a task seen finished must already carry its answer.
    ChatServer server([](const ChatRequest&, int) { return ChatServer::Answer("答复"); });
    auto task = MakeTask("1");
    TSimpleThreadPool pool;
    pool.SetOptions(options);
    pool.Start(1, server.BaseUrl(), "", "m", nullptr, nullptr, stats);
    pool.AddTask(task.get());
    std::vector<int> seen;
    // Polls without a pause, to catch as many states as possible. Each turn reads the status once
    // into a local, so the value tested is the value recorded. The loop ends only at tsSucceeded,
    // so it relies on the server's answer.
    for (int status = task->Status; status != tsSucceeded; status = task->Status) {
        if (seen.empty() || seen.back() != status)
            seen.push_back(status);
    }
    // Read straight after the status changed, with no collection or shutdown between, so it holds
    // only if the worker stored the answer first.
    EXPECT_EQ(task->Response, "答复");
    EXPECT_TRUE(task->ErrorText.empty());
    for (int status : seen)
        EXPECT_TRUE(status == tsQueued || status == tsRunning) << status;
    pool.Shutdown();
}

TEST_F(PoolTest, EachFinishedTaskIsHandedBackOnceWhateverItsHandlerDoes)
{
    ChatServer server;
    std::vector<std::unique_ptr<TLumetraTask>> tasks;
    for (const char* id : {"1", "2", "3"})
        tasks.push_back(MakeTask(id));
    TSimpleThreadPool pool;
    pool.SetOptions(options);
    std::vector<std::string> handed;
    pool.Start(
        1, server.BaseUrl(), "", "m",
        [&](TLumetraTask* task) {
            // Noted before the throw, so a second hand-over of task 2 would show in the list.
            handed.push_back(task->Id);
            if (task->Id == "2")
                throw std::runtime_error("database is locked");
        },
        nullptr, stats);
    for (auto& task : tasks)
        pool.AddTask(task.get());
    pool.MarkAllSubmitted();
    // All three wait in the finished list before the first collection.
    ASSERT_TRUE(WaitUntil([&] { return stats->CallCount() == 3; }));
    std::this_thread::sleep_for(100ms);

    // The handler's exception leaves CollectDone. By then task 2 has been taken off the list,
    // while task 3 is still on it for the next call.
    EXPECT_THROW(pool.CollectDone(), std::runtime_error);
    EXPECT_EQ(handed, (std::vector<std::string>{"1", "2"}));
    pool.CollectDone(); // only the task after the failing one is left
    pool.CollectDone();
    EXPECT_EQ(handed, (std::vector<std::string>{"1", "2", "3"}));
    // The exception came from the handler, after the worker had its answer, so task 2 still counts
    // as succeeded.
    EXPECT_EQ(pool.SucceededCount(), 3);
    EXPECT_TRUE(pool.IsFinished());
    pool.Shutdown();
}

TEST_F(PoolTest, AFinishedTaskWakesTheMainThreadsWait)
{
    // The main thread sleeps in its event loop until there is work; a task
    // landing in the finished list must end that sleep, not its bound.
    ChatServer server;
    auto task = MakeTask("1");
    TSimpleThreadPool pool;
    pool.SetOptions(options);
    pool.Start(
        1, server.BaseUrl(), "", "m", [](TLumetraTask*) {}, nullptr, stats);
    mainthread::ProcessEvents(); // nothing else waits in the queue
    const auto start = Clock::now();
    pool.AddTask(task.get());
    // A wait may end for some other event, so HasDone is tested again each time. A missed wake-up
    // would use up the whole 60 s, which the limit of 30 s below tells apart from a real one.
    while (!pool.HasDone() && Clock::now() - start < 60s)
        mainthread::WaitForEvents(60000);
    const auto waited = Clock::now() - start;
    EXPECT_TRUE(pool.HasDone());
    EXPECT_LT(waited, 30s) << "the wait ran to its bound instead of waking";
    pool.CollectDone();
    EXPECT_FALSE(pool.HasDone());
    EXPECT_EQ(pool.SucceededCount(), 1);
    pool.Shutdown();
}

TEST_F(PoolTest, CancelAllAbortsRunningRequestsAndLeavesQueuedTasks)
{
    ChatServer server([](const ChatRequest&, int) {
        ChatReply reply = ChatServer::Answer("slow");
        reply.delay = 20s;
        return reply;
    });
    std::vector<std::unique_ptr<TLumetraTask>> tasks;
    TSimpleThreadPool pool;
    pool.SetOptions(options);
    std::vector<TLumetraTask*> done;
    pool.Start(
        2, server.BaseUrl(), "", "m", [&](TLumetraTask* task) { done.push_back(task); }, nullptr, stats);
    for (int i = 1; i <= 5; ++i) {
        tasks.push_back(MakeTask(std::to_string(i)));
        pool.AddTask(tasks.back().get());
    }
    pool.MarkAllSubmitted();
    // Waits for the one state that fixes the later counts: both workers have a request at the
    // server and three tasks are still queued.
    ASSERT_TRUE(WaitUntil([&] { return server.RequestCount() == 2 && pool.QueuedCount() == 3; }));
    const auto cancelledAt = Clock::now();
    pool.CancelAll();
    ASSERT_TRUE(WaitUntil(
        [&] {
            pool.CollectDone();
            return done.size() == 2;
        },
        1s));
    // The server holds its answer back for 20 s, so coming back this soon means the requests were
    // broken off.
    EXPECT_LT(Clock::now() - cancelledAt, 500ms);
    for (TLumetraTask* task : done) {
        EXPECT_EQ(task->Status, tsCancelled);
        EXPECT_EQ(task->ErrorText, "已取消");
    }
    EXPECT_EQ(pool.QueuedCount(), 3);
    int queued = 0;
    // Queued tasks are neither marked as cancelled nor handed back, which is why the pool does not
    // count as finished below.
    for (const auto& task : tasks)
        queued += task->Status == tsQueued ? 1 : 0;
    EXPECT_EQ(queued, 3);
    EXPECT_FALSE(pool.IsFinished());
    EXPECT_EQ(stats->CallCount(), 2) << "interrupted attempts count";
    pool.Shutdown();
    EXPECT_EQ(pool.QueuedCount(), 3);
    // A cancel is not logged as a failure, nor does it lead to a retry line.
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(PoolTest, CancelDuringARetryWaitCancelsWithoutAnotherAttempt)
{
    // The two flags pin the worker inside its retry wait: waiting tells the test that it is there,
    // release lets it go after the cancel. They are declared before the pool and so outlive it.
    std::atomic<bool> waiting{false};
    std::atomic<bool> release{false};
    options.RetrySleep = [&](int) {
        waiting = true;
        while (!release)
            std::this_thread::sleep_for(1ms);
    };
    ChatServer server(Script({Reply(429, "")}));
    auto task = MakeTask("3");
    TSimpleThreadPool pool;
    pool.SetOptions(options);
    std::vector<TLumetraTask*> done;
    pool.Start(
        1, server.BaseUrl(), "", "m", [&](TLumetraTask* t) { done.push_back(t); }, nullptr, stats);
    pool.AddTask(task.get());
    ASSERT_TRUE(WaitUntil([&] { return waiting.load(); }));
    pool.CancelAll();
    // Comes before Shutdown, which would otherwise meet a worker that cannot leave its wait.
    release = true;
    pool.Shutdown();
    // Collecting still works after Shutdown and hands over the task cancelled meanwhile.
    pool.CollectDone();
    ASSERT_EQ(done.size(), 1u);
    EXPECT_EQ(task->Status, tsCancelled);
    EXPECT_EQ(task->ErrorText, "已取消");
    EXPECT_EQ(server.RequestCount(), 1);
    EXPECT_EQ(stats->CallCount(), 1);
    EXPECT_EQ(log.Messages(), std::vector<std::string>{"任务 #3 请求被限流(429)，第1次重试，等待 2000 ms 后重试..."});
}

// Requests the server received after the cancel, watched for watchFor.
int RequestsAfter(const ChatServer& server, int atCancel, std::chrono::milliseconds watchFor)
{
    std::this_thread::sleep_for(watchFor);
    return server.RequestCount() - atCancel;
}

TEST_F(PoolTest, CancelWhileWorkersWaitInTheLimiterSendsNothingMore)
{
    // 12 per minute: the bucket's two tokens go at once, the next comes
    // after 5 s; the other workers wait in the limiter meanwhile.
    options.ShutdownTimeoutMs = 500;
    ChatServer server;
    int atCancel = 0;
    {
        // The inner block destroys the pool before the long watch below, so a request sent during
        // or after its end would be counted.
        TSimpleThreadPool pool;
        StartWithTasks(pool, 4, server.BaseUrl(), std::make_shared<TRateLimiter>(12), 6);
        // With two tasks answered and none queued, the other four of the six are held by the four
        // workers.
        ASSERT_TRUE(WaitUntil([&] {
            pool.CollectDone();
            return handedBack.size() == 2 && pool.QueuedCount() == 0;
        }));
        std::this_thread::sleep_for(300ms); // all four workers are deep in their limiter wait
        atCancel = server.RequestCount();
        ASSERT_EQ(atCancel, 2);
        pool.CancelAll();
        const auto start = Clock::now();
        pool.Shutdown();
        const auto shutdownMs = MsSince(start);
        std::cout << "shutdown after a cancel in the limiter: " << shutdownMs << " ms\n";
        // Less than the 5 s until the next token, so the cancel itself must have ended the waits.
        EXPECT_LT(shutdownMs, 1000);
        pool.CollectDone();
    }
    EXPECT_FALSE(log.Contains("警告：")) << "no worker had to be abandoned";
    EXPECT_EQ(handedBack.size(), 6u);
    // The first two were answered before the cancel; the four that waited in the limiter come back
    // as cancelled.
    for (std::size_t i = 2; i < handedBack.size(); ++i) {
        EXPECT_EQ(handedBack[i]->Status, tsCancelled);
        EXPECT_EQ(handedBack[i]->ErrorText, "已取消");
    }
    EXPECT_EQ(stats->CallCount(), 2) << "a cancel in the limiter is no attempt";
    // Long enough for the limiter to have granted every waiting worker
    // a token twice over.
    const int late = RequestsAfter(server, atCancel, 15s);
    std::cout << "requests after the cancel, within 15 s of the pool's end: " << late << "\n";
    EXPECT_EQ(late, 0);
}

TEST_F(PoolTest, CancelWhileWorkersSleepBeforeARetryEndsTheirWaitAtOnce)
{
    options.RetrySleep = nullptr; // the real wait: 12 s after a 503
    ChatServer server(Script({Reply(503, "busy")}));
    int atCancel = 0;
    {
        TSimpleThreadPool pool;
        StartWithTasks(pool, 2, server.BaseUrl(), nullptr, 2);
        // Each worker logs its retry line ahead of the 12 s wait, so two lines mean both have come
        // that far.
        ASSERT_TRUE(WaitUntil([&] { return log.Messages().size() == 2; })) << "both workers wait to retry";
        atCancel = server.RequestCount();
        ASSERT_EQ(atCancel, 2);
        const auto start = Clock::now();
        pool.CancelAll();
        ASSERT_TRUE(WaitUntil(
            [&] {
                pool.CollectDone();
                return handedBack.size() == 2;
            },
            2s));
        const auto wokeMs = MsSince(start);
        pool.Shutdown();
        const auto shutdownMs = MsSince(start);
        std::cout << "retry waits ended " << wokeMs << " ms after the cancel; shutdown done after " << shutdownMs
                  << " ms\n";
        // Left alone, the waits would last 12 s; only the cancel can end them this soon.
        EXPECT_LT(wokeMs, 100);
        EXPECT_LT(shutdownMs, 1000);
    }
    for (TLumetraTask* task : handedBack) {
        EXPECT_EQ(task->Status, tsCancelled);
        EXPECT_EQ(task->ErrorText, "已取消");
    }
    EXPECT_FALSE(log.Contains("警告："));
    EXPECT_EQ(RequestsAfter(server, atCancel, 200ms), 0);
}

TEST_F(PoolTest, IdleShutdownIsQuickAndQuiet)
{
    TSimpleThreadPool pool;
    pool.SetOptions(options);
    // No task is added, so nothing is sent to this address.
    pool.Start(8, "http://127.0.0.1:1/v1", "", "m", nullptr, nullptr, stats);
    EXPECT_TRUE(pool.Running());
    // Lets the eight workers start and go idle, so that Shutdown has waiting threads to stop.
    std::this_thread::sleep_for(50ms);
    const auto start = Clock::now();
    pool.Shutdown();
    EXPECT_LT(Clock::now() - start, 300ms);
    EXPECT_FALSE(pool.Running());
    EXPECT_TRUE(log.Messages().empty());
}

TEST_F(PoolTest, WorkerStuckInAWaitIsAbandonedWithAWarning)
{
    // Held by shared_ptr and captured by value, because the abandoned worker still runs the lambda
    // below after the pool has been destroyed.
    auto waiting = std::make_shared<std::atomic<bool>>(false);
    auto release = std::make_shared<std::atomic<bool>>(false);
    options.RetrySleep = [waiting, release](int) {
        *waiting = true;
        while (!*release)
            std::this_thread::sleep_for(1ms);
    };
    // Shutdown gives up on a worker after this time, so it returns within the 1 s checked below
    // although the worker never leaves its wait.
    options.ShutdownTimeoutMs = 200;
    ChatServer server(Script({Reply(503, "")}));
    auto task = MakeTask("9");
    int collected = 0;
    {
        TSimpleThreadPool pool;
        pool.SetOptions(options);
        // Only one of the two workers gets a task. The other one ends normally, so the warning
        // speaks of 1 worker.
        pool.Start(
            2, server.BaseUrl(), "", "m", [&](TLumetraTask*) { ++collected; }, nullptr, stats);
        pool.AddTask(task.get());
        ASSERT_TRUE(WaitUntil([&] { return waiting->load(); }));
        const auto start = Clock::now();
        pool.Shutdown();
        EXPECT_LT(Clock::now() - start, 1s);
        pool.CollectDone();
        EXPECT_FALSE(pool.Running());
    }
    // The task of an abandoned worker is not handed back and keeps the status it had when the pool
    // let go of it.
    EXPECT_EQ(collected, 0);
    EXPECT_EQ(task->Status, tsRunning);
    EXPECT_TRUE(log.Contains("警告：1 个工作线程未能正常退出，已强制终止。"));
    // The abandoned worker ends on its own without touching the task or
    // sending anything more.
    *release = true;
    // Gives the released worker time for a second request or a change of status, either of which
    // the next two checks would show.
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(task->Status, tsRunning);
    EXPECT_EQ(server.RequestCount(), 1);
}

TEST_F(PoolTest, DestroyingARunningPoolStopsWithinTheLimit)
{
    ChatServer server([](const ChatRequest&, int) {
        ChatReply reply = ChatServer::Answer("slow");
        reply.delay = 20s;
        return reply;
    });
    auto task = MakeTask("1");
    const auto start = Clock::now();
    {
        // Shutdown is not called here: the end of the block destroys the pool while a request is
        // under way, and the destructor has to stop the workers.
        TSimpleThreadPool pool;
        pool.SetOptions(options);
        pool.Start(3, server.BaseUrl(), "", "m", nullptr, nullptr, stats);
        pool.AddTask(task.get());
        ASSERT_TRUE(WaitUntil([&] { return server.RequestCount() == 1; }));
    }
    // Covers the start as well as the end, and still lies far below the server's delay of 20 s.
    EXPECT_LT(Clock::now() - start, 2s);
    // The task belongs to the test and outlives the pool, so its final status can still be read
    // here.
    EXPECT_EQ(task->Status, tsCancelled);
}

} // namespace
} // namespace zantoro
