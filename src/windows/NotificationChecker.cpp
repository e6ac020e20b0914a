/*
 * Fetches notifications on a background thread, at most once until it is reset, by posting a
 * signed JSON request and storing the reply's rows. StartNotificationCheck() decides whether a
 * fetch is due and starts Execute(); StopNotificationCheck() and WaitNotificationCheck() bring it
 * to an end. Registry values carry the last id, the last attempt and the miss count from one
 * program run to the next. The two threads share a TNotifyRun, and database work and the callback
 * are handed to the main thread.
 */
#include "windows/NotificationChecker.h"

#include "platform/core/IntegerText.h"
#include "platform/core/MainThread.h"
#include "platform/http/HttpClient.h"
#include "platform/http/HttpErrors.h"
#include "platform/os/UserRegistry.h"
#include "store/NotificationStore.h"
#include "windows/InstallSettings.h"

#include <nlohmann/json.hpp>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include <QThread>

#include <atomic>
#include <chrono>
#include <ctime>
#include <limits>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

namespace zantoro::windows {

// Runs on the main thread after the rows of a reply are stored, and only if there were rows. May
// be left empty.
std::function<void()> NotificationCallback;

namespace {

constexpr std::int64_t kRetryAfterSeconds = 2592000; // 30 days
// Once the stored count reaches this, StartNotificationCheck() returns before any request is made.
constexpr int kMaxMisses = 3;
constexpr int kReadTimeoutMs = 8000;
constexpr int kConnectTimeoutMs = 8000;
// One fetch, connect to last byte: the read timeout restarts with every
// byte, so a server that trickles would hold the thread without this.
constexpr int kTotalTimeoutMs = 30000;
// A reply of a few notifications is a few KiB.
constexpr std::size_t kMaxReplyBytes = 1u << 20;

// Registry accessors run on the main thread and on the fetcher's thread; each
// opens its own key, and this lock keeps the two from interleaving.
std::mutex& RegistryLock()
{
    static std::mutex m;
    return m;
}

std::string& RegistryFile()
{
    static std::string path;
    return path;
}

std::string& CaFile()
{
    static std::string path;
    return path;
}

// Like the CA file and the hook, this is copied into the run at the start, so a later change does
// not reach a fetch already under way.
int& TotalTimeoutMs()
{
    static int ms = kTotalTimeoutMs;
    return ms;
}

std::function<void()>& BeforeSend()
{
    static std::function<void()> hook;
    return hook;
}

// Call with RegistryLock() held: the path read here can be changed by
// SetNotificationRegistryFile(). An empty path selects the default registry.
std::unique_ptr<os::UserRegistry> OpenRegistry()
{
    if (RegistryFile().empty())
        return std::make_unique<os::UserRegistry>();
    return std::make_unique<os::UserRegistry>(RegistryFile());
}

// A missing key, a missing value, text that is not a number and an exception all give 0, so a
// caller that must tell 0 from absent needs a separate test, as LastIdExists() does.
std::int64_t ReadInt64Value(const char* name)
{
    try {
        std::lock_guard guard(RegistryLock());
        auto reg = OpenRegistry();
        if (!reg->OpenKeyReadOnly(kNotifyRegistryKey) || !reg->ValueExists(name))
            return 0;
        return ParseInteger(reg->ReadString(name)).value_or(0);
    } catch (...) {
        return 0;
    }
}

void WriteInt64Value(const char* name, std::int64_t value)
{
    try {
        std::lock_guard guard(RegistryLock());
        auto reg = OpenRegistry();
        if (reg->OpenKey(kNotifyRegistryKey, true))
            reg->WriteString(name, std::to_string(value));
    } catch (...) {
    }
}

std::int64_t NowSeconds()
{
    return static_cast<std::int64_t>(std::time(nullptr));
}

bool StartsWithHttps(const std::string& url)
{
    static const std::string scheme = "https://";
    if (url.size() <= scheme.size())
        return false;
    for (std::size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i])
            return false;
    return true;
}

struct TNotifyRow {
    std::int64_t id = 0;
    std::string title, summary, linkUrl, publishedAt;
};

// What one fetch owns. The thread holds a share of it, so a thread left
// running at program end still has everything it touches.
struct TNotifyRun {
    // Filled on the main thread before the fetch thread exists, so that thread needs no lock to
    // read these copies.
    TInstallSettings settings;
    std::string caFile;
    int totalTimeoutMs = kTotalTimeoutMs;
    std::function<void()> beforeSend;
    http::HttpClient client;
    // Set from outside and polled between the steps of Execute(); done goes the other way and is
    // set as the thread's last action.
    std::atomic<bool> stop{false};
    std::atomic<bool> done{false};
};

struct TFetcherState {
    bool started = false; // main thread only
    // Null when there is no fetch to wait for, which is independent of started.
    std::shared_ptr<TNotifyRun> run;
    std::thread thread;
};

TFetcherState& Fetcher()
{
    static TFetcherState state;
    return state;
}

// A missing member or one of another type gives empty text, so an incomplete item does not throw.
std::string StringMember(const nlohmann::json& o, const char* name)
{
    const auto it = o.find(name);
    return it != o.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A number that does not fit a 64-bit integer makes the whole reply
// unusable: it throws, which counts as a miss.
std::int64_t IntMember(const nlohmann::json& o, const char* name)
{
    const auto it = o.find(name);
    if (it == o.end() || !it->is_number())
        return 0;
    // Must come before the integer test, which is also true for unsigned values:
    // 9223372036854775808 would otherwise be read as signed instead of being rejected here.
    if (it->is_number_unsigned()) {
        const auto value = it->get<std::uint64_t>();
        if (value > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            throw std::out_of_range(std::string(name) + " does not fit a 64-bit integer");
        return static_cast<std::int64_t>(value);
    }
    if (it->is_number_integer())
        return it->get<std::int64_t>();
    // -2^63 <= value < 2^63, both bounds exact in a double.
    const double value = it->get<double>();
    // Converting a double outside the range is undefined, so it is checked first: 1e19 throws,
    // 12.7 becomes 12. The negated form also rejects NaN.
    if (!(value >= -9223372036854775808.0 && value < 9223372036854775808.0))
        throw std::out_of_range(std::string(name) + " does not fit a 64-bit integer");
    return static_cast<std::int64_t>(value);
}

// Runs on the fetch thread and lets no exception out. Early returns leave the miss count alone; an
// exception, such as one from malformed JSON, adds a miss unless the fetch was stopped.
void Execute(const std::shared_ptr<TNotifyRun>& run)
{
    try {
        // Existence is asked separately because ReadLastId() gives 0 for a missing value. A stored
        // 42 sends { "last_id" : 42 }, no stored value sends {}.
        const std::string body =
            LastIdExists() ? "{ \"last_id\" : " + std::to_string(ReadLastId()) + " }" : std::string("{}");
        const std::string timestamp = UnixTimestampText();
        // The signature covers the body directly followed by the timestamp, for example "{}1000".
        // The same two strings must be sent below; taking the time again could yield another
        // second and no longer match.
        const std::string signature = HmacSha256Hex(body + timestamp, run->settings.NotifySecret);
        if (signature.empty())
            return;

        run->client.SetReadTimeoutMs(kReadTimeoutMs);
        run->client.SetConnectTimeoutMs(kConnectTimeoutMs);
        run->client.SetTotalTimeoutMs(run->totalTimeoutMs);
        run->client.SetMaxReplyBytes(kMaxReplyBytes);
        if (!run->caFile.empty())
            run->client.SetCaFile(run->caFile);
        const std::vector<http::HttpHeader> headers = {
            {"X-API-Key", run->settings.NotifyApiKey},
            {"X-Signature", signature},
            {"X-Timestamp", timestamp},
            {"Content-Type", "application/json; charset=utf-8"},
        };
        if (run->stop)
            return;
        if (run->beforeSend)
            run->beforeSend();
        // A stop from here on is still honoured: it cancels the client, which
        // then refuses to send.
        std::string reply;
        try {
            reply = run->client.Post(run->settings.NotifyEndpoint, headers, body);
        } catch (const http::HttpProtocolError& e) {
            // The status is not examined: an error answer's body is read like any other.
            reply = e.ErrorBody();
        }
        if (run->stop || reply.empty())
            return;

        const nlohmann::json doc = nlohmann::json::parse(reply);
        if (!doc.is_object())
            return;
        const auto data = doc.find("data");
        if (data == doc.end() || !data->is_object())
            return;
        const std::int64_t serverMax = IntMember(*data, "server_max_id");
        std::vector<TNotifyRow> rows;
        if (const auto list = data->find("notifications"); list != data->end() && list->is_array()) {
            for (const auto& item : *list) {
                if (!item.is_object())
                    continue;
                rows.push_back({IntMember(item, "id"), StringMember(item, "title"), StringMember(item, "summary"),
                                StringMember(item, "link_url"), StringMember(item, "published_at")});
            }
        }

        bool stored = false;
        // The store may be used on the main thread only. The captures by reference, and the
        // reading of stored afterwards, rely on Invoke() returning after the closure has run. stop
        // is tested again because it may have been set while the call waited its turn.
        mainthread::Invoke([&] {
            if (run->stop)
                return;
            for (const TNotifyRow& r : rows)
                InsertNotification(r.id, r.title, r.summary, r.linkUrl, r.publishedAt);
            stored = true;
        });
        // Stopped before the rows were stored: the reply is not taken as processed.
        if (!stored)
            return;
        // Written only after the rows are stored. If the program ends in between, the next request
        // still carries the old id, and items sent again stay unchanged in the store.
        WriteLastId(serverMax);
        WriteMissCount(0);
        if (!rows.empty()) {
            mainthread::Invoke([&] {
                if (!run->stop && NotificationCallback)
                    NotificationCallback();
            });
        }
    } catch (...) {
        // A failure caused by cancelling says nothing about the server, so it is not counted.
        if (!run->stop)
            WriteMissCount(ReadMissCount() + 1);
    }
}

// Waits for the running fetch to end, serving its main-thread calls.
bool WaitFor(int timeoutMs)
{
    TFetcherState& f = Fetcher();
    if (!f.run)
        return true;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!f.run->done && std::chrono::steady_clock::now() < deadline) {
        // The fetch thread may be blocked in mainthread::Invoke(); without serving its calls here,
        // both threads would wait for each other until the deadline.
        mainthread::ProcessEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // On a timeout the run and the thread stay in place, so the caller can wait again or detach.
    if (!f.run->done)
        return false;
    // done is the thread's last action, so this join takes hardly any time. It is needed before
    // the thread object can be assigned again.
    if (f.thread.joinable())
        f.thread.join();
    f.run.reset();
    return true;
}

} // namespace

// Without a recorded attempt the check is due at once; otherwise a difference of 2592000 seconds
// is due and 2591999 is not.
bool NotificationAttemptDue(std::int64_t now, std::int64_t lastTry)
{
    return lastTry <= 0 || now - lastTry >= kRetryAfterSeconds;
}

// Returns 64 lower-case hex digits, or an empty string if the computation fails, which Execute()
// takes as a reason not to send.
std::string HmacSha256Hex(const std::string& text, const std::string& key)
{
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!HMAC(EVP_sha256(), key.data(), static_cast<int>(key.size()),
              reinterpret_cast<const unsigned char*>(text.data()), text.size(), digest, &length) ||
        length != 32)
        return {};
    static const char* hex = "0123456789abcdef";
    std::string out;
    out.reserve(static_cast<std::size_t>(length) * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // High half first: the byte 0xAF gives 10 and 15, written "af".
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

std::string UnixTimestampText()
{
    return std::to_string(NowSeconds());
}

std::int64_t ReadLastId()
{
    return ReadInt64Value("Last");
}

void WriteLastId(std::int64_t value)
{
    WriteInt64Value("Last", value);
}

bool LastIdExists()
{
    try {
        std::lock_guard guard(RegistryLock());
        auto reg = OpenRegistry();
        return reg->OpenKeyReadOnly(kNotifyRegistryKey) && reg->ValueExists("Last");
    } catch (...) {
        return false;
    }
}

std::int64_t ReadLastTry()
{
    return ReadInt64Value("Try");
}

void WriteLastTry(std::int64_t value)
{
    WriteInt64Value("Try", value);
}

int ReadMissCount()
{
    try {
        std::lock_guard guard(RegistryLock());
        auto reg = OpenRegistry();
        if (!reg->OpenKeyReadOnly(kNotifyRegistryKey) || !reg->ValueExists("Miss"))
            return 0;
        return reg->ReadInteger("Miss");
    } catch (...) {
        return 0;
    }
}

// Swallows its exceptions because Execute() calls it from a catch block, where one escaping would
// leave the thread function and end the program.
void WriteMissCount(int value)
{
    try {
        std::lock_guard guard(RegistryLock());
        auto reg = OpenRegistry();
        if (reg->OpenKey(kNotifyRegistryKey, true))
            reg->WriteInteger("Miss", value);
    } catch (...) {
    }
}

void StartNotificationCheck()
{
    TFetcherState& f = Fetcher();
    if (f.started)
        return;
    // Set before the conditions are tested, so a check that was declined is not tried again until
    // ResetNotificationCheck().
    f.started = true;

    TInstallSettings settings = LoadInstallSettings();
    if (!StartsWithHttps(settings.NotifyEndpoint) || settings.NotifyApiKey.empty() || settings.NotifySecret.empty())
        return;
    if (ReadMissCount() >= kMaxMisses)
        return;
    const std::int64_t now = NowSeconds();
    if (!NotificationAttemptDue(now, ReadLastTry()))
        return;
    // Recorded before the request, so an attempt that fails or is interrupted also starts the
    // 30-day wait.
    WriteLastTry(now);

    try {
        auto run = std::make_shared<TNotifyRun>();
        run->settings = std::move(settings);
        run->caFile = CaFile();
        run->totalTimeoutMs = TotalTimeoutMs();
        run->beforeSend = BeforeSend();
        f.run = run;
        // The closure holds its own share of the run, which keeps the client and flags alive after
        // a detach. Execute() catches everything, so done is reached on every path.
        f.thread = std::thread([run] {
            Execute(run);
            run->done = true;
        });
    } catch (...) {
        // If the thread could not be created, nobody would ever set done, and a remaining run
        // would make WaitFor() use up its whole timeout.
        f.run.reset();
    }
}

bool StopNotificationCheck(int timeoutMs)
{
    TFetcherState& f = Fetcher();
    if (!f.run)
        return true;
    // stop comes before Cancel(), so that when the cancelled request fails, Execute() already sees
    // the stop and counts no miss.
    f.run->stop = true;
    f.run->client.Cancel();
    if (WaitFor(timeoutMs))
        return true;
    // Never kill a thread: it ends by itself and keeps its own state alive.
    if (f.thread.joinable())
        f.thread.detach();
    // Gives up only this side's share; the detached thread still holds its own. Later waits then
    // return true at once.
    f.run.reset();
    return false;
}

// Waits without cancelling; false means the fetch is still running and can be waited for again.
bool WaitNotificationCheck(int timeoutMs)
{
    return WaitFor(timeoutMs);
}

void SetNotificationRegistryFile(const std::string& path)
{
    std::lock_guard guard(RegistryLock());
    RegistryFile() = path;
}

void SetNotificationCaFile(const std::string& path)
{
    CaFile() = path;
}

void SetNotificationTotalTimeoutMs(int ms)
{
    // Zero or a negative number restores the default of 30000 ms.
    TotalTimeoutMs() = ms > 0 ? ms : kTotalTimeoutMs;
}

void SetNotificationBeforeSend(std::function<void()> hook)
{
    BeforeSend() = std::move(hook);
}

void ResetNotificationCheck()
{
    // Has to come first: it leaves the old thread joined or detached, and assigning a new one over
    // a joinable std::thread would terminate the program.
    StopNotificationCheck();
    Fetcher().started = false;
}

} // namespace zantoro::windows
