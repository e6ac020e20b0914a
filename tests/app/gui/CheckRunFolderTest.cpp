// A run over several documents: the next documents are opened and sent while
// the earlier ones wait for their answers, and what the window shows stays
// in the order of the files.
#include "CheckRunFixture.h"
#include "app/FileSelector.h"
#include "app/LogMemo.h"
#include "app/ProgressBarWithTextUnit.h"

#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <thread>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

using namespace std::chrono_literals;

// Holds every chunk request until `expected` of them are out at once (or a
// time limit passes), then answers them, the later documents first.
class Gate {
public:
    explicit Gate(int expected) : expected_(expected) {}
    // Returns the delay of the answer: 100 ms more for each earlier document.
    std::chrono::milliseconds Pass(int documentRank)
    {
        std::unique_lock lock(lock_);
        ++out_;
        peak_ = std::max(peak_, out_);
        changed_.notify_all();
        changed_.wait_for(lock, 5s, [&] { return peak_ >= expected_ || stopping_; });
        --out_;
        return std::chrono::milliseconds(100 * (expected_ - documentRank));
    }
    int Peak()
    {
        std::lock_guard lock(lock_);
        return peak_;
    }
    void Stop()
    {
        std::lock_guard lock(lock_);
        stopping_ = true;
        changed_.notify_all();
    }

private:
    std::mutex lock_;
    std::condition_variable changed_;
    int expected_;
    int out_ = 0;
    int peak_ = 0;
    bool stopping_ = false;
};

// The answer to a request: a chunk request (document d carries d chapters)
// passes the gate first, any other request is answered at once.
ChatReply GatedAnswer(Gate& gate, const ChatRequest& r)
{
    ChatReply reply = AnswerChunk(r);
    if (const auto cids = RequestCids(r); !cids.empty())
        reply.delay = gate.Pass(static_cast<int>(cids.size()));
    return reply;
}

class CheckRunFolderTest : public LoopbackFormTest {
protected:
    void SetUp() override
    {
        RegisterOfficeApplications();
        connId = StartService();
        // Document d has d chapters of one chunk in all, so a request tells
        // its document by the number of chapters it carries.
        for (int d = 1; d <= 3; ++d) {
            docs.push_back(sandbox.Dir().file("文件" + std::to_string(d) + ".docx"));
            WriteDoc(docs.back(), DocSpec{std::vector<int>(static_cast<std::size_t>(d), 300), false});
        }
        NewForm();
    }
    void Run(const std::vector<std::string>& files) { CheckFiles(*form, files); }
    std::vector<std::string> LogLines() { return LogLinesOf(*form); }
    // Index of the first log line that starts with text, -1 without one.
    long LineOf(const std::string& text)
    {
        const auto lines = LogLines();
        const auto it =
            std::find_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.starts_with(text); });
        return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
    }
    std::string Status(const std::string& doc)
    {
        return QueryText("SELECT status FROM doc_check_records WHERE doc_path = '" + doc + "'");
    }

    std::string connId;
    std::vector<std::string> docs;
};

TEST_F(CheckRunFolderTest, LaterDocumentsAreSentWhileEarlierOnesWaitAndTheLogStaysInFileOrder)
{
    Gate gate(3);
    server->SetHandler([&](const ChatRequest& r, int) { return GatedAnswer(gate, r); });
    Run(docs);
    gate.Stop();
    EXPECT_TRUE(boxes.Requests().empty());
    EXPECT_EQ(gate.Peak(), 3) << "the documents waited for each other";
    for (const std::string& doc : docs)
        EXPECT_EQ(Status(doc), "completed") << doc;

    // The last document ended first, yet each block is whole and in the
    // order of the files: a document's header follows the end of the one before.
    long previousEnd = -1;
    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc);
        const long header = LineOf("处理文档: " + doc);
        const long end = LineOf("文档AI检查完毕: " + doc);
        ASSERT_GE(header, 0);
        EXPECT_GT(header, previousEnd);
        EXPECT_GT(end, header);
        previousEnd = end;
    }
    auto* files = form->findChild<TProgressBarWithText*>(QStringLiteral("pbFileProgress"));
    EXPECT_EQ(files->BarText(), QStringLiteral("3/3"));
    // The summary lists the workbooks in the order of the files.
    const auto lines = LogLines();
    std::vector<std::string> books;
    for (const std::string& l : lines)
        if (l.find("/校对结果文件") != std::string::npos && l.find("检查结果已保存") == std::string::npos)
            books.push_back(l);
    ASSERT_EQ(books.size(), 3u);
    for (int d = 0; d < 3; ++d)
        EXPECT_NE(books[static_cast<std::size_t>(d)].find("校对结果文件" + std::to_string(d + 1)), std::string::npos);
}

