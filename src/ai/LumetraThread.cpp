#include "ai/LumetraThread.h"

#include "ai/AiText.h"
#include "ai/RateLimiter.h"
#include "platform/core/MainThread.h"
#include "platform/http/HttpErrors.h"
#include "store/logger.h"

namespace zantoro {

namespace {

// Errors raised before a connection to the service stood: the request never
// left, so it is no call and its bytes were not sent. A timeout while reading
// or a broken connection comes after the request went out.
bool NeverReachedService(const std::exception& e)
{
    const auto* network = dynamic_cast<const http::NetworkError*>(&e);
    if (!network)
        return false;
    switch (network->Kind()) {
    case http::NetworkErrorKind::ConnectionRefused:
    case http::NetworkErrorKind::ConnectTimeout:
    case http::NetworkErrorKind::HostNotFound:
    case http::NetworkErrorKind::NetworkUnreachable:
    case http::NetworkErrorKind::Tls:
    case http::NetworkErrorKind::Certificate:
    case http::NetworkErrorKind::UnknownProtocol:
    case http::NetworkErrorKind::InvalidUrl:
        return true;
    case http::NetworkErrorKind::ReadTimeout:
    case http::NetworkErrorKind::Aborted:
    case http::NetworkErrorKind::Socket:
        return false;
    }
    return false;
}

constexpr int kIdleWaitMs = 200;
constexpr int kThrottledRetries = 3;
constexpr int kConnectionRetries = 2;
constexpr int kBusyRetries = 3;

enum class RetryKind { None, Throttled, Busy, Connection };

std::string Num(long long value)
{
    return std::to_string(value);
}

} // namespace

TLumetraThread::TLumetraThread(std::shared_ptr<TPoolShared> shared, const std::string& baseUrl,
                               const std::string& apiKey, const std::string& model,
                               std::shared_ptr<TRateLimiter> limiter, std::shared_ptr<TAIClientStats> stats,
                               const TPoolOptions& options)
    : shared_(std::move(shared)), limiter_(std::move(limiter)), stats_(std::move(stats)), options_(options),
      client_(options.ConnectTimeoutMs, options.ReadTimeoutMs), random_(std::random_device{}())
{
    client_.Configure(TrimText(baseUrl), TrimText(apiKey), TrimText(model), 0);
    if (!options_.CaFile.empty())
        client_.SetCaFile(options_.CaFile);
}

TLumetraThread::~TLumetraThread()
{
    // Only reached once the thread has ended or was detached; a joinable
    // thread here would terminate the program.
    if (thread_.joinable())
        thread_.detach();
}

void TLumetraThread::Start()
{
    thread_ = std::thread([self = shared_from_this()] {
        self->Execute();
        self->finished_ = true;
    });
}

void TLumetraThread::AbortRequest() noexcept
{
    // A worker is stopped once and never restarted: its client refuses every
    // later request, so a worker past its last flag check cannot send.
    client_.Cancel();
}

void TLumetraThread::Join()
{
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void TLumetraThread::Abandon()
{
    {
        std::lock_guard guard(taskLock_);
        abandoned_ = true;
    }
    if (thread_.joinable())
        thread_.detach();
}

void TLumetraThread::LogPending()
{
    if (abandoned_)
        return;
    if (logTarget_)
        logTarget_->AppendLine(LogLinePrefix() + pendingLog_);
    else
        Log(pendingLog_);
}

void TLumetraThread::LogLine(const std::string& line)
{
    {
        std::lock_guard guard(taskLock_);
        if (abandoned_)
            return;
    }
    pendingLog_ = line;
    mainthread::Invoke([this] { LogPending(); });
}

int TLumetraThread::Jitter()
{
    if (options_.BusyJitter)
        return options_.BusyJitter();
    return std::uniform_int_distribution<int>(0, 4)(random_);
}

void TLumetraThread::Execute()
{
    while (!shared_->cancel.IsSet()) {
        if (TLumetraTask* task = shared_->Next(wake_, kIdleWaitMs))
            Handle(task);
    }
}

void TLumetraThread::Handle(TLumetraTask* task)
{
    // The task is read only here and written only at the end, both under
    // taskLock_: once abandoned, the worker never touches it again, so its
    // owner may free it.
    std::string id;
    std::string text;
    {
        std::lock_guard guard(taskLock_);
        if (abandoned_)
            return;
        task->Status = tsRunning;
        id = task->Id;
        text = task->Text;
        logTarget_ = task->LogTarget;
    }
    Outcome outcome = ProcessTask(id, text);
    std::lock_guard guard(taskLock_);
    if (abandoned_)
        return;
    if (outcome.status == tsSucceeded)
        task->Response = std::move(outcome.response);
    if (!outcome.errorText.empty())
        task->ErrorText = std::move(outcome.errorText);
    if (outcome.contextTooLong)
        task->ContextTooLong = true;
    // Last: a reader that sees the final status sees the texts as well.
    task->Status = outcome.status;
    shared_->PushDone(task);
}

bool TLumetraThread::WaitBeforeRetry(int ms)
{
    if (options_.RetrySleep)
        options_.RetrySleep(ms);
    else
        shared_->cancel.WaitFor(ms);
    return shared_->cancel.IsSet();
}

TLumetraThread::Outcome TLumetraThread::ProcessTask(const std::string& id, const std::string& text)
{
    const auto bytes = static_cast<std::int64_t>(text.size());
    auto cancelled = [] {
        Outcome outcome;
        outcome.status = tsCancelled;
        outcome.errorText = "已取消";
        return outcome;
    };
    auto failed = [](std::string errorText, bool contextTooLong = false) {
        Outcome outcome;
        outcome.status = tsFailed;
        outcome.errorText = std::move(errorText);
        outcome.contextTooLong = contextTooLong;
        return outcome;
    };
    int throttled = 0;
    int busy = 0;
    int connection = 0;
    for (;;) {
        // The flag is read before and after every wait, so a cancel that
        // arrives while the worker waits for the limiter sends nothing.
        if (shared_->cancel.IsSet())
            return cancelled();
        if (limiter_ && !limiter_->Acquire(&shared_->cancel))
            return cancelled();
        if (shared_->cancel.IsSet())
            return cancelled();
        RetryKind kind = RetryKind::None;
        std::string description;
        try {
            std::string answer = client_.Chat(text);
            if (stats_) {
                stats_->AddCall(bytes);
                stats_->AddTokens(client_.LastTotalTokens());
            }
            if (limiter_)
                limiter_->ReportSuccess();
            // A body without usable content is no answer: taking it as one
            // would mark the chunk's chapters checked with no findings.
            if (client_.LastContentMissing()) {
                Outcome outcome = failed("AI未返回有效内容");
                LogLine("任务 #" + id + " " + outcome.errorText + "，失败");
                return outcome;
            }
            // An answer cut off at the output limit has lost its later
            // findings; smaller halves fit, as for a context overflow.
            if (client_.LastAnswerTruncated())
                return failed("AI回答被截断（输出Token超出限制），需拆分后重试", true);
            Outcome outcome;
            outcome.status = tsSucceeded;
            outcome.response = std::move(answer);
            const int retries = throttled + busy + connection;
            if (retries > 0)
                LogLine("任务 #" + id + " 重试成功，共重试 " + Num(retries) + " 次");
            return outcome;
        } catch (const http::HttpProtocolError& e) {
            if (stats_)
                stats_->AddCall(bytes);
            if (shared_->cancel.IsSet())
                return cancelled();
            const int code = e.StatusCode();
            if (code == 429) {
                kind = RetryKind::Throttled;
                TLogger::Debug("429响应体: " + e.ErrorBody());
                if (limiter_)
                    limiter_->ReportThrottled();
            } else if (code == 502) {
                kind = RetryKind::Busy;
                description = "AI网关错误(502 Bad Gateway)";
            } else if (code == 503) {
                kind = RetryKind::Busy;
                description = "AI服务不可用(503 Service Unavailable)";
            } else if (code == 504) {
                kind = RetryKind::Busy;
                description = "AI服务器响应超时(504 Gateway Timeout)";
            } else if (IsContextLengthError(e.ErrorBody() + " " + e.Message())) {
                TLogger::Debug("上下文超长错误详情: " + e.ErrorBody());
                return failed("上下文超长（AI模型Token超出限制）", true);
            } else {
                return failed(FriendlyAIError(e.Message()));
            }
        } catch (const TAnswerNotJsonError& e) {
            // Its sentence quotes the answer, so it is never matched for
            // phrases: a quoted page saying "connection refused" is no
            // connection failure.
            if (stats_)
                stats_->AddCall(bytes);
            if (shared_->cancel.IsSet())
                return cancelled();
            Outcome outcome = failed(e.what());
            LogLine("任务 #" + id + " " + outcome.errorText + "，失败");
            return outcome;
        } catch (const std::exception& e) {
            if (stats_) {
                if (NeverReachedService(e))
                    stats_->AddUndelivered();
                else
                    stats_->AddCall(bytes);
            }
            if (shared_->cancel.IsSet())
                return cancelled();
            const std::string message = e.what();
            const std::string lower = AsciiLower(message);
            if (Contains(lower, "connection refused") || Contains(lower, "connection timed out")) {
                kind = RetryKind::Connection;
                description = FriendlyAIError(message);
                TLogger::Debug("检测到连接类错误，按网络抖动短退避重试: " + message);
            } else if (Contains(lower, "read timed out") || Contains(lower, "read timeout")) {
                kind = RetryKind::Busy;
                description = "AI服务器读取超时(网络超时)";
                TLogger::Debug("检测到读取超时，按服务器临时错误重试处理: " + message);
            } else {
                Outcome outcome = failed(FriendlyAIError(message));
                LogLine("任务 #" + id + " " + outcome.errorText + "，失败");
                return outcome;
            }
        } catch (...) {
            // Nothing escapes a worker: an error of unknown type fails the task.
            if (stats_)
                stats_->AddCall(bytes);
            if (shared_->cancel.IsSet())
                return cancelled();
            Outcome outcome = failed("未知错误");
            LogLine("任务 #" + id + " " + outcome.errorText + "，失败");
            return outcome;
        }

        int waitMs = 0;
        switch (kind) {
        case RetryKind::Throttled:
            if (++throttled > kThrottledRetries) {
                LogLine("任务 #" + id + " 请求被限流(429)，已重试3次仍失败，放弃");
                return failed("请求频率超限(429)，已重试3次仍失败");
            }
            waitMs = 2000 << (throttled - 1);
            LogLine("任务 #" + id + " 请求被限流(429)，第" + Num(throttled) + "次重试，等待 " + Num(waitMs) +
                    " ms 后重试...");
            break;
        case RetryKind::Connection:
            if (++connection > kConnectionRetries) {
                LogLine("任务 #" + id + " " + description + "，已重试2次仍失败，放弃");
                return failed(description + "，已重试2次仍失败");
            }
            waitMs = 2000;
            LogLine("任务 #" + id + " " + description + "，第" + Num(connection) + "次重试，等待 2 秒后重试...");
            break;
        case RetryKind::Busy:
            if (++busy > kBusyRetries) {
                LogLine("任务 #" + id + " " + description + "，已重试3次仍失败，放弃");
                return failed(description + "，已重试3次仍失败");
            }
            waitMs = (10 * busy + Jitter()) * 1000;
            LogLine("任务 #" + id + " " + description + "，第" + Num(busy) + "次重试，等待 " + Num(waitMs / 1000) +
                    " 秒后重试...");
            break;
        case RetryKind::None:
            break;
        }
        if (WaitBeforeRetry(waitMs))
            return cancelled();
    }
}

} // namespace zantoro
