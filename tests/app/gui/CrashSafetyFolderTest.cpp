// A run killed while three documents are in flight at once: each is resumed
// by the next run with every finding exactly once.
#include "CheckRunFixture.h"
#include "app/FileSelector.h"
#include "platform/spreadsheet/reader/XlsxReader.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <sqlite3.h>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

constexpr const char* kChildDocsVar = "ZANTORO_CRASH_CHILD_DOCS";

QStringList Selection(const std::vector<std::string>& docs)
{
    QStringList list;
    for (const auto& d : docs)
        list << QString::fromStdString(d);
    return list;
}

// The folder check the parent test kills: runs only when started by it, in
// its sandbox (inherited through the environment); the documents come one a
// line.
TEST(CrashChild, RunFolderCheck)
{
    const char* docs = std::getenv(kChildDocsVar);
    if (!docs)
        GTEST_SKIP() << "runs only as the child of CrashSafetyFolderTest";
    RegisterOfficeApplications();
    std::vector<std::string> files;
    std::istringstream lines(docs);
    for (std::string line; std::getline(lines, line);)
        files.push_back(line);
    widgets::MessageBoxScript boxes;
    TForm1 form;
    form.FormCreate();
    form.FileSelector()->SetDialogFiles(Selection(files));
    form.findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
}

// Chapters stored "checked" in the database file, read while the child writes it.
int CheckedChaptersOnDisk(const std::string& dbFile)
{
    sqlite3* db = nullptr;
    int checked = -1;
    if (sqlite3_open_v2(dbFile.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_busy_timeout(db, 1000);
        sqlite3_stmt* q = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM chapter_check_status WHERE check_status = 'checked'", -1, &q,
                               nullptr) == SQLITE_OK &&
            sqlite3_step(q) == SQLITE_ROW)
            checked = sqlite3_column_int(q, 0);
        sqlite3_finalize(q);
    }
    sqlite3_close(db);
    return checked;
}

int CountChunkRequests(const ChatServer& server)
{
    int n = 0;
    for (const auto& r : server.Requests())
        n += RequestCids(r).empty() ? 0 : 1;
    return n;
}

