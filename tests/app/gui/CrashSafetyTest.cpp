/*
 * Starts a document check in a second process, ends that process with SIGKILL, and verifies that
 * repeating the check here finishes the work from what was already stored. The test binary
 * launches itself with a filter that selects CrashChild.RunCheck and passes the document path
 * through the environment. Both processes use the same database file, and the chat server lives in
 * the parent, so the child's requests can be counted and held back from here. One test kills the
 * child from outside while requests are pending; in the other the child kills itself when the
 * workbook is started.
 */
#include "CheckRunFixture.h"
#include "app/FileSelector.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/spreadsheet/reader/XlsxReader.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <optional>
#include <thread>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

// The child reads the document path from the first variable. The second is tested only for
// presence, so whatever value it holds has the same effect.
constexpr const char* kChildDocVar = "ZANTORO_CRASH_CHILD_DOC";
constexpr const char* kKillAtWorkbookVar = "ZANTORO_CRASH_CHILD_DIES_AT_WORKBOOK";

// The click runs the whole check before it returns; callers rely on this by reading the database
// and the server's requests straight afterwards.
void ClickCheck(TForm1& form, const std::string& doc)
{
    form.FileSelector()->SetDialogFiles({QString::fromStdString(doc)});
    form.findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
}

// The check the parent test kills: runs only when started by it, in its
// sandbox (inherited through the environment).
TEST(CrashChild, RunCheck)
{
    // Without the variable the test skips, so an ordinary run of the whole binary does not start a
    // check here.
    const char* doc = std::getenv(kChildDocVar);
    if (!doc)
        GTEST_SKIP() << "runs only as the child of CrashSafetyTest";
    RegisterOfficeApplications();
    // Asked to, the child dies the moment the result workbook is started:
    // after the last chapter's judgement, before anything is saved.
    const bool dieAtWorkbook = std::getenv(kKillAtWorkbookVar) != nullptr;
    // SIGKILL cannot be caught, so no destructor or buffered write gets a chance to tidy up. The
    // return only gives the lambda a value of the required type.
    auto killer = []() -> automation::ObjectPtr {
        ::raise(SIGKILL);
        return nullptr;
    };
    // Declared outside the if so that the registrations last through the click below, and left
    // empty when the child is to be killed by its parent.
    std::optional<automation::ScopedRegistration> wps, excel;
    if (dieAtWorkbook) {
        // Both program names get the killer, so the child dies whichever of the two the check
        // starts.
        wps.emplace(spreadsheet::kSpreadsheetProgId, killer);
        excel.emplace("Excel.Application", killer);
    }
    widgets::MessageBoxScript boxes;
    TForm1 form;
    form.FormCreate();
    ClickCheck(form, doc);
}

// Counts requests, not chapters: a request carrying three cids adds 1, and one without cids adds
// 0.
int CountChunkRequests(const ChatServer& server)
{
    int n = 0;
    for (const auto& r : server.Requests())
        n += RequestCids(r).empty() ? 0 : 1;
    return n;
}

