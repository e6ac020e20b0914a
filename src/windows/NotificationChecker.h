#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace zantoro::windows {

// Asks the maker's notification service for news once per program run, at
// most once in 30 days per user, and not at all after three failed attempts
// in a row. The request runs on a thread of its own; the rows it receives are
// stored, and the callback runs, through synchronous calls into the main
// thread, so no database object is used off the main thread. One fetch is
// bounded: its reply to 1 MiB, its whole time to 30 s, and a number in the
// reply that does not fit a 64-bit integer makes the reply a miss. Silent:
// no box, no log line. Without a complete service configuration (see
// InstallSettings.h) nothing is sent.

// Runs on the main thread after new notifications were stored.
extern std::function<void()> NotificationCallback;

// Starts the check (main thread); a second call in the same process does
// nothing.
void StartNotificationCheck();

// Program end: stops a running check (its request is aborted, it stores
// nothing more) and waits at most timeoutMs for its thread, serving its
// main-thread calls meanwhile. A thread that is still running then is left
// to end by itself; it touches nothing but its own state. True when no
// thread is left.
bool StopNotificationCheck(int timeoutMs = 3000);
// Waits at most timeoutMs for a running check to end by itself, serving its
// main-thread calls meanwhile. True when no check is running.
bool WaitNotificationCheck(int timeoutMs);

// HMAC-SHA256 of text keyed with key, as 64 lower-case hexadecimal digits;
// empty on failure.
std::string HmacSha256Hex(const std::string& text, const std::string& key);
// The current Unix time in whole seconds, in decimal.
std::string UnixTimestampText();

// Whether a fetch may start at `now` after the last started attempt at
// `lastTry` (Unix seconds; 0 = never): 30 days must have passed since, and
// a clock standing before the last attempt waits as well.
bool NotificationAttemptDue(std::int64_t now, std::int64_t lastTry);

// Throttle state in the per-user registry; every error gives the reader's
// default and loses the write.
inline constexpr const char* kNotifyRegistryKey =
    "Software\\Microsoft\\Windows\\CurrentVersion\\AppCache\\MorvaneTech\\LumetraVorAvi\\Msg";
std::int64_t ReadLastId();
void WriteLastId(std::int64_t value);
bool LastIdExists();
std::int64_t ReadLastTry();
void WriteLastTry(std::int64_t value);
int ReadMissCount();
void WriteMissCount(int value);

// Seams for tests: the registry file ("" for the user's own), extra trusted
// certificate authorities for the request, the time limit, a hook before
// the send, and a new "program run".
void SetNotificationRegistryFile(const std::string& path);
void SetNotificationCaFile(const std::string& path);
// The longest one fetch may take (0 = the built-in 30 s).
void SetNotificationTotalTimeoutMs(int ms);
// Runs on the fetcher's thread after its last look at the stop request and
// right before the request is sent.
void SetNotificationBeforeSend(std::function<void()> hook);
void ResetNotificationCheck();

} // namespace zantoro::windows
