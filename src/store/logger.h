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
// at once and handed to the main thread without waiting, in call order.
void Log(const std::string& msg);
void LogError(const std::string& msg);

// The timestamp prefix of a log line for the current local time, e.g.
// "[2025-03-07 09:05:02.041] ".
std::string LogLinePrefix();
// Appends an already formatted line to the target (main thread) or the
// debugger output; used by hand-offs that carry finished lines.
void AppendLogLine(const std::string& line);

class TLogger {
public:
    TLogger() = delete;
    // The debug level writes nothing.
    static void Debug(const std::string&) {}
};

} // namespace zantoro