TEST(CrashSafetyFolderTest, AKillWithThreeDocumentsInFlightLeavesEachResumableWithEveryFindingOnce)
{
    AppSandbox sandbox;
    RegisterOfficeApplications();
    constexpr int kDocs = 3;
    constexpr int kChapters = 4; // one chunk each
    // Odd chapters are answered at once; even ones stay in flight until the
    // child dies, so no document can end and all three are out together.
    ChatServer server([](const ChatRequest& r, int) {
        ChatReply reply = AnswerChunk(r);
        const auto cids = RequestCids(r);
        if (!cids.empty() && cids.front() % 2 == 0)
            reply.delay = std::chrono::seconds(120);
        return reply;
    });
    const std::string connId = SaveConnection(sandbox, server.BaseUrl());
    std::vector<std::string> docs;
    std::string docList;
    for (int d = 1; d <= kDocs; ++d) {
        docs.push_back(sandbox.Dir().file("文件夹崩溃" + std::to_string(d) + ".docx"));
        WriteDoc(docs.back(), DocSpec{std::vector<int>(kChapters, 6000), false});
        docList += docs.back() + "\n";
    }
    const std::string dbFile = sandbox.DataDir() + "lumetra.idx";
    {
        TSQLiteManager db(dbFile);
        SetGlobalDB(&db);
        CreateCheckTables();
        SetAppSetting("batch_size_" + connId, "8");
        SetAppSetting("thread_count_" + connId, "8");
        SetGlobalDB(nullptr);
    }

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildDocsVar), QString::fromStdString(docList));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=CrashChild.RunFolderCheck")});
    ASSERT_TRUE(child.waitForStarted(10000));

    // Every chunk of all three documents is out, and every odd chapter is
    // judged and stored, while the even ones are still in flight.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while ((CountChunkRequests(server) < kDocs * kChapters || CheckedChaptersOnDisk(dbFile) < kDocs * kChapters / 2) &&
           std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(CountChunkRequests(server), kDocs * kChapters) << "the three documents were never out together";
    ASSERT_EQ(CheckedChaptersOnDisk(dbFile), kDocs * kChapters / 2);
    ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
    ASSERT_TRUE(child.waitForFinished(10000));
    EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);

    {
        TSQLiteManager db(dbFile);
        SetGlobalDB(&db);
        // Per document: the odd chapters checked, each with its one finding;
        // no finding for a chapter that is not checked.
        const auto rows = QueryRows("SELECT d.doc_path, c.chapter_order, c.check_status, COUNT(r.result_id) FROM "
                                    "chapter_check_status c JOIN doc_check_records d ON d.doc_id = c.doc_id LEFT JOIN "
                                    "check_results r ON r.chapter_id = c.chapter_id GROUP BY c.chapter_id "
                                    "ORDER BY d.doc_path, c.chapter_order");
        ASSERT_EQ(rows.size(), static_cast<std::size_t>(kDocs * kChapters));
        for (const auto& row : rows) {
            const bool odd = std::stoi(row[1]) % 2 == 1;
            EXPECT_EQ(row[2], odd ? "checked" : "pending") << row[0] << " chapter " << row[1];
            EXPECT_EQ(row[3], odd ? "1" : "0") << row[0] << " chapter " << row[1];
        }
        EXPECT_EQ(QueryText("SELECT COUNT(*) FROM doc_check_records WHERE status = 'pending'"), std::to_string(kDocs));
        SetGlobalDB(nullptr);
    }

    // The same run again, now with every answer at once: only the even
    // chapters are sent, and every document ends with each finding once.
    server.SetHandler([](const ChatRequest& r, int) { return AnswerChunk(r); });
    server.ClearRequests();
    widgets::MessageBoxScript boxes;
    auto form = std::make_unique<TForm1>();
    form->FormCreate();
    form->FileSelector()->SetDialogFiles(Selection(docs));
    form->findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
    EXPECT_TRUE(boxes.Requests().empty());
    std::vector<int> resent;
    for (const auto& r : server.Requests())
        for (int cid : RequestCids(r))
            resent.push_back(cid);
    std::sort(resent.begin(), resent.end());
    EXPECT_EQ(resent, (std::vector<int>{2, 2, 2, 4, 4, 4}));

    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc);
        const std::string id = QueryText("SELECT doc_id FROM doc_check_records WHERE doc_path = '" + doc + "'");
        EXPECT_EQ(QueryText("SELECT status FROM doc_check_records WHERE doc_id = " + id), "completed");
        const auto perChapter =
            QueryRows("SELECT c.chapter_order, COUNT(r.result_id), MIN(r.origin_text) FROM chapter_check_status c "
                      "LEFT JOIN check_results r ON r.chapter_id = c.chapter_id WHERE c.doc_id = " +
                      id + " GROUP BY c.chapter_order ORDER BY c.chapter_order");
        ASSERT_EQ(perChapter.size(), static_cast<std::size_t>(kChapters));
        for (int cid = 1; cid <= kChapters; ++cid) {
            EXPECT_EQ(perChapter[cid - 1][1], "1") << "chapter " << cid;
            EXPECT_EQ(perChapter[cid - 1][2], FindingOri(cid));
        }
        XlsxFile book(QueryText("SELECT result_file_path FROM doc_check_records WHERE doc_id = " + id));
        const XlsxSheet& sheet = book.Sheets().at(0);
        std::vector<std::string> oris;
        for (int r = 2; sheet.Cell("C" + std::to_string(r)); ++r)
            oris.push_back(sheet.Cell("C" + std::to_string(r))->text);
        std::sort(oris.begin(), oris.end());
        std::vector<std::string> want;
        for (int cid = 1; cid <= kChapters; ++cid)
            want.push_back(FindingOri(cid));
        std::sort(want.begin(), want.end());
        EXPECT_EQ(oris, want);
    }
    form.reset();
}

} // namespace
} // namespace zantoro::test
