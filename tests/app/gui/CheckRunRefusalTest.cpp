// A service that refuses to answer: the chapters it refused stay to be
// checked, the log says why, and the next run sends them again.
#include "CheckRunFixture.h"
#include "app/FileSelector.h"
#include "app/LogMemo.h"

#include <filesystem>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

using Rows = std::vector<std::vector<std::string>>;

// The handlers refuse only chapter requests, so the run gets past its connection test and the
// failures land on the tasks.
class CheckRunRefusalTest : public LoopbackFormTest {
protected:
    void SetUp() override
    {
        RegisterOfficeApplications();
        // The id is kept because the batch size setting is stored under a key that ends in it.
        connId = StartService();
        const std::string folder = sandbox.Dir().file("稿件");
        std::filesystem::create_directory(folder);
        docPath = folder + "/报告.docx";
        // Chapters 1, 2 and 4 carry text, each in a chunk of its own.
        WriteDoc(docPath, DocSpec{{6000, 6000, 0, 6000}, false});
        NewForm();
        // At 8 KB two chapters of 6000 bytes do not fit together (12000 bytes), so the run has
        // three tasks, one each for chapters 1, 2 and 4.
        SetAppSetting("batch_size_" + connId, "8");
    }
    void Run()
    {
        // Requests of an earlier run are dropped here, so SentCids speaks for the latest run
        // alone.
        server->ClearRequests();
        CheckFiles(*form, {docPath});
    }
    std::vector<std::string> LogTexts() { return LogLinesOf(*form); }
    std::set<int> SentCids()
    {
        // A set, so a chapter that is sent again after a refusal still counts once; a connection
        // test names no chapter and adds nothing.
        std::set<int> out;
        for (const auto& r : server->Requests())
            for (int cid : RequestCids(r))
                out.insert(cid);
        return out;
    }
    Rows ChapterStates()
    {
        return QueryRows("SELECT chapter_order, check_status FROM chapter_check_status ORDER BY chapter_order");
    }

    std::string connId;
    std::string docPath;
};

TEST_F(CheckRunRefusalTest, ContentFilterKeepsTheChaptersPendingAndTheRerunSendsThemAgain)
{
    server->SetHandler([](const ChatRequest& r, int) {
        if (RequestCids(r).empty())
            return AnswerChunk(r);
        // The HTTP status is a success and the text is empty; only the finish reason tells that
        // the answer was refused.
        return ChatServer::Status(200, ChatServer::AnswerBody("", 30, "content_filter"));
    });
    Run();
    EXPECT_EQ(SentCids(), (std::set<int>{1, 2, 4}));
    EXPECT_EQ(QueryText("SELECT status FROM doc_check_records"), "pending");
    EXPECT_EQ(ChapterStates(), (Rows{{"1", "pending"}, {"2", "pending"}, {"3", "empty"}, {"4", "pending"}}));

    const std::string reason = "内容被AI服务的内容审核拦截（结束原因：content_filter）";
    int reasonLines = 0;
    // Both ends are matched, so the closing count line, which starts with "共 3", is not counted as
    // a task's line.
    for (const std::string& line : LogTexts())
        reasonLines += line.starts_with("任务 #") && line.ends_with(" 失败：" + reason) ? 1 : 0;
    EXPECT_EQ(reasonLines, 1) << "the reason is told once";
    const auto texts = LogTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "共 3 个任务因同一原因失败：" + reason), texts.end());

    server->SetHandler([](const ChatRequest& r, int) { return AnswerChunk(r); });
    Run();
    // The same three chapters as in the refused run; chapter 3 is recorded as empty and is not
    // sent in either.
    EXPECT_EQ(SentCids(), (std::set<int>{1, 2, 4}));
    EXPECT_EQ(QueryText("SELECT status FROM doc_check_records"), "completed");
    EXPECT_EQ(ChapterStates(), (Rows{{"1", "checked"}, {"2", "checked"}, {"3", "empty"}, {"4", "checked"}}));
}

// Why tasks fail reaches the log in the connection test's words: the HTTP
// status, the plain sentence and the service's own message.
TEST_F(CheckRunRefusalTest, AWrongKeyIsToldOnceWithTheServicesMessage)
{
    server->SetHandler([](const ChatRequest& r, int) {
        if (RequestCids(r).empty())
            return AnswerChunk(r);
        return ChatServer::Status(401, R"({"error":{"message":"Incorrect API key provided"}})");
    });
    Run();
    const std::string reason =
        "API密钥无效或已过期（HTTP 401）：请在连接管理中检查API密钥（服务返回：Incorrect API key provided）";
    int reasonLines = 0;
    // Matched anywhere in the line, so the count line is included here: one task line plus one
    // count line makes 2.
    for (const std::string& line : LogTexts())
        reasonLines += line.find(reason) != std::string::npos ? 1 : 0;
    EXPECT_EQ(reasonLines, 2) << "the first task's line and the count line";
    const auto texts = LogTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "共 3 个任务因同一原因失败：" + reason), texts.end());
}

} // namespace
} // namespace zantoro::test
