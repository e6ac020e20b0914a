// How a document's check ends: findings never lost or doubled, the record
// "completed" only with its workbook written, and errors of the task
// hand-back shown once.
#include "CheckRunFixture.h"
#include "ai/LumetraTask.h"
#include "app/FileSelector.h"
#include "app/LogMemo.h"
#include "app/ProgressBarWithTextUnit.h"
#include "app/ProgressGrids.h"
#include "app/workflow/DocCheckState.h"
#include "platform/spreadsheet/reader/XlsxReader.h"
#include "store/CheckRecords.h"
#include "support/support_ReadOnlyFolder.h"
#include "windows/frmRecordMgr.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

using namespace std::chrono_literals;
using Rows = std::vector<std::vector<std::string>>;

// ORI texts of a workbook's finding rows, sorted.
std::vector<std::string> WorkbookOris(const std::string& path)
{
    XlsxFile file(path);
    const XlsxSheet& sheet = file.Sheets().at(0);
    std::vector<std::string> out;
    // Rows start at 2, and the loop ends at the first row where neither C nor D holds a cell. A
    // row with D but no C still counts, as an empty string, so a finding written without its ORI
    // shows up as a mismatch instead of cutting the list short.
    for (int r = 2; sheet.Cell("C" + std::to_string(r)) || sheet.Cell("D" + std::to_string(r)); ++r) {
        const XlsxCell* ori = sheet.Cell("C" + std::to_string(r));
        out.push_back(ori ? ori->text : "");
    }
    std::sort(out.begin(), out.end());
    return out;
}

// The chapter order and ORI text of every stored finding, sorted.
Rows StoredFindings()
{
    // The inner join leaves out a finding whose chapter_id matches no chapter row, so such a
    // finding counts as missing in the tests. Both columns are text: the sort puts chapter "10"
    // before "2", and expected rows have to be sorted the same way before comparing.
    Rows rows = QueryRows("SELECT c.chapter_order, r.origin_text FROM check_results r JOIN chapter_check_status c ON "
                          "c.chapter_id = r.chapter_id");
    std::sort(rows.begin(), rows.end());
    return rows;
}

// Runs one document, 报告.docx, alone in its own folder. With the default DocSpec, chapters 1, 2 and
// 4 have text and chapter 3 has none, so a full check gives three findings. Tests that need other
// task sizes write the document again under the same path before they run it.
class CheckRunOutcomeTest : public LoopbackFormTest {
protected:
    void SetUp() override
    {
        RegisterOfficeApplications();
        connId = StartService();
        folder = sandbox.Dir().file("稿件");
        std::filesystem::create_directory(folder);
        docPath = folder + "/报告.docx";
        WriteDoc(docPath, DocSpec{});
        NewForm();
    }
    void Run() { CheckFiles(*form, {docPath}); }
    bool LogHas(const std::string& text)
    {
        // The whole message has to match, after the 26 characters of "[yyyy-mm-dd hh:nn:ss.zzz] "
        // are cut off. The log is not cleared between runs here, so after a second Run() a hit may
        // come from the first.
        for (const std::string& l : form->findChild<TLogMemo*>(QStringLiteral("memoLog"))->Lines())
            if (l.size() >= 26 && l.substr(26) == text)
                return true;
        return false;
    }
    int ChunkRequests()
    {
        int n = 0;
        // A request counts when it carries at least one CID, which leaves out connection tests. A
        // repeated request would count again, so the totals also show that nothing was sent twice.
        for (const auto& r : server->Requests())
            n += RequestCids(r).empty() ? 0 : 1;
        return n;
    }
    // There is no WHERE clause, so this relies on the database holding a record for a single
    // document. It gives an empty string when there is no record.
    std::string DocStatus() { return QueryText("SELECT status FROM doc_check_records"); }
    std::string RowStatus()
    {
        db::Dataset& doc = form->ProgressGrids()->DocData();
        doc.First();
        return doc.FieldByName("status_cn").AsString();
    }
    std::vector<std::string> Workbooks()
    {
        std::vector<std::string> out;
        // Directory order is unspecified, so callers check that there is exactly one workbook
        // before they use the first entry.
        for (const auto& e : std::filesystem::directory_iterator(folder))
            if (e.path().filename().string().starts_with("校对结果"))
                out.push_back(e.path().string());
        return out;
    }

    std::string connId;
    std::string folder;
    std::string docPath;
};

