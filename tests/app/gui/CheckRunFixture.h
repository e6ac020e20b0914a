#pragma once

#include "AppSandbox.h"
#include "app/AppStart.h"
#include "app/FileSelector.h"
#include "app/LogMemo.h"
#include "app/MainForm.h"
#include "platform/widgets/MessageBoxScript.h"
#include "store/AIConnectionDB.h"
#include "store/FileTool.h"
#include "store/SQLiteManager.h"
#include "support/support_ChatServer.h"
#include "support/support_DocxBuilder.h"
#include "support/support_GlobalDbRows.h"

#include <QPushButton>
#include <QTimer>

#include <atomic>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace zantoro::test {

// The CIDs tagged in a request's chunk, in order, without duplicates.
inline std::vector<int> RequestCids(const ChatRequest& request)
{
    std::vector<int> cids;
    std::string content;
    if (request.json.is_object() && request.json.contains("messages"))
        content = request.json["messages"][0].value("content", "");
    static const std::regex tag(R"(\[@CID\](\d+)\[/@CID\])");
    std::set<int> seen;
    for (auto it = std::sregex_iterator(content.begin(), content.end(), tag); it != std::sregex_iterator(); ++it) {
        const int cid = std::stoi((*it)[1].str());
        if (seen.insert(cid).second)
            cids.push_back(cid);
    }
    return cids;
}

inline bool IsConnectionTest(const ChatRequest& request)
{
    return request.body.find("连接测试成功") != std::string::npos && RequestCids(request).empty();
}

// The one finding the answerer gives for a chapter, fixed by its CID so a
// chapter checked twice gives the same finding.
inline std::string FindingOri(int cid)
{
    return "错别字片段" + std::to_string(cid);
}
inline std::string FindingFix(int cid)
{
    return "应改为正确写法" + std::to_string(cid);
}

// An answer in the tagged format for every chapter of the request, with the
// drifts real models show: exact form, lower-case angle-bracket tags without
// closing tags, prose around the block and closing tags without "@".
inline std::string TaggedAnswer(const std::vector<int>& cids)
{
    std::string out;
    for (int cid : cids) {
        const std::string c = std::to_string(cid);
        switch (cid % 3) {
        case 0:
            out += "[@ITEM][@CID]" + c + "[/@CID][@ORI]" + FindingOri(cid) + "[/@ORI][@FIX]" + FindingFix(cid) +
                   "[/@FIX][@TYPE]错别字[/@TYPE][/@ITEM]\n";
            break;
        case 1:
            out +=
                "<@item><@cid>" + c + "\n<@ori>" + FindingOri(cid) + "\n<@fix>" + FindingFix(cid) + "\n<@type>错别字\n";
            break;
        default:
            out += "以下是检查结果：\n[@ITEM]\n[@CID]" + c + "[/CID]\n[@ORI] " + FindingOri(cid) + " [/ORI]\n[@FIX]" +
                   FindingFix(cid) + "[/FIX]\n[@TYPE]错别字[/TYPE]\n";
            break;
        }
    }
    return out;
}

inline ChatReply AnswerChunk(const ChatRequest& request)
{
    if (IsConnectionTest(request))
        return ChatServer::Answer("连接测试成功", 12);
    return ChatServer::Answer(TaggedAnswer(RequestCids(request)), 100);
}

// A paragraph of about `bytes` bytes of Chinese text with sentence ends.
inline std::string LongText(int bytes, int seed)
{
    std::string s;
    int i = 0;
    while (static_cast<int>(s.size()) < bytes) {
        s += "这是第" + std::to_string(seed) + "章的测试文字，用于检查长文档的处理";
        s += (++i % 3 == 0) ? "。" : "，";
    }
    return s;
}

struct DocSpec {
    // Body bytes per chapter with text; 0 keeps the chapter without text.
    std::vector<int> chapterBytes = {300, 300, 0, 300};
    bool withTable = true;
};

