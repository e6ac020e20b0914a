#include "windows/NotificationChecker.h"
#include "platform/os/UserRegistry.h"
#include "store/StoreFixture.h"
#include "support/support_ChatServer.h"
#include "support/support_PeakMemory.h"
#include "support/support_WaitUntil.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iostream>
#include <thread>

namespace zantoro {
namespace {

using namespace zantoro::windows;
using zantoro::test::WaitUntil;

const char* kSecret = "test-signing-secret-not-a-real-one-0123456789abcdefghijklmnopqrs";
const char* kApiKey = "local_test_key_for_fetching";

// A notification service on a loopback TLS server, the throttle state in a
// registry file of the test's own, and "lumetra.idx" as GlobalDB.
class NotificationCheckerTest : public test::StoreFixture {
protected:
    // The order matters: the base fixture comes first because dir is used from the next line on,
    // the certificates must exist before the server, and the settings need the port of the running
    // server.
    void SetUp() override
    {
        StoreFixture::SetUp();
        certs = test::MakeTestCertificates(dir.path().string());
        server = std::make_unique<test::ChatServer>(test::ChatHandler{}, certs);
        Publish();
        WriteServices("https://127.0.0.1:" + std::to_string(server->Port()) + "/api/fetch_notifications");
        SetNotificationRegistryFile(dir.file("registry.ini"));
        SetNotificationCaFile(certs.caFile);
        ResetNotificationCheck();
        NotificationCallback = [this] { ++callbacks; };
    }
    // The check is reset before the callback, the hook and the server go away. The callback
    // captures this, so it must not outlive the fixture.
    void TearDown() override
    {
        ResetNotificationCheck();
        NotificationCallback = nullptr;
        SetNotificationBeforeSend(nullptr);
        SetNotificationTotalTimeoutMs(0);
        SetNotificationRegistryFile("");
        SetNotificationCaFile("");
        unsetenv("ZANTORO_SERVICES_FILE");
        server.reset();
        StoreFixture::TearDown();
    }

    void WriteServices(const std::string& endpoint)
    {
        const std::string path = dir.file("services.ini");
        // The temporary stream closes at the end of this statement, so the file is complete before
        // the variable points to it. A second call replaces the earlier settings.
        std::ofstream(path) << "[notifications]\nendpoint=" << endpoint << "\napi_key=" << kApiKey
                            << "\nsigning_secret=" << kSecret << "\n";
        setenv("ZANTORO_SERVICES_FILE", path.c_str(), 1);
    }

    // Hands reply to the server. Through the server's lock: its threads
    // read it, and the network between is no ordering the thread sanitizer
    // knows.
    void Publish()
    {
        // The handler holds its own copy of reply. A later change to the member reaches the server
        // only through another Publish.
        server->SetHandler([answer = reply](const test::ChatRequest&, int) { return answer; });
    }

    // One program run: start the check and let it finish.
    void RunOnce()
    {
        Publish();
        // Makes this count as a new program run; without it a second start in the same process
        // sends nothing. Last id, miss count and last try stay in the registry file.
        ResetNotificationCheck();
        StartNotificationCheck();
        // A failed ASSERT leaves only this helper, so the calling test records the failure and
        // goes on.
        ASSERT_TRUE(WaitNotificationCheck(20000));
    }

    std::int64_t Now() const { return static_cast<std::int64_t>(std::time(nullptr)); }