// Rows a model tags with no CID, or with one that is no chapter of the chunk.
std::string UntaggedRows(const std::vector<int>& cids)
{
    // cids must not be empty, as front() and back() are read unchecked. For {2, 3, 4} the row with
    // the empty CID quotes 这是第4章的测试文字, the opening words LongText gives chapter 4, and the row
    // tagged 99 reads 未知标签2 after the first chapter.
    const std::string first = std::to_string(cids.front());
    // The fragment is from the last chapter's text: it belongs there.
    return "[@ITEM][@CID][/@CID][@ORI]这是第" + std::to_string(cids.back()) +
           "章的测试文字[/@ORI][@FIX]空标签修改[/@FIX][@TYPE]错别字[/@TYPE][/@ITEM]\n"
           "[@ITEM][@CID]99[/@CID][@ORI]未知标签" +
           first + "[/@ORI][@FIX]未知标签修改[/@FIX][@TYPE]错别字[/@TYPE][/@ITEM]\n";
}

// A row without a usable CID has to land in a chapter of its chunk: by its text if a chapter
// contains it, otherwise in the chunk's first chapter. The abort and the resume then show that
// such rows are neither dropped nor stored a second time.
TEST_F(CheckRunOutcomeTest, UntaggedRowsSurviveAnAbortAndTheResume)
{
    // Chapter 1 is a task of its own; chapters 2 to 4 share the second.
    WriteDoc(docPath, DocSpec{{6000, 6000, 300, 300}, false});
    SetAppSetting("batch_size_" + connId, "8");
    server->SetHandler([](const ChatRequest& r, int) {
        const auto cids = RequestCids(r);
        if (cids.empty())
            return AnswerChunk(r);
        ChatReply reply = ChatServer::Answer(TaggedAnswer(cids) + UntaggedRows(cids), 100);
        // Only the task with chapter 1 alone is answered at once. The other stays out for 60
        // seconds, so the abort is certain to find it unfinished.
        if (cids != std::vector<int>{1})
            reply.delay = 60s;
        return reply;
    });
    boxes.Answer(QStringLiteral("确定")); // the abort confirmation
    // The returned timer has to be kept in a variable: it stops watching when destroyed, and the
    // abort would never be pressed. It fires while Run() is still inside its click.
    const auto abortWatch = AbortWhenChapterIsChecked(*form, 1);
    Run();
    ASSERT_EQ(DocStatus(), "pending");
    // All three rows of the first task fall to chapter 1, as it is the only chapter in that chunk.
    Rows first = {{"1", "未知标签1"}, {"1", FindingOri(1)}, {"1", "这是第1章的测试文字"}};
    std::sort(first.begin(), first.end());
    EXPECT_EQ(StoredFindings(), first);

    server->SetHandler([](const ChatRequest& r, int) {
        const auto cids = RequestCids(r);
        return cids.empty() ? AnswerChunk(r) : ChatServer::Answer(TaggedAnswer(cids) + UntaggedRows(cids), 100);
    });
    boxes.Clear();
    Run();
    ASSERT_EQ(DocStatus(), "completed");
    // Chapter 1 keeps its three rows from the first run. The second task carries chapters 2 to 4:
    // each gets its own tagged finding, the row tagged 99 goes to chapter 2 as the first of the
    // chunk, and the quoted text goes to chapter 4. That makes eight rows, none doubled.
    Rows want = {{"1", "未知标签1"},   {"1", FindingOri(1)},        {"1", "这是第1章的测试文字"},
                 {"2", "未知标签2"},   {"2", FindingOri(2)},        {"3", FindingOri(3)},
                 {"4", FindingOri(4)}, {"4", "这是第4章的测试文字"}};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(StoredFindings(), want);
    std::vector<std::string> oris;
    for (const auto& row : want)
        oris.push_back(row[1]);
    // want is ordered by chapter first, so its texts alone are not in order: 错别字片段1 of chapter 1
    // stands before 未知标签2 of chapter 2. WorkbookOris sorts by text only.
    std::sort(oris.begin(), oris.end());
    EXPECT_EQ(WorkbookOris(QueryText("SELECT result_file_path FROM doc_check_records")), oris);

    TfrmRecordMgr records(form.get());
    const std::string exported = sandbox.Dir().file("导出.xlsx");
    int count = 0;
    ASSERT_TRUE(records.ExportResults(std::stoll(QueryText("SELECT doc_id FROM doc_check_records")), exported, count));
    EXPECT_EQ(count, static_cast<int>(want.size()));
    EXPECT_EQ(WorkbookOris(exported), oris);
}

