#pragma once

#include "store/logger.h"

#include <string>
#include <vector>

namespace zantoro {

// One document's log lines while several documents are checked at once:
// kept back until every document before it has ended, so each document's
// lines reach the window as one block in the order of the files; from then
// on passed straight through. Main thread only.
class TDocLog : public ILogTarget {
public:
    // target: where the lines go (not owned); nullptr is the debugger output.
    explicit TDocLog(ILogTarget* target) : target_(target) {}

    void AppendLine(const std::string& line) override;
    // Passes the lines kept so far on, and every later line at once.
    void GoLive();
    bool Live() const { return live_; }

private:
    void Pass(const std::string& line);

    ILogTarget* target_;
    bool live_ = false;
    std::vector<std::string> kept_;
};

// Makes target the log target while it lives and puts the previous one back.
class TScopedLogTarget {
public:
    explicit TScopedLogTarget(ILogTarget* target) : previous_(LogMemo()) { SetLogMemo(target); }
    ~TScopedLogTarget() { SetLogMemo(previous_); }
    TScopedLogTarget(const TScopedLogTarget&) = delete;
    TScopedLogTarget& operator=(const TScopedLogTarget&) = delete;

private:
    ILogTarget* previous_;
};

} // namespace zantoro