    test::TestCertificates certs;
    std::unique_ptr<test::ChatServer> server;
    test::ChatReply reply = test::ChatServer::Status(200, R"({"data":{"server_max_id":0}})");
    // A plain int is enough because the tests read it only after the wait or the stop has
    // returned.
    int callbacks = 0;
};

TEST(HmacSha256Hex, KnownVectorInLowerCaseHex)
{
    EXPECT_EQ(HmacSha256Hex("what do ya want for nothing?", "Jefe"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

TEST_F(NotificationCheckerTest, FirstStartSendsSignedEmptyBodyAndStoresObjectElements)
{
    // Three elements, of which the bare 5 is not an object and is skipped, leaving two rows. The
    // stored last id is server_max_id, 42, and not the highest element id, 8.
    reply.body =
        R"({"data":{"server_max_id":42,"notifications":[)"
        R"({"id":7,"title":"新品","summary":"摘要","link_url":"https://example.org/a","published_at":"2025-01-02 03:04:05"},)"
        R"({"id":8,"title":"第二条"}, 5]}})";
    const std::int64_t before = Now();
    RunOnce();

    ASSERT_EQ(server->RequestCount(), 1);
    const test::ChatRequest req = server->Requests()[0];
    EXPECT_EQ(req.path, "/api/fetch_notifications");
    EXPECT_EQ(req.body, "{}");
    EXPECT_EQ(req.Header("X-API-Key"), kApiKey);
    EXPECT_EQ(req.Header("Content-Type"), "application/json; charset=utf-8");
    const std::string stamp = req.Header("X-Timestamp");
    EXPECT_GE(std::stoll(stamp), before);
    // The signature covers the body followed directly by the timestamp text, so for this first
    // request it signs "{}" plus the digits of X-Timestamp.
    EXPECT_EQ(req.Header("X-Signature"), HmacSha256Hex(req.body + stamp, kSecret));
    EXPECT_EQ(req.body.find(kSecret), std::string::npos);

    EXPECT_EQ(Count("local_notifications"), 2);
    EXPECT_EQ(Scalar("SELECT title FROM local_notifications WHERE server_id = 7"), "新品");
    EXPECT_EQ(Scalar("SELECT summary FROM local_notifications WHERE server_id = 8"), "");
    EXPECT_EQ(CountUnreadNotifications(), 2);
    EXPECT_EQ(callbacks, 1);
    EXPECT_EQ(ReadLastId(), 42);
    EXPECT_EQ(ReadMissCount(), 0);
    EXPECT_GE(ReadLastTry(), before);
}

TEST_F(NotificationCheckerTest, TriesOnceIn30DaysAndSendsLastIdBack)
{
    reply.body = R"({"data":{"server_max_id":42}})";
    RunOnce();
    ASSERT_EQ(server->RequestCount(), 1);
    EXPECT_EQ(callbacks, 0); // no notifications: no callback
    EXPECT_EQ(ReadLastId(), 42);

    // The same process never asks twice.
    StartNotificationCheck();
    ASSERT_TRUE(WaitNotificationCheck(20000));
    EXPECT_EQ(server->RequestCount(), 1);

    // A new run within 30 days, or with a clock standing before the last try.
    WriteLastTry(Now() - 2592000 + 60);
    RunOnce();
    WriteLastTry(Now() + 3600);
    RunOnce();
    EXPECT_EQ(server->RequestCount(), 1);

    // One second past the 30 days, so the next run sends. The body then carries the 42 stored by
    // the first reply.
    WriteLastTry(Now() - 2592000 - 1);
    RunOnce();
    ASSERT_EQ(server->RequestCount(), 2);
    EXPECT_EQ(server->Requests()[1].body, R"({ "last_id" : 42 })");
}

TEST(NotificationThrottleTest, AnAttemptIsDueThirtyDaysAfterTheLastOneAndNotASecondBefore)
{
    const std::int64_t last = 1'700'000'000;
    const std::int64_t month = 2592000;
    struct Case {
        std::int64_t now, lastTry;
        bool due;
    } cases[] = {
        {last + month, last, true},      // exactly 30 days
        {last + month - 1, last, false}, // one second short
        {last + month + 1, last, true},
        {last, last, false},
        {last - 3600, last, false}, // the clock stands before the last attempt
        {last, 0, true},            // never tried
    };
    for (const Case& c : cases)
        EXPECT_EQ(NotificationAttemptDue(c.now, c.lastTry), c.due) << c.now - c.lastTry;
}

TEST_F(NotificationCheckerTest, ThreeMissesInARowStopAllRequests)
{
    // The body is not JSON, and that makes it a miss; a 500 status with valid JSON is processed,
    // as ReplyOutcomes shows.
    reply = test::ChatServer::Status(500, "<html>down</html>");
    for (int attempt = 1; attempt <= 3; ++attempt) {
        WriteLastTry(0);
        RunOnce();
        EXPECT_EQ(server->RequestCount(), attempt);
        EXPECT_EQ(ReadMissCount(), attempt);
    }
    // Time alone would allow this run, so only the miss count of 3 can hold it back.
    WriteLastTry(0);
    RunOnce();
    EXPECT_EQ(server->RequestCount(), 3);
    EXPECT_EQ(ReadLastTry(), 0); // not even stamped
}

TEST_F(NotificationCheckerTest, ReplyOutcomes)
{
    struct Case {
        const char* name;
        test::ChatReply reply;
        // Each case starts from a miss count of 1, which tells three outcomes apart: 0 is a
        // success that cleared it, 1 is a reply that left it alone, 2 is a miss.
        int missAfter;
        // Starts at 5, so a kept value differs from a stored 0, 9 or 42. The limit is that of a
        // signed 64-bit integer: 9223372036854775807 is stored, one more is a miss. In the 1e19
        // case the valid server_max_id of 1 is not stored either, since one bad element rejects
        // the whole reply.
        std::int64_t lastAfter;
    };
    const Case cases[] = {
        {"error status with the JSON shape is processed",
         test::ChatServer::Status(500, R"({"data":{"server_max_id":9}})"), 0, 9},
        {"empty body changes nothing", test::ChatServer::Status(200, ""), 1, 5},
        {"not an object changes nothing", test::ChatServer::Status(200, "[1,2]"), 1, 5},
        {"data not an object changes nothing", test::ChatServer::Status(200, R"({"data":3})"), 1, 5},
        {"invalid JSON is a miss", test::ChatServer::Status(200, "{oops"), 2, 5},
        {"server_max_id not a number stores 0", test::ChatServer::Status(200, R"({"data":{"server_max_id":"x"}})"), 0,
         0},
        {"server_max_id 1e300 is a miss", test::ChatServer::Status(200, R"({"data":{"server_max_id":1e300}})"), 2, 5},
        {"server_max_id -1e300 is a miss", test::ChatServer::Status(200, R"({"data":{"server_max_id":-1e300}})"), 2, 5},
        {"server_max_id 2^63 is a miss",
         test::ChatServer::Status(200, R"({"data":{"server_max_id":9223372036854775808}})"), 2, 5},
        {"server_max_id 2^64-1 is a miss",
         test::ChatServer::Status(200, R"({"data":{"server_max_id":18446744073709551615}})"), 2, 5},
        {"an element id that does not fit is a miss",
         test::ChatServer::Status(200, R"({"data":{"server_max_id":1,"notifications":[{"id":1e19}]}})"), 2, 5},
        {"server_max_id 2^63-1 is stored",
         test::ChatServer::Status(200, R"({"data":{"server_max_id":9223372036854775807}})"), 0, 9223372036854775807},
        {"server_max_id 42.0 is stored as 42", test::ChatServer::Status(200, R"({"data":{"server_max_id":42.0}})"), 0,
         42},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteLastId(5);
        WriteMissCount(1);
        // Opens the throttle again; the run of the previous case would otherwise block this one
        // for 30 days.
        WriteLastTry(0);
        reply = c.reply;
        RunOnce();
        EXPECT_EQ(ReadMissCount(), c.missAfter);
        EXPECT_EQ(ReadLastId(), c.lastAfter);
    }
}

TEST_F(NotificationCheckerTest, HugeReplyIsAMissWithBoundedMemory)
{
    // 64 MiB of JSON-looking text, made as it is sent.
    constexpr std::size_t kChunk = 64 << 10;
    reply = {};
    // Chunk 0 opens a JSON string that is never closed, and chunks 1 to 1024 add 64 KiB each, 64
    // MiB in total.
    reply.chunks = [](std::size_t n) {
        if (n == 0)
            return std::string(R"({"data":{"server_max_id":1,"pad":")");
        return n <= 1024 ? std::string(kChunk, 'x') : std::string();
    };
    // The peak covers the whole process, including earlier tests and the server threads, so growth
    // is judged only if the peak could be reset.
    const bool measured = test::ResetPeakResident();
    const std::int64_t before = test::PeakResidentBytes();
    RunOnce();
    const std::int64_t growth = test::PeakResidentBytes() - before;
    std::cout << "peak memory growth while refusing a 64 MiB reply: " << growth / 1024 << " KiB\n";
    EXPECT_EQ(ReadMissCount(), 1);
    EXPECT_FALSE(LastIdExists());
    // 32 MiB is half of the full reply, so staying below it means the transfer was cut off and not
    // read to the end.
    EXPECT_LT(server->StreamedBytes(), 32 << 20) << "the fetcher stopped reading";
    if (measured) {
        EXPECT_LT(growth, 32 << 20);
    }
}

TEST_F(NotificationCheckerTest, TricklingServerIsStoppedByTheTotalLimit)
{
    // The total limit of 1 second is far below the 20 seconds RunOnce waits, so the check has to
    // end by itself.
    SetNotificationTotalTimeoutMs(1000);
    reply = {};
    // A byte every 100 ms restarts the read timeout every time.
    reply.chunks = [](std::size_t n) { return n == 0 ? std::string("{") : std::string(" "); };
    reply.chunkInterval = std::chrono::milliseconds(100);
    const auto start = std::chrono::steady_clock::now();
    RunOnce();
    const auto elapsed = std::chrono::steady_clock::now() - start;
    // The lower bound leaves 10 ms for timer rounding. Together with the byte count below, it
    // shows that the check was reading until the limit and did not fail early.
    EXPECT_GE(elapsed, std::chrono::milliseconds(990));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_EQ(ReadMissCount(), 1);
    EXPECT_GT(server->StreamedBytes(), 3);
}

TEST_F(NotificationCheckerTest, StopJustBeforeTheSendSendsNothing)
{
    std::atomic<bool> atSend{false};
    std::atomic<bool> stopping{false};
    // The hook holds the check right before its send until the stop is under way. It refers to the
    // two locals above, so the check must have ended before the test body returns.
    SetNotificationBeforeSend([&] {
        atSend = true;
        while (!stopping)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        // The stop has been requested by now; the send comes after it.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    ResetNotificationCheck();
    StartNotificationCheck();
    ASSERT_TRUE(WaitUntil([&] { return atSend.load(); }));
    stopping = true;
    // Called within the 100 ms the hook still sleeps, so the check finds the stop already
    // requested when it comes to send.
    EXPECT_TRUE(StopNotificationCheck(5000));
    EXPECT_EQ(server->RequestCount(), 0);
    EXPECT_EQ(ReadMissCount(), 0) << "our own stop is no miss";
}

TEST_F(NotificationCheckerTest, NotificationsWithoutIdShareServerIdZero)
{
    // Both elements fall back to server id 0. The first one takes the row and the second is
    // skipped as a duplicate, so the title stays that of the first.
    reply.body = R"({"data":{"server_max_id":3,"notifications":[{"title":"甲"},{"title":"乙"}]}})";
    RunOnce();
    EXPECT_EQ(Count("local_notifications"), 1);
    EXPECT_EQ(Scalar("SELECT title FROM local_notifications WHERE server_id = 0"), "甲");
    EXPECT_EQ(callbacks, 1); // skipped rows still count
}

TEST_F(NotificationCheckerTest, WithoutServiceSettingsNothingIsSentOrStamped)
{
    const std::string empty = dir.file("empty.ini");
    std::ofstream(empty) << "[notifications]\nendpoint=\n";
    setenv("ZANTORO_SERVICES_FILE", empty.c_str(), 1);
    RunOnce();
    // A plain http endpoint is refused as well.
    WriteServices("http://127.0.0.1:" + std::to_string(server->Port()) + "/api/fetch_notifications");
    RunOnce();
    EXPECT_EQ(server->RequestCount(), 0);
    // The missing key shows that neither run wrote a last try or a miss count, so a later run with
    // proper settings is not held back.
    EXPECT_FALSE(os::UserRegistry(dir.file("registry.ini")).KeyExists(kNotifyRegistryKey));
}

TEST_F(NotificationCheckerTest, StopAtShutdownAbortsAndStoresNothing)
{
    reply.body = R"({"data":{"server_max_id":77,"notifications":[{"id":1,"title":"迟到"}]}})";
    // Much longer than the 5 seconds given to the stop below, so a stop that succeeds must have
    // cut the request off instead of waiting for the reply.
    reply.delay = std::chrono::milliseconds(20000);
    Publish();
    ResetNotificationCheck();
    StartNotificationCheck();
    // Waits until the server has the request, so that the stop hits a check waiting for its answer
    // and not one that has yet to send.
    ASSERT_TRUE(WaitUntil([&] { return server->RequestCount() > 0; }, std::chrono::milliseconds(5000)));
    EXPECT_TRUE(StopNotificationCheck(5000));
    EXPECT_EQ(Count("local_notifications"), 0);
    EXPECT_EQ(ReadMissCount(), 0); // our own abort is no miss
    EXPECT_FALSE(LastIdExists());
    EXPECT_EQ(callbacks, 0);
}

} // namespace
} // namespace zantoro