// An abort while the second half of chapter 2 is out: the task it ends is
// cancelled, not failed, and the count shown is that of the workbook's rows,
// which hold the finding of chapter 2's first half although the chapter is
// not judged.
TEST_F(CheckRunOutcomeTest, AnAbortCountsCancelledTasksApartAndShowsTheRowsWritten)
{
    // Chapter 1 is one task; chapter 2's one long paragraph is cut in two.
    WriteDoc(docPath, DocSpec{{6000, 12000}, false});
    SetAppSetting("batch_size_" + connId, "8");
    std::atomic<int> secondChapterRequests{0};
    server->SetHandler([&](const ChatRequest& r, int) {
        ChatReply reply = AnswerChunk(r);
        // Both halves of chapter 2 carry the same CID, so they are told apart by arrival.
        // fetch_add returns the old value, 0 for the first request and 1 for the second, and only
        // the second is held back. Requests for chapter 1 don't reach the counter.
        if (RequestCids(r) == std::vector<int>{2} && secondChapterRequests.fetch_add(1) == 1)
            reply.delay = 60s;
        return reply;
    });
    auto* bar = form->findChild<TProgressBarWithText*>(QStringLiteral("pbThreadProgress"));
    boxes.Answer(QStringLiteral("确定")); // the abort confirmation
    QTimer abortWatch;
    abortWatch.setInterval(20);
    QObject::connect(&abortWatch, &QTimer::timeout, [&] {
        // "2/3" means that chapter 1 and one half of chapter 2 have been collected. Aborting any
        // earlier could cancel two tasks and change every count below.
        if (form->Checking() && bar->BarText() == QStringLiteral("2/3")) {
            abortWatch.stop();
            form->findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
        }
    });
    abortWatch.start();
    Run();
    ASSERT_EQ(ChunkRequests(), 3);
    EXPECT_EQ(DocStatus(), "pending");
    EXPECT_EQ(bar->BarText(), QStringLiteral("成功2·取消1/3"));
    // A cancelled task must not colour the bar as a failure would.
    EXPECT_EQ(bar->BarColor(), TProgressBarWithText::DefaultBarColor());
    EXPECT_TRUE(LogHas("已中止。完成 2 / 3 个任务，失败 0 个，中止时取消 1 个。"));
    EXPECT_TRUE(LogHas("中止时取消的任务: 1 个（所涉章节未检查，下次检查时重新发送）"));
    EXPECT_FALSE(LogHas("检查失败的任务: 1 个（所涉章节未检查，下次检查时重新发送）"));

    const auto books = Workbooks();
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(WorkbookOris(books[0]), (std::vector<std::string>{FindingOri(1), FindingOri(2)}));
    EXPECT_TRUE(LogHas("问题统计: 共 2 条"));
    db::Dataset& doc = form->ProgressGrids()->DocData();
    doc.First();
    EXPECT_EQ(doc.FieldByName("issue_count").AsString(), "2");
    EXPECT_EQ(QueryText("SELECT issue_count FROM doc_check_records"), "2");
}