// A .docx with numbered headings "1 第1章", "1.1 ..." (every second chapter
// one level down), a table in the second chapter and chapters without text
// where the spec has 0.
inline void WriteDoc(const std::string& path, const DocSpec& spec)
{
    DocxBuilder b;
    b.AddHeadingStyles(2);
    b.AddAbstractNum(1, {{0, "decimal", "%1"}, {1, "decimal", "%1.%2"}});
    b.AddNum(1, 1);
    for (std::size_t i = 0; i < spec.chapterBytes.size(); ++i) {
        const int cid = static_cast<int>(i) + 1;
        const bool sub = i % 4 == 1;
        b.AddParagraph(
            DocxParagraph::Numbered("第" + std::to_string(cid) + "章", sub ? "Heading2" : "Heading1", 1, sub ? 1 : 0));
        if (spec.chapterBytes[i] > 0)
            b.AddParagraph(LongText(spec.chapterBytes[i], cid));
        if (spec.withTable && i == 1)
            b.AddTable(DocxTable::Grid({2000, 2000}, {{"项目", "说明"}, {"甲", "第一行"}, {"乙", "第二行"}}));
    }
    b.Save(path);
}

// Stores a connection to url in the sandbox's connection database.
inline std::string SaveConnection(const AppSandbox& sandbox, const std::string& url, int rpm = 0)
{
    EnsureDataDirs();
    TSQLiteManager db(sandbox.DataDir() + "ai_conn.data");
    TAIConnectionManager store(&db);
    store.EnsureTable();
    store.LoadAll();
    auto c = std::make_unique<TAIConnection>();
    c->Name = "本地测试";
    c->ApiUrl = url;
    c->ApiKey = "sk-loopback";
    c->ModelName = "loopback-model";
    c->ContextLength = 128;
    c->Rpm = rpm;
    const std::string id = c->Id;
    store.Save(std::move(c));
    store.SetDefault(id);
    return id;
}

inline std::string QueryText(const std::string& sql)
{
    const auto rows = QueryRows(sql);
    return rows.empty() || rows[0].empty() ? std::string() : rows[0][0];
}

// Presses the check button (the abort, once its box is answered) as soon as
// chapter cid is stored "checked"; it watches while the timer lives.
inline std::unique_ptr<QTimer> AbortWhenChapterIsChecked(TForm1& form, int cid)
{
    auto timer = std::make_unique<QTimer>();
    timer->setInterval(20);
    QTimer* t = timer.get();
    QObject::connect(t, &QTimer::timeout, [t, &form, cid] {
        if (form.Checking() && GlobalDBReady() &&
            QueryText("SELECT check_status FROM chapter_check_status WHERE chapter_order = " + std::to_string(cid)) ==
                "checked") {
            t->stop();
            form.findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
        }
    });
    timer->start();
    return timer;
}

// Chooses files in the form's file selector and presses the check button;
// the run has ended when it returns.
inline void CheckFiles(TForm1& form, const std::vector<std::string>& files)
{
    QStringList list;
    for (const auto& f : files)
        list << QString::fromStdString(f);
    form.FileSelector()->SetDialogFiles(list);
    form.findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
}

// The form's log lines without their "[yyyy-mm-dd hh:nn:ss.zzz] " prefix.
inline std::vector<std::string> LogLinesOf(TForm1& form)
{
    std::vector<std::string> lines;
    for (const std::string& l : form.findChild<TLogMemo*>(QStringLiteral("memoLog"))->Lines())
        lines.push_back(l.size() >= 26 && l[0] == '[' ? l.substr(26) : l);
    return lines;
}

// A main form in a sandbox whose default connection is a loopback chat
// service; the form goes before the service it may still be talking to.
class LoopbackFormTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        form.reset();
        server.reset();
    }
    // Starts the service with handler and stores it as the default
    // connection; returns the connection's id.
    std::string StartService(ChatHandler handler)
    {
        server = std::make_unique<ChatServer>(std::move(handler));
        return SaveConnection(sandbox, server->BaseUrl());
    }
    std::string StartService()
    {
        return StartService([](const ChatRequest& r, int) { return AnswerChunk(r); });
    }
    void NewForm()
    {
        form.reset();
        form = std::make_unique<TForm1>();
        form->FormCreate();
    }

    AppSandbox sandbox;
    widgets::MessageBoxScript boxes;
    std::unique_ptr<ChatServer> server;
    std::unique_ptr<TForm1> form;
};

} // namespace zantoro::test
