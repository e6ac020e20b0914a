#pragma once

#include <string>

namespace zantoro {

// Where log lines go: the main window's log memo implements it.
// Called on the main thread only.
class ILogTarget {
public:
    virtual ~ILogTarget() = default;
    virtual void AppendLine(const std::string& line) = 0;
};

// Makes target the log target (not owned). nullptr sends lines to the
// debugger output again.
void SetLogMemo(ILogTarget* target);
ILogTarget* LogMemo();

// "[yyyy-mm-dd hh:nn:ss.zzz] " + msg, local time of the call. On the main
// thread the line is appended at once; on any other thread it is formatted
// at once and handed to the thread's route (TThreadLogRoute) when it has
// one, else to the main thread without waiting, in call order.
void Log(const std::string& msg);
void LogError(const std::string& msg);

// The timestamp prefix of a log line for the current local time, e.g.
// "[2025-03-07 09:05:02.041] ".
std::string LogLinePrefix();
// Appends an already formatted line to the target (main thread) or the
// debugger output; used by hand-offs that carry finished lines.
void AppendLogLine(const std::string& line);

// Takes the finished log lines of a thread that works for one part of the
// log (a worker handling one document's task), on that thread, so they reach
// that part and not whichever target the main thread has at the time.
class IThreadLogRoute {
public:
    virtual ~IThreadLogRoute() = default;
    virtual void RouteLine(const std::string& line) = 0;
};

// Routes the calling thread's log lines through route while it lives (not
// owned; nullptr: none) and puts the previous route back. Has no effect on
// the main thread, whose lines go to the current target.
class TThreadLogRoute {
public:
    explicit TThreadLogRoute(IThreadLogRoute* route);
    ~TThreadLogRoute();
    TThreadLogRoute(const TThreadLogRoute&) = delete;
    TThreadLogRoute& operator=(const TThreadLogRoute&) = delete;

private:
    IThreadLogRoute* previous_;
};

class TLogger {
public:
    TLogger() = delete;
    // The debug level writes nothing.
    static void Debug(const std::string&) {}
};

} // namespace zantoro