// The task that was too long is replaced by its halves and drops out of every count, whether the
// halves succeed or fail. The totals are therefore 2, although three requests were sent.
TEST_F(CheckRunOutcomeTest, ASplitCountsByItsHalves)
{
    // One chapter of about 12 KB: one task that the service finds too long,
    // then two halves of about 6 KB.
    const struct {
        const char* what;
        bool halvesSucceed;
        std::string status, row, logLine, summaryStart;
        QString bar;
    } cases[] = {
        {"halves succeed", true, "completed", "完成", "文档AI检查完毕: ", "所有AI请求完成。成功 2，失败 0，",
         QStringLiteral("2/2")},
        {"halves fail", false, "pending", "未完成", "文档AI检查无成功任务，不生成新的检查结果文件: ",
         "所有AI请求完成。成功 0，失败 2，", QStringLiteral("成功0·失败2/2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Both cases use the same path. Without this the second would find the document already
        // completed by the first and skip it.
        ClearAllRecords();
        WriteDoc(docPath, DocSpec{{12000}, false});
        const bool halvesSucceed = c.halvesSucceed;
        server->SetHandler([halvesSucceed](const ChatRequest& r, int) {
            if (RequestCids(r).empty())
                return AnswerChunk(r);
            const std::string content = r.json["messages"][0].value("content", "");
            // Measures the bytes from the marker to the end of the prompt, so the instructions
            // before it don't count. The full chapter of about 12000 bytes is over 9000 and is
            // refused as too long; a half of about 6000 passes.
            if (content.size() - content.find("以下是要检查的文本内容：") > 9000)
                return ChatServer::Status(
                    400, R"({"error":{"message":"This model's maximum context length is 4096 tokens"}})");
            // This refusal says nothing of the context length, so the failing halves are not split
            // again and the request count stays at 3.
            return halvesSucceed ? AnswerChunk(r) : ChatServer::Status(400, R"({"error":{"message":"bad request"}})");
        });
        Run();
        EXPECT_TRUE(boxes.Requests().empty());
        EXPECT_EQ(ChunkRequests(), 3);
        EXPECT_EQ(DocStatus(), c.status);
        EXPECT_EQ(RowStatus(), c.row);
        EXPECT_TRUE(LogHas(c.logLine + docPath));
        bool summary = false;
        for (const std::string& l : form->findChild<TLogMemo*>(QStringLiteral("memoLog"))->Lines())
            summary |= l.size() > 26 && l.substr(26).starts_with(c.summaryStart);
        EXPECT_TRUE(summary);
        EXPECT_EQ(form->findChild<TProgressBarWithText*>(QStringLiteral("pbThreadProgress"))->BarText(), c.bar);
        server->ClearRequests();
    }
}

// While the halves of a split task are out, the progress bar already counts
// by the halves: the replaced task shows as neither failed nor a task.
TEST_F(CheckRunOutcomeTest, TheLiveProgressBarCountsASplitByItsHalves)
{
    WriteDoc(docPath, DocSpec{{12000}, false});
    server->SetHandler([](const ChatRequest& r, int) {
        if (RequestCids(r).empty())
            return AnswerChunk(r);
        const std::string content = r.json["messages"][0].value("content", "");
        if (content.size() - content.find("以下是要检查的文本内容：") > 9000)
            return ChatServer::Status(400,
                                      R"({"error":{"message":"This model's maximum context length is 4096 tokens"}})");
        ChatReply reply = AnswerChunk(r);
        // Keeps both halves out for 1.5 seconds, long enough for the 20 ms sampler to see "0/2".
        reply.delay = std::chrono::milliseconds(1500);
        return reply;
    });
    auto* bar = form->findChild<TProgressBarWithText*>(QStringLiteral("pbThreadProgress"));
    std::vector<QString> seen;
    QTimer sampler;
    sampler.setInterval(20);
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        // Stores a text only when it differs from the last one, so seen is the sequence of changes
        // the bar went through.
        if (form->Checking() && (seen.empty() || seen.back() != bar->BarText()))
            seen.push_back(bar->BarText());
    });
    sampler.start();
    Run();
    sampler.stop();
    EXPECT_EQ(ChunkRequests(), 3);
    EXPECT_EQ(DocStatus(), "completed");
    std::string texts;
    for (const QString& t : seen)
        texts += t.toStdString() + " | ";
    EXPECT_NE(std::find(seen.begin(), seen.end(), QStringLiteral("0/2")), seen.end()) << texts;
    EXPECT_EQ(
        std::find_if(seen.begin(), seen.end(), [](const QString& t) { return t.contains(QStringLiteral("失败")); }),
        seen.end())
        << texts;
    EXPECT_EQ(bar->BarText(), QStringLiteral("2/2"));
}

// The findings live in the database under the sandbox's data folder, not beside the document, so
// they survive when the workbook can't be written. The record stays "pending" until a later run
// has written it.
TEST_F(CheckRunOutcomeTest, CompletedOnlyWithItsWorkbookAndALaterRunWritesItWithoutSending)
{
    {
        ScopedReadOnlyFolder readOnly(folder);
        Run();
    }
    EXPECT_TRUE(boxes.Requests().empty());
    EXPECT_EQ(DocStatus(), "pending");
    EXPECT_EQ(RowStatus(), "结果文件未能保存");
    EXPECT_TRUE(LogHas("文档AI检查未完成，检查结果文件未能保存: " + docPath));
    EXPECT_FALSE(LogHas("文档AI检查完毕: " + docPath));
    EXPECT_TRUE(Workbooks().empty());
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM check_results"), "3");

    // Writable again: the workbook from the stored findings, no chunk sent.
    server->ClearRequests();
    Run();
    EXPECT_TRUE(boxes.Requests().empty());
    EXPECT_EQ(ChunkRequests(), 0);
    EXPECT_EQ(DocStatus(), "completed");
    EXPECT_EQ(RowStatus(), "完成");
    const auto books = Workbooks();
    ASSERT_EQ(books.size(), 1u);
    EXPECT_EQ(QueryText("SELECT result_file_path FROM doc_check_records"), books[0]);
    EXPECT_EQ(WorkbookOris(books[0]), (std::vector<std::string>{FindingOri(1), FindingOri(2), FindingOri(4)}));
    EXPECT_TRUE(LogHas("文档AI检查完毕: " + docPath));
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM check_results"), "3");

    // Now it is done: the next run skips it.
    server->ClearRequests();
    Run();
    EXPECT_TRUE(LogHas("跳过检查（已检查完成）: 报告.docx"));
    EXPECT_EQ(Workbooks().size(), 1u);
}

TEST_F(CheckRunOutcomeTest, AFailingTimerHandBackEndsTheDocumentWithOneErrorBox)
{
    WriteDoc(docPath, DocSpec{{6000, 6000}, false});
    SetAppSetting("batch_size_" + connId, "8");
    std::atomic<bool> release{false};
    server->SetHandler([&](const ChatRequest& r, int) {
        const auto cids = RequestCids(r);
        // Holds chapter 2's answer until the database is locked, but for at most 30 seconds (3000
        // waits of 10 ms), so a failed setup can't hang the test.
        if (cids == std::vector<int>{2})
            for (int i = 0; i < 3000 && !release; ++i)
                std::this_thread::sleep_for(10ms);
        return AnswerChunk(r);
    });
    auto* statusTimer = form->findChild<QTimer*>(QStringLiteral("tmrStatus"));
    ASSERT_NE(statusTimer, nullptr);
    QTimer lockWhenQueued;
    lockWhenQueued.setInterval(10);
    QObject::connect(&lockWhenQueued, &QTimer::timeout, [&] {
        TDocCheckState* state = form->DocState();
        // Locks only when every task is queued and chapter 1 is stored. An earlier lock could make
        // another step of the run fail, or lose chapter 1's finding, which the test expects to
        // keep.
        if (!state || !state->AllQueued() ||
            QueryText("SELECT check_status FROM chapter_check_status WHERE chapter_order = 1") != "checked")
            return;
        // Stopped first, so that the lock is taken only once even if events are processed further
        // down.
        lockWhenQueued.stop();
        // A second program holds the records database while chapter 2's
        // answer comes back; the status timer is the one to collect it.
        TSQLiteManager other(sandbox.DataDir() + "lumetra.idx");
        other.ExecSQL("BEGIN EXCLUSIVE");
        release = true;
        // The answer is in once its call is counted; its task reaches the
        // pool's finished list right after.
        for (int i = 0; i < 2000 && form->RunStats()->CallCount() < 2; ++i)
            std::this_thread::sleep_for(10ms);
        std::this_thread::sleep_for(200ms);
        // Called on the timer's own thread, this runs the connected slots before it returns, so
        // the hand-back meets the lock. This callback blocks the event loop until then, so the
        // timer can't collect the answer by itself. The rollback has to come after it.
        QMetaObject::invokeMethod(statusTimer, "timeout");
        other.ExecSQL("ROLLBACK");
    });
    lockWhenQueued.start();
    Run();
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].kind, widgets::MessageKind::Error);
    EXPECT_FALSE(form->Checking());
    EXPECT_EQ(DocStatus(), "pending");
    // Chapter 2's answer had arrived but could not be stored, so it leaves no partial rows and the
    // chapter is open for the next run.
    EXPECT_EQ(StoredFindings(), (Rows{{"1", FindingOri(1)}}));

    // The next run checks chapter 2 again; every finding once.
    boxes.Clear();
    server->SetHandler([](const ChatRequest& r, int) { return AnswerChunk(r); });
    Run();
    EXPECT_TRUE(boxes.Requests().empty());
    EXPECT_EQ(DocStatus(), "completed");
    EXPECT_EQ(StoredFindings(), (Rows{{"1", FindingOri(1)}, {"2", FindingOri(2)}}));
    EXPECT_EQ(WorkbookOris(QueryText("SELECT result_file_path FROM doc_check_records")),
              (std::vector<std::string>{FindingOri(1), FindingOri(2)}));
}

// Uses the selector's folder mode instead of CheckFiles, because the leftover has to be found by
// the folder scan beside the real document. The single record shows that the copy was never taken
// up as a document.
TEST_F(CheckRunOutcomeTest, ALeftoverCopyIsSkippedWithALogLine)
{
    const std::string leftover = folder + "/报告_AI检查临时_20250102030405678.docx";
    std::filesystem::copy_file(docPath, leftover);
    form->FileSelector()->SetMode(1);
    form->FileSelector()->SetDirectory(QString::fromStdString(folder));
    form->findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
    EXPECT_TRUE(LogHas("跳过检查临时副本文件（上次检查中断时遗留，可删除）: " + leftover));
    EXPECT_EQ(QueryRows("SELECT doc_path FROM doc_check_records"), (Rows{{docPath}}));
    EXPECT_EQ(DocStatus(), "completed");
}

} // namespace
} // namespace zantoro::test