TEST(CrashSafetyTest, AKilledRunLosesNoFindingAndStoresNoneTwice)
{
    AppSandbox sandbox;
    RegisterOfficeApplications();
    constexpr int kChapters = 8;
    constexpr int kAnsweredAtOnce = 3;
    // Atomic because the server's handler and the test body may run on different threads.
    std::atomic<int> answered{0};
    ChatServer server([&](const ChatRequest& r, int) {
        ChatReply reply = AnswerChunk(r);
        // fetch_add returns the old value, so chunk requests 1 to 3 see 0, 1 and 2 and are
        // answered at once, while the fourth sees 3 and is delayed. The cid test comes first so
        // that other requests do not use up the count.
        if (!RequestCids(r).empty() && answered.fetch_add(1) >= kAnsweredAtOnce)
            reply.delay = std::chrono::seconds(120); // in flight until the child dies
        return reply;
    });
    const std::string connId = SaveConnection(sandbox, server.BaseUrl());
    const std::string doc = sandbox.Dir().file("崩溃测试.docx");
    // The parentheses matter: this is a vector of eight elements, each 6000, whereas braces would
    // give the two elements 8 and 6000.
    WriteDoc(doc, DocSpec{std::vector<int>(kChapters, 6000), false});
    {
        // The settings must be in the database before the child starts. The global pointer is
        // cleared before db goes out of scope, so it never points to a destroyed object.
        TSQLiteManager db(sandbox.DataDir() + "lumetra.idx");
        SetGlobalDB(&db);
        CreateCheckTables();
        SetAppSetting("batch_size_" + connId, "8");
        SetAppSetting("thread_count_" + connId, "2");
        SetGlobalDB(nullptr);
    }

    QProcess child;
    // Copied after the sandbox was created, because the child finds the sandbox through the
    // inherited environment.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildDocVar), QString::fromStdString(doc));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // If an ASSERT below returns early, the child does not linger: QProcess kills a running
    // process in its destructor.
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CrashChild.RunCheck")});
    ASSERT_TRUE(child.waitForStarted(10000));

    // Wait until some chunks were answered and two more are in flight.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    // The target is 3 + 2 = 5 requests: three answered and two held back, matching the thread
    // count of 2 set above. The loop also ends on timeout, so the count is asserted again
    // afterwards.
    while (CountChunkRequests(server) < kAnsweredAtOnce + 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_GE(CountChunkRequests(server), kAnsweredAtOnce + 2) << "the child never got that far";
    // Let the child collect the answered tasks and judge their chapters.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    // QProcess reports CrashExit for a process ended by a signal; a NormalExit would mean the
    // child finished before the kill reached it.
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    int checkedBefore = 0;
    {
        TSQLiteManager db(sandbox.DataDir() + "lumetra.idx");
        SetGlobalDB(&db);
        checkedBefore =
            std::stoi(QueryText("SELECT COUNT(*) FROM chapter_check_status WHERE check_status = 'checked'"));
        // Every checked chapter already has its finding; no other chapter has one.
        EXPECT_EQ(QueryText("SELECT COUNT(*) FROM check_results"), std::to_string(checkedBefore));
        SetGlobalDB(nullptr);
    }
    // Both bounds keep the test meaningful: with 0 checked chapters nothing would have survived
    // the kill, and with all 8 nothing would be left for the rerun to send.
    EXPECT_GE(checkedBefore, 1);
    EXPECT_LT(checkedBefore, kChapters);

    // The same check again, now with every answer at once.
    server.SetHandler([](const ChatRequest& r, int) { return AnswerChunk(r); });
    // Drops the child's requests so that the sum below covers the rerun alone.
    server.ClearRequests();
    widgets::MessageBoxScript boxes;
    auto form = std::make_unique<TForm1>();
    form->FormCreate();
    ClickCheck(*form, doc);
    EXPECT_TRUE(boxes.Requests().empty());
    // Sums cids rather than requests, since one request may carry several. If 3 chapters were
    // checked before the kill, exactly 5 must be sent again.
    int resent = 0;
    for (const auto& r : server.Requests())
        resent += static_cast<int>(RequestCids(r).size());
    EXPECT_EQ(resent, kChapters - checkedBefore);

    // The LEFT JOIN keeps chapters without a finding, and COUNT(r.result_id) ignores NULL, so a
    // lost finding shows as 0 and a doubled one as 2. No database is installed here as in the
    // block above, so the queries must stay ahead of form.reset().
    const auto perChapter = QueryRows("SELECT c.chapter_order, COUNT(r.result_id), MIN(r.origin_text) FROM "
                                      "chapter_check_status c LEFT JOIN check_results r ON r.chapter_id = c.chapter_id "
                                      "GROUP BY c.chapter_order ORDER BY c.chapter_order");
    // An ASSERT, because the loop indexes the rows; cids start at 1, so cid 1 is row 0.
    ASSERT_EQ(perChapter.size(), static_cast<std::size_t>(kChapters));
    for (int cid = 1; cid <= kChapters; ++cid) {
        EXPECT_EQ(perChapter[cid - 1][1], "1") << "chapter " << cid;
        EXPECT_EQ(perChapter[cid - 1][2], FindingOri(cid));
    }
    EXPECT_EQ(QueryText("SELECT status FROM doc_check_records"), "completed");

    const std::string book = QueryText("SELECT result_file_path FROM doc_check_records");
    XlsxFile file(book);
    const XlsxSheet& sheet = file.Sheets().at(0);
    std::vector<std::string> rows;
    // Reads column C from row 2 down to the first missing cell. A gap would cut the list short and
    // fail the comparison.
    for (int r = 2; sheet.Cell("C" + std::to_string(r)); ++r)
        rows.push_back(sheet.Cell("C" + std::to_string(r))->text);
    // Both lists are sorted, so row order does not matter, but duplicates remain and a finding
    // written twice still fails.
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> want;
    for (int cid = 1; cid <= kChapters; ++cid)
        want.push_back(FindingOri(cid));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(rows, want);
    form.reset();
}

// Needs no timing, unlike the test above: the child dies at a fixed point, when all four chapters
// are stored, and the rerun only has the workbook left to produce.
TEST(CrashSafetyTest, AChildKilledBeforeItsWorkbookGetsItFromTheRerunWithoutARequest)
{
    AppSandbox sandbox;
    RegisterOfficeApplications();
    constexpr int kChapters = 4;
    ChatServer server([](const ChatRequest& r, int) { return AnswerChunk(r); });
    const std::string connId = SaveConnection(sandbox, server.BaseUrl());
    const std::string doc = sandbox.Dir().file("写表前崩溃.docx");
    WriteDoc(doc, DocSpec{std::vector<int>(kChapters, 6000), false});
    {
        TSQLiteManager db(sandbox.DataDir() + "lumetra.idx");
        SetGlobalDB(&db);
        CreateCheckTables();
        SetAppSetting("batch_size_" + connId, "8");
        SetGlobalDB(nullptr);
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildDocVar), QString::fromStdString(doc));
    env.insert(QString::fromLatin1(kKillAtWorkbookVar), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CrashChild.RunCheck")});
    ASSERT_TRUE(child.waitForStarted(10000));
    // The child ends itself here, so the parent just waits, for up to two minutes.
    ASSERT_TRUE(child.waitForFinished(120000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
    EXPECT_EQ(CountChunkRequests(server), kChapters);
    {
        TSQLiteManager db(sandbox.DataDir() + "lumetra.idx");
        SetGlobalDB(&db);
        // Every chapter judged and stored, no workbook yet.
        EXPECT_EQ(QueryText("SELECT COUNT(*) FROM chapter_check_status WHERE check_status = 'checked'"),
                  std::to_string(kChapters));
        EXPECT_EQ(QueryText("SELECT COUNT(*) FROM check_results"), std::to_string(kChapters));
        EXPECT_EQ(QueryText("SELECT status FROM doc_check_records"), "pending");
        // COALESCE makes a NULL path compare like an empty one, so either counts as no workbook.
        EXPECT_EQ(QueryText("SELECT COALESCE(result_file_path, '') FROM doc_check_records"), "");
        SetGlobalDB(nullptr);
    }

    server.ClearRequests();
    widgets::MessageBoxScript boxes;
    auto form = std::make_unique<TForm1>();
    form->FormCreate();
    ClickCheck(*form, doc);
    EXPECT_TRUE(boxes.Requests().empty());
    // Only requests with cids count, so a request without any, such as a connection test, would
    // not fail this.
    EXPECT_EQ(CountChunkRequests(server), 0);
    EXPECT_EQ(QueryText("SELECT status FROM doc_check_records"), "completed");
    const std::string book = QueryText("SELECT result_file_path FROM doc_check_records");
    // Stops here when no path was stored, before the reader is given an empty file name.
    ASSERT_FALSE(book.empty());
    XlsxFile file(book);
    const XlsxSheet& sheet = file.Sheets().at(0);
    std::vector<std::string> rows;
    for (int r = 2; sheet.Cell("C" + std::to_string(r)); ++r)
        rows.push_back(sheet.Cell("C" + std::to_string(r))->text);
    std::sort(rows.begin(), rows.end());
    std::vector<std::string> want;
    for (int cid = 1; cid <= kChapters; ++cid)
        want.push_back(FindingOri(cid));
    std::sort(want.begin(), want.end());
    EXPECT_EQ(rows, want);
    form.reset();
}

} // namespace
} // namespace zantoro::test
