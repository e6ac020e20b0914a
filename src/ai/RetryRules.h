#pragma once

#include "ai/AiError.h"

#include <string>

namespace zantoro {

// Retry groups: each has its own counter per task, so one task makes at most
// 1 + 3 + 2 + 3 attempts.
enum class TRetryGroup { None, Throttled, Connection, Busy };

// What a worker does after a failed attempt of one kind.
struct TRetryRule {
    TAIErrorKind kind;
    TRetryGroup group;       // None: the task fails at once
    int retries;             // retries allowed in the group
    const char* description; // the failure as the retry lines name it; nullptr: the failure's own text
    const char* failureText; // ErrorText of a task that is not retried; nullptr: the failure's own text
    const char* debugPrefix; // debug-level line: prefix + the body or the message; nullptr: none
    bool debugShowsBody;     // the debug line quotes the error answer's body, not the message
    bool logsFailure;        // the worker logs "任务 #id text，失败" when it fails the task
    bool contextTooLong;     // the failed task is to be split
};

// The rule of a kind; every kind has exactly one.
const TRetryRule& RetryRuleFor(TAIErrorKind kind);

// The wait before retry n (from 1) of the rule's group; jitterSeconds is the
// random part of a busy wait (0 to 4).
int RetryWaitMs(const TRetryRule& rule, int n, int jitterSeconds);

// The worker's log line before retry n, after waiting waitMs.
std::string RetryLogLine(const TRetryRule& rule, const std::string& id, const std::string& description, int n,
                         int waitMs);
// The worker's log line when the group's retries are used up.
std::string GiveUpLogLine(const TRetryRule& rule, const std::string& id, const std::string& description);
// The task's ErrorText when the group's retries are used up.
std::string GiveUpText(const TRetryRule& rule, const std::string& description);

} // namespace zantoro
