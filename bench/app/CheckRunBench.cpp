// Checks a generated document of about 1000 pages end to end through the
// real main window and prints: total wall time, time outside the AI calls
// (wall time minus the time the loopback service had a request open), peak
// memory and the longest stall of the GUI thread.
#include "ai/LumetraTask.h"
#include "app/AppStart.h"
#include "app/FileSelector.h"
#include "app/MainForm.h"
#include "platform/widgets/MessageBoxScript.h"
#include "store/AIConnectionDB.h"
#include "store/FileTool.h"
#include "store/SQLiteManager.h"
#include "support/support_ChatServer.h"
#include "support/support_DocxBuilder.h"
#include "support/support_TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <regex>
#include <sys/resource.h>
#include <vector>

using namespace zantoro;
using Clock = std::chrono::steady_clock;

namespace {

std::string Paragraph(int chapter, int index)
{
    std::string s;
    while (s.size() < 720)
        s += "第" + std::to_string(chapter) + "章第" + std::to_string(index) +
             "段的正文内容，用于衡量长文档的处理速度。";
    return s;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    test::TempDir dir;
    setenv("APPIMAGE", "/nonexistent/bench.AppImage", 1);
    setenv("XDG_DATA_HOME", dir.file("data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", dir.file("config").c_str(), 1);
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Zantoro"));
    RegisterOfficeApplications();

    // About 1000 pages: 200 chapters (two levels), 14 paragraphs of ~720 bytes (about 2 MB of text)
    // each and a 20-row table in every tenth chapter.
    constexpr int kChapters = 200;
    const std::string docPath = dir.file("千页文档.docx");
    {
        test::DocxBuilder b;
        b.AddHeadingStyles(2);
        b.AddAbstractNum(1, {{0, "decimal", "%1"}, {1, "decimal", "%1.%2"}});
        b.AddNum(1, 1);
        for (int c = 1; c <= kChapters; ++c) {
            const bool sub = c % 5 != 1;
            b.AddParagraph(test::DocxParagraph::Numbered("章节" + std::to_string(c), sub ? "Heading2" : "Heading1", 1, sub ? 1 : 0));
            for (int p = 1; p <= 14; ++p)
                b.AddParagraph(Paragraph(c, p));
            if (c % 10 == 0) {
                std::vector<std::vector<std::string>> rows = {{"项目", "数量", "说明"}};
                for (int r = 1; r <= 20; ++r)
                    rows.push_back({"条目" + std::to_string(r), std::to_string(r * 7), "表格中的说明文字"});
                b.AddTable(test::DocxTable::Grid({2000, 1500, 3000}, rows));
            }
        }
        b.Save(docPath);
    }

    // The service answers at once with one finding per chapter of the chunk.
    std::mutex lock;
    std::vector<std::pair<Clock::time_point, Clock::time_point>> calls;
    test::ChatServer server([&](const test::ChatRequest& r, int) {
        const auto begin = Clock::now();
        std::string content;
        if (r.json.is_object() && r.json.contains("messages"))
            content = r.json["messages"][0].value("content", "");
        static const std::regex tag(R"(\[@CID\](\d+)\[/@CID\])");
        std::string answer;
        for (auto it = std::sregex_iterator(content.begin(), content.end(), tag); it != std::sregex_iterator(); ++it)
            answer += "[@ITEM][@CID]" + (*it)[1].str() +
                      "[/@CID][@ORI]原文[/@ORI][@FIX]建议[/@FIX][@TYPE]错别字[/@TYPE][/@ITEM]";
        if (answer.empty())
            answer = "连接测试成功";
        auto reply = test::ChatServer::Answer(answer, 50);
        std::lock_guard<std::mutex> g(lock);
        calls.emplace_back(begin, Clock::now());
        return reply;
    });

    EnsureDataDirs();
    {
        TSQLiteManager db(GetAppDataDir() + "ai_conn.data");
        TAIConnectionManager store(&db);
        store.EnsureTable();
        auto c = std::make_unique<TAIConnection>();
        c->Name = "bench";
        c->ApiUrl = server.BaseUrl();
        c->ApiKey = "sk-bench";
        c->ModelName = "bench-model";
        c->ContextLength = 128;
        store.Save(std::move(c));
    }

    widgets::MessageBoxScript boxes;
    TForm1 form;
    form.FormCreate();
    form.setWindowState(Qt::WindowNoState);
    form.resize(1280, 800);
    form.show();

    // Watchdog: the longest gap between two ticks of a 5 ms timer is the
    // longest time the GUI thread did not process events.
    QElapsedTimer sinceTick;
    qint64 longestStall = 0;
    QTimer watchdog;
    watchdog.setInterval(5);
    std::string lastLine;
    std::vector<std::string> stalls;
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("memoLog"));
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        const std::string line = memo->document()->lastBlock().text().toStdString();
        if (gap > 100)
            stalls.push_back(std::to_string(gap) + " ms after \"" + lastLine + "\" until \"" + line + "\"");
        lastLine = line;
        longestStall = std::max(longestStall, gap);
    });

    form.FileSelector()->SetDialogFiles({QString::fromStdString(docPath)});
    const auto start = Clock::now();
    sinceTick.start();
    watchdog.start();
    form.findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
    const auto end = Clock::now();
    watchdog.stop();

    // Union of the intervals in which the service had a request open.
    std::sort(calls.begin(), calls.end());
    double inCalls = 0;
    Clock::time_point coveredTo{};
    for (const auto& [b, e] : calls) {
        const auto from = std::max(b, coveredTo);
        if (e > from)
            inCalls += std::chrono::duration<double>(e - from).count();
        coveredTo = std::max(coveredTo, e);
    }
    const double wall = std::chrono::duration<double>(end - start).count();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("document: %d chapters, %.0f KB docx\n", kChapters,
                static_cast<double>(std::filesystem::file_size(docPath)) / 1024.0);
    std::printf("text sent: %lld bytes in %zu requests\n", static_cast<long long>(form.RunStats()->BytesSent()),
                calls.size() - 1);
    std::printf("AI calls: %zu (connection test included)\n", calls.size());
    std::printf("total wall time: %.2f s\n", wall);
    std::printf("time outside the AI calls: %.2f s\n", wall - inCalls);
    std::printf("peak memory (max RSS): %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::printf("longest GUI-thread stall: %lld ms\n", static_cast<long long>(longestStall));
    for (const auto& s : stalls)
        std::printf("stall over 100 ms: %s\n", s.c_str());
    std::printf("message boxes: %zu\n", boxes.Requests().size());
    return boxes.Requests().empty() ? 0 : 1;
}