TEST_F(CheckRunFolderTest, WhatTheClientLogsOnAWorkerLandsInTheBlockOfItsOwnDocument)
{
    // The second document's first answer is no JSON, so the client logs it
    // while the first document is still waiting for its own answer.
    Gate gate(2);
    std::atomic<bool> spoilt{false};
    server->SetHandler([&](const ChatRequest& r, int) {
        ChatReply reply = GatedAnswer(gate, r);
        if (RequestCids(r).size() == 2 && !spoilt.exchange(true)) {
            reply.body = "<html>服务暂时不可用</html>";
            reply.delay = 0ms;
        }
        return reply;
    });
    Run({docs[0], docs[1]});
    gate.Stop();
    ASSERT_TRUE(spoilt);
    const long firstEnd = LineOf("文档AI检查完毕: " + docs[0]);
    const long secondHeader = LineOf("处理文档: " + docs[1]);
    const long parseFailure = LineOf("JSON响应解析失败");
    ASSERT_GE(firstEnd, 0);
    ASSERT_GE(parseFailure, 0);
    EXPECT_GT(secondHeader, firstEnd);
    EXPECT_GT(parseFailure, secondHeader) << "the line belongs to the second document";
}

TEST_F(CheckRunFolderTest, ADocumentThatCannotBeOpenedEndsTheRunAfterTheOnesBeforeItAreSaved)
{
    const std::string broken = sandbox.Dir().file("文件2损坏.docx");
    std::ofstream(broken, std::ios::binary) << "这不是一个Word文档";
    server->SetHandler([](const ChatRequest& r, int) {
        ChatReply reply = AnswerChunk(r);
        if (!RequestCids(r).empty())
            reply.delay = 800ms; // still out while the next file is opened
        return reply;
    });
    Run({docs[0], broken, docs[2]});
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].kind, widgets::MessageKind::Error);
    EXPECT_FALSE(form->Checking());
    EXPECT_EQ(Status(docs[0]), "completed");
    EXPECT_FALSE(
        QueryText("SELECT result_file_path FROM doc_check_records WHERE doc_path = '" + docs[0] + "'").empty());
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM doc_check_records WHERE doc_path = '" + docs[2] + "'"), "0");
    EXPECT_LT(LineOf("文档AI检查完毕: " + docs[0]), LineOf("处理文档: " + broken));
    EXPECT_EQ(LineOf("处理文档: " + docs[2]), -1);
}

TEST_F(CheckRunFolderTest, AnAbortEndsEveryDocumentInFlightResumable)
{
    std::atomic<int> out{0};
    server->SetHandler([&](const ChatRequest& r, int) {
        ChatReply reply = AnswerChunk(r);
        if (!RequestCids(r).empty()) {
            ++out;
            reply.delay = 60s;
        }
        return reply;
    });
    boxes.Answer(QStringLiteral("确定")); // the abort confirmation
    QTimer abortWatch;
    abortWatch.setInterval(20);
    QObject::connect(&abortWatch, &QTimer::timeout, [&] {
        if (form->Checking() && out == 3) {
            abortWatch.stop();
            form->findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
        }
    });
    abortWatch.start();
    Run(docs);
    ASSERT_EQ(out, 3);
    for (const std::string& doc : docs) {
        SCOPED_TRACE(doc);
        EXPECT_EQ(Status(doc), "pending");
        EXPECT_GE(LineOf("文档AI检查已中止，无新检查结果，不生成新的检查结果文件: " + doc), 0);
    }
    EXPECT_GE(LineOf("中止时取消的任务: 3 个"), 0);
    EXPECT_EQ(form->findChild<TProgressBarWithText*>(QStringLiteral("pbFileProgress"))->BarText(),
              QStringLiteral("0/3"));

    // Each is taken up again and completed by the next run.
    server->SetHandler([](const ChatRequest& r, int) { return AnswerChunk(r); });
    boxes.Clear();
    Run(docs);
    EXPECT_TRUE(boxes.Requests().empty());
    for (const std::string& doc : docs)
        EXPECT_EQ(Status(doc), "completed") << doc;
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM check_results"), "6");
}

} // namespace
} // namespace zantoro::test
