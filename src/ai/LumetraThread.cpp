#include "ai/LumetraThread.h"

#include "ai/RateLimiter.h"
#include "ai/RetryRules.h"
#include "platform/core/Ascii.h"
#include "platform/core/MainThread.h"
#include "store/logger.h"

#include <array>
#include <numeric>

namespace zantoro {

namespace {

// Failures before a connection to the service stood: the request never
// left, so it is no call and its bytes were not sent. A timeout while reading
// or a broken connection comes after the request went out.
bool NeverReachedService(TAIErrorKind kind)
{
    switch (kind) {
    case TAIErrorKind::ConnectionRefused:
    case TAIErrorKind::ConnectTimeout:
    case TAIErrorKind::HostNotFound:
    case TAIErrorKind::NetworkUnreachable:
    case TAIErrorKind::Tls:
    case TAIErrorKind::Certificate:
    case TAIErrorKind::UnknownProtocol:
    case TAIErrorKind::InvalidUrl:
        return true;
    default:
        return false;
    }
}

constexpr int kIdleWaitMs = 200;

} // namespace

TLumetraThread::TLumetraThread(std::shared_ptr<TPoolShared> shared, const std::string& baseUrl,
                               const std::string& apiKey, const std::string& model,
                               std::shared_ptr<TRateLimiter> limiter, std::shared_ptr<TAIClientStats> stats,
                               const TPoolOptions& options)
    : shared_(std::move(shared)), limiter_(std::move(limiter)), stats_(std::move(stats)), options_(options),
      client_(options.ConnectTimeoutMs, options.ReadTimeoutMs), random_(std::random_device{}())
{
    // Blanks around a setting, such as a newline copied along with a key, would otherwise go into
    // the request.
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
    // The thread holds its own reference, so the object lives until Execute ends even if the owner
    // has abandoned and released it. finished_ is set after Execute, when no task is in hand any
    // more.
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
    // A thread that joined itself would wait for its own end. After Abandon the thread is no
    // longer joinable and the call does nothing.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id())
        thread_.join();
}

void TLumetraThread::Abandon()
{
    {
        // Waits for Handle to finish a read or write of the task, but not for a running request,
        // which holds no lock. Once this is set, the task's owner is free to delete it.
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
        logTarget_->AppendLine(pendingLog_);
    else
        AppendLogLine(pendingLog_);
}

void TLumetraThread::LogLine(const std::string& line)
{
    RouteLine(LogLinePrefix() + line);
}

void TLumetraThread::RouteLine(const std::string& line)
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
    // Seconds added to a busy wait, so that workers that failed together do not all come back
    // together. A BusyJitter function in the options replaces the random 0 to 4.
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
    Outcome outcome;
    {
        // Lines the client writes while it serves this task belong to the
        // task's document, not to whichever one the main thread logs for.
        const TThreadLogRoute route(logTarget_ ? this : nullptr);
        outcome = ProcessTask(id, text);
    }
    std::lock_guard guard(taskLock_);
    if (abandoned_)
        return;
    if (outcome.status == tsSucceeded)
        task->Response = std::move(outcome.response);
    if (!outcome.errorText.empty())
        task->ErrorText = std::move(outcome.errorText);
    if (outcome.contextTooLong)
        task->ContextTooLong = true;
    task->FailureLogged = outcome.failureLogged;
    // Last: a reader that sees the final status sees the texts as well.
    task->Status = outcome.status;
    shared_->PushDone(task);
}

// True means the run was cancelled and no further request may go out. WaitFor ends early on a
// cancel; with a RetrySleep function the flag is read only after it returns.
bool TLumetraThread::WaitBeforeRetry(int ms)
{
    if (options_.RetrySleep)
        options_.RetrySleep(ms);
    else
        shared_->cancel.WaitFor(ms);
    return shared_->cancel.IsSet();
}

TLumetraThread::Outcome TLumetraThread::Cancelled()
{
    Outcome outcome;
    outcome.status = tsCancelled;
    outcome.errorText = "已取消";
    return outcome;
}

TLumetraThread::Outcome TLumetraThread::Failed(std::string errorText, bool contextTooLong, bool logged)
{
    Outcome outcome;
    outcome.status = tsFailed;
    outcome.errorText = std::move(errorText);
    outcome.contextTooLong = contextTooLong;
    outcome.failureLogged = logged;
    return outcome;
}

bool TLumetraThread::ReadyToSend()
{
    // The flag is read before and after every wait, so a cancel that
    // arrives while the worker waits for the limiter sends nothing.
    if (shared_->cancel.IsSet())
        return false;
    if (limiter_ && !limiter_->Acquire(&shared_->cancel))
        return false;
    return !shared_->cancel.IsSet();
}

TAIFailure TLumetraThread::Attempt(const std::string& text, std::string& answer)
{
    const auto bytes = static_cast<std::int64_t>(text.size());
    TAIFailure failure;
    try {
        answer = client_.Chat(text);
        if (stats_) {
            stats_->AddCall(bytes);
            stats_->AddTokens(client_.LastTotalTokens());
        }
        if (limiter_)
            limiter_->ReportSuccess();
        // A body without usable content is no answer: taking it as one
        // would mark the chunk's chapters checked with no findings. An
        // answer cut off at the output limit has lost its later findings.
        failure.kind = client_.LastContentMissing()    ? TAIErrorKind::NoContent
                       : client_.LastAnswerTruncated() ? TAIErrorKind::Truncated
                                                       : TAIErrorKind::None;
        return failure;
    } catch (const std::exception& e) {
        failure = DescribeAIFailure(e);
    } catch (...) {
        // Nothing escapes a worker: an error of unknown type fails the task.
        failure.text = "未知错误";
    }
    if (stats_) {
        if (NeverReachedService(failure.kind))
            stats_->AddUndelivered();
        else
            stats_->AddCall(bytes);
    }
    return failure;
}

void TLumetraThread::NoteFailure(const TRetryRule& rule, const TAIFailure& failure)
{
    if (rule.debugPrefix)
        TLogger::Debug(rule.debugPrefix + (rule.debugShowsBody ? failure.body : failure.message));
    if (rule.kind == TAIErrorKind::Throttled && limiter_)
        limiter_->ReportThrottled();
}

TLumetraThread::Outcome TLumetraThread::FailWithoutRetry(const std::string& id, const TRetryRule& rule,
                                                         const TAIFailure& failure)
{
    Outcome outcome = Failed(rule.failureText ? rule.failureText : failure.text, rule.contextTooLong, rule.logsFailure);
    if (rule.logsFailure)
        LogLine("任务 #" + id + " " + outcome.errorText + "，失败");
    return outcome;
}

TLumetraThread::Outcome TLumetraThread::ProcessTask(const std::string& id, const std::string& text)
{
    // Attempts per retry group, indexed by TRetryGroup.
    std::array<int, 4> retries{};
    for (;;) {
        if (!ReadyToSend())
            return Cancelled();
        std::string answer;
        const TAIFailure failure = Attempt(text, answer);
        if (failure.kind == TAIErrorKind::None) {
            const int total = std::accumulate(retries.begin(), retries.end(), 0);
            if (total > 0)
                LogLine("任务 #" + id + " 重试成功，共重试 " + std::to_string(total) + " 次");
            Outcome outcome;
            outcome.status = tsSucceeded;
            outcome.response = std::move(answer);
            return outcome;
        }
        if (shared_->cancel.IsSet())
            return Cancelled();
        const TRetryRule& rule = RetryRuleFor(failure.kind);
        NoteFailure(rule, failure);
        if (rule.group == TRetryGroup::None)
            return FailWithoutRetry(id, rule, failure);
        const std::string description = rule.description ? rule.description : failure.text;
        const int n = ++retries[static_cast<std::size_t>(rule.group)];
        if (n > rule.retries) {
            LogLine(GiveUpLogLine(rule, id, description));
            return Failed(GiveUpText(rule, description), false, true);
        }
        const int waitMs = RetryWaitMs(rule, n, rule.group == TRetryGroup::Busy ? Jitter() : 0);
        LogLine(RetryLogLine(rule, id, description, n, waitMs));
        if (WaitBeforeRetry(waitMs))
            return Cancelled();
    }
}

} // namespace zantoro
