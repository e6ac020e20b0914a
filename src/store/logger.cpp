/*
 * Stamps log lines on the calling thread and delivers them to the log target, or to the debugger
 * output when none is set. Log() appends directly on the main thread; elsewhere it prefers the
 * thread's own route and otherwise posts to the main thread. The target is shared by all threads,
 * the route belongs to one.
 */
#include "store/logger.h"

#include "platform/core/MainThread.h"
#include "platform/os/DebugOutput.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace zantoro {

namespace {

std::atomic<ILogTarget*> g_target{nullptr};
thread_local IThreadLogRoute* t_route = nullptr;

} // namespace

void SetLogMemo(ILogTarget* target)
{
    g_target = target;
}

// The old route is saved before the body replaces it, so nested objects must end in reverse order
// on the thread that made them.
TThreadLogRoute::TThreadLogRoute(IThreadLogRoute* route) : previous_(t_route)
{
    t_route = route;
}

TThreadLogRoute::~TThreadLogRoute()
{
    t_route = previous_;
}

ILogTarget* LogMemo()
{
    return g_target;
}

std::string LogLinePrefix()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    // The remainder is the millisecond part: 5041 ms gives 041.
    const auto ms = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
    const std::time_t t = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&t, &local);
    char buf[64];
    std::snprintf(buf, sizeof buf, "[%04d-%02d-%02d %02d:%02d:%02d.%03d] ", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec, static_cast<int>(ms));
    return buf;
}

void AppendLogLine(const std::string& line)
{
    if (ILogTarget* target = g_target.load())
        target->AppendLine(line);
    else
        os::DebugOutput(line);
}

void Log(const std::string& msg)
{
    std::string line = LogLinePrefix() + msg;
    if (mainthread::IsMainThread()) {
        AppendLogLine(line);
        return;
    }
    if (t_route) {
        t_route->RouteLine(line);
        return;
    }
    // The line is moved into the closure because Log() returns before it runs; the target is
    // looked up at delivery.
    mainthread::Post([line = std::move(line)] { AppendLogLine(line); });
}

void LogError(const std::string& msg)
{
    Log(msg);
}

} // namespace zantoro
