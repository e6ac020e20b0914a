// Checks a generated document end to end through the real main window and
// prints: total wall time, time outside the AI calls (wall time minus the
// time the loopback service had a request open), the time to read the
// document, peak memory, the longest stall of the GUI thread and the SQLite
// commits of the run.
//
// Usage: bench_app_check [--doc plain|report|report2] [--folder NAME]
//                        [--latency MS] [--workers N] [--rpm N]
//                        [--log FILE] [--dump FILE]
//   plain    200 chapters of generated paragraphs, a table in every tenth
//   report   a 1000-page report (2000 headings, 300 tables, 2.5 MB of text)
//   report2  the same report at twice the size
//   --folder   checks a folder of documents instead of one:
//              ones10 / ones100  10 or 100 documents of one chunk
//              thirty10          10 documents of 30 chunks each (8 KB chunks)
//              mixed             the 1000-page report and 20 small documents
//   --latency  the time the service takes for every answer (default 0)
//   --workers  the number of parallel requests (default: automatic)
//   --rpm      the connection's requests-per-minute limit (default none)
//   --log      a file that receives the window's log after the run
//   --dump     a file that receives what the run produced, normalised so two
//              builds can be compared: the log without times, durations and
//              progress lines, every record, chapter row and finding (by
//              chapter: the order findings are stored in follows the order
//              answers come back), and every workbook's rows
//              (bench/app/compare-outputs.sh)
#include "ai/LumetraTask.h"
#include "ai/ThreadPool.h"
#include "app/AppStart.h"
#include "app/FileSelector.h"
#include "app/LogMemo.h"
#include "app/MainForm.h"
#include "platform/spreadsheet/reader/XlsxReader.h"
#include "platform/widgets/MessageBoxScript.h"
#include "store/AIConnectionDB.h"
#include "store/FileTool.h"
#include "store/SQLiteManager.h"
#include "store/logger.h"
#include "support/support_ChatServer.h"
#include "support/support_DocxBuilder.h"
#include "support/support_DocxLargeDocument.h"
#include "support/support_GlobalDbRows.h"
#include "support/support_TempDir.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <regex>
#include <sqlite3.h>
#include <string>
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

struct Options {
    std::string doc = "plain";
    std::string folder;
    std::string dumpFile;
    int latencyMs = 0;
    int workers = 0;
    int rpm = 0;
    std::string logFile;
};

Options ParseOptions(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const std::string value = argv[i + 1];
        if (key == "--doc")
            o.doc = value;
        else if (key == "--latency")
            o.latencyMs = std::stoi(value);
        else if (key == "--workers")
            o.workers = std::stoi(value);
        else if (key == "--rpm")
            o.rpm = std::stoi(value);
        else if (key == "--log")
            o.logFile = value;
        else if (key == "--folder")
            o.folder = value;
        else if (key == "--dump")
            o.dumpFile = value;
    }
    return o;
}

// About 1000 pages: 200 chapters (two levels), 14 paragraphs of ~720 bytes (about 2 MB of text)
// each and a 20-row table in every tenth chapter.
void WritePlainDocument(const std::string& docPath, int chapters)
{
    test::DocxBuilder b;
    b.AddHeadingStyles(2);
    test::DocxLevel top;
    top.lvlText = "%1";
    test::DocxLevel second;
    second.ilvl = 1;
    second.lvlText = "%1.%2";
    b.AddAbstractNum(1, {top, second});
    b.AddNum(1, 1);
    for (int c = 1; c <= chapters; ++c) {
        const bool sub = c % 5 != 1;
        b.AddParagraph(
            test::DocxParagraph::Numbered("章节" + std::to_string(c), sub ? "Heading2" : "Heading1", 1, sub ? 1 : 0));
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

// A document of `chapters` chapters of about `bytes` bytes of text each.
void WriteSmallDocument(const std::string& docPath, int chapters, int bytes, int seed)
{
    test::DocxBuilder b;
    b.AddHeadingStyles(1);
    test::DocxLevel top;
    top.lvlText = "%1";
    b.AddAbstractNum(1, {top});
    b.AddNum(1, 1);
    for (int c = 1; c <= chapters; ++c) {
        b.AddParagraph(test::DocxParagraph::Numbered("文档" + std::to_string(seed) + "第" + std::to_string(c) + "章",
                                                     "Heading1", 1, 0));
        std::string text;
        for (int p = 1; static_cast<int>(text.size()) < bytes; ++p)
            text += "第" + std::to_string(seed) + "号文档第" + std::to_string(c) + "章第" + std::to_string(p) +
                    "句的正文内容，用于衡量文件夹的处理速度。";
        b.AddParagraph(text);
    }
    b.Save(docPath);
}

// The folder's documents in the order the run takes them; chunkKB is the
// chunk size the run is set to (0 keeps the default).
std::vector<std::string> WriteFolder(const std::string& name, const std::string& folder, std::string& shape,
                                     int& chunkKB)
{
    std::filesystem::create_directories(folder);
    std::vector<std::string> files;
    auto small = [&](int index, int chapters, int bytes) {
        char file[64];
        std::snprintf(file, sizeof file, "/文档%03d.docx", index);
        files.push_back(folder + file);
        WriteSmallDocument(files.back(), chapters, bytes, index);
    };
    if (name == "ones10" || name == "ones100") {
        const int n = name == "ones10" ? 10 : 100;
        for (int i = 1; i <= n; ++i)
            small(i, 1, 1500);
        shape = std::to_string(n) + " documents of one chunk";
    } else if (name == "thirty10") {
        // 6000 bytes a chapter with 8 KB chunks: every chapter is a chunk.
        chunkKB = 8;
        for (int i = 1; i <= 10; ++i)
            small(i, 30, 6000);
        shape = "10 documents of 30 chunks";
    } else if (name == "mixed") {
        files.push_back(folder + "/000年度报告.docx");
        const auto stats = test::WriteLargeDocx(files.back(), 1);
        for (int i = 1; i <= 20; ++i)
            small(i, 1 + i % 3, 1500);
        shape = "a 1000-page report (" + std::to_string(stats.headings) + " headings) and 20 small documents";
    } else {
        std::fprintf(stderr, "unknown folder %s\n", name.c_str());
        std::exit(2);
    }
    return files;
}

// "[yyyy-mm-dd hh:nn:ss.zzz] " as milliseconds of the day, -1 without one.
long long LineTimeMs(const std::string& line)
{
    int h = 0, m = 0, sec = 0, ms = 0;
    if (line.size() < 26 || line[0] != '[' || std::sscanf(line.c_str() + 12, "%d:%d:%d.%d", &h, &m, &sec, &ms) != 4)
        return -1;
    return ((h * 60LL + m) * 60 + sec) * 1000 + ms;
}

// The time the documents took to be read: for every document, from its
// "处理文档:" line to the line that ends its extraction, summed.
double ReadingSeconds(const std::vector<std::string>& lines)
{
    long long total = 0;
    long long from = -1;
    for (const std::string& line : lines) {
        if (line.find("] 处理文档: ") != std::string::npos)
            from = LineTimeMs(line);
        else if (from >= 0 && line.find("] 内容提取完成，共 ") != std::string::npos) {
            total += LineTimeMs(line) - from;
            from = -1;
        }
    }
    return static_cast<double>(total) / 1000.0;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to)
{
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A log or record text without what differs between two runs: the folder,
// times and durations.
std::string Normalise(std::string text, const std::string& dir)
{
    text = ReplaceAll(text, dir, "<DIR>");
    static const std::regex stamp(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}(\.\d{3})?)");
    static const std::regex book(R"(校对结果(.*?)\d{14}(_\d+)?\.xlsx)");
    static const std::regex duration(R"((耗时|已用时|总耗时)[: ]*((\d+(天|小时|分|秒))+))");
    text = std::regex_replace(text, stamp, "<TIME>");
    text = std::regex_replace(text, book, "校对结果$1<STAMP>.xlsx");
    return std::regex_replace(text, duration, "$1 <DURATION>");
}

// Everything the run produced, normalised (see --dump).
void WriteDump(const std::string& file, const std::vector<std::string>& logLines, const std::string& dir)
{
    std::ofstream out(file, std::ios::binary);
    out << "== log (times, durations and progress lines left out)\n";
    for (const std::string& line : logLines) {
        const std::string text = line.size() >= 26 && line[0] == '[' ? line.substr(26) : line;
        if (text.starts_with("AI检查进度: "))
            continue;
        out << Normalise(text, dir) << "\n";
    }
    auto table = [&](const std::string& title, const std::string& sql) {
        out << "== " << title << "\n";
        for (const auto& row : test::QueryRows(sql)) {
            std::string line;
            for (const auto& v : row)
                line += v + " | ";
            out << Normalise(line, dir) << "\n";
        }
    };
    table("records", "SELECT doc_path, doc_filename, total_chapters, checked_count, pending_count, empty_count, "
                     "issue_count, status, result_file_path <> '' FROM doc_check_records ORDER BY doc_path");
    table("chapters", "SELECT d.doc_path, c.chapter_order, c.chapter_code_name_path, c.chapter_no, c.chapter_name, "
                      "c.outline_level, c.check_status, c.issue_count FROM chapter_check_status c JOIN "
                      "doc_check_records d ON d.doc_id = c.doc_id ORDER BY d.doc_path, c.chapter_order");
    table("findings", "SELECT d.doc_path, c.chapter_order, r.origin_text, r.fix_suggestion, r.problem_type FROM "
                      "check_results r JOIN chapter_check_status c ON c.chapter_id = r.chapter_id JOIN "
                      "doc_check_records d ON d.doc_id = r.doc_id ORDER BY d.doc_path, c.chapter_order, r.origin_text, "
                      "r.fix_suggestion, r.problem_type");
    out << "== workbooks\n";
    for (const auto& row : test::QueryRows("SELECT result_file_path FROM doc_check_records ORDER BY doc_path")) {
        out << Normalise(row[0], dir) << "\n";
        if (row[0].empty())
            continue;
        test::XlsxFile book(row[0]);
        const test::XlsxSheet& sheet = book.Sheets().at(0);
        for (int r = 1; sheet.Cell("A" + std::to_string(r)) || sheet.Cell("C" + std::to_string(r)); ++r) {
            std::string line;
            for (const char* col : {"A", "B", "C", "D", "E", "F"}) {
                const test::XlsxCell* cell = sheet.Cell(col + std::to_string(r));
                line += (cell ? cell->text : std::string()) + " | ";
            }
            out << line << "\n";
        }
    }
}

int CountCommit(void* counter)
{
    ++*static_cast<long long*>(counter);
    return 0; // 0 lets the commit go on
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

    const Options options = ParseOptions(argc, argv);
    const std::string docPath = dir.file("千页文档.docx");
    std::string shape;
    std::vector<std::string> files;
    int chunkKB = 0;
    if (!options.folder.empty()) {
        files = WriteFolder(options.folder, dir.file("稿件"), shape, chunkKB);
    } else if (options.doc == "report" || options.doc == "report2") {
        const auto stats = test::WriteLargeDocx(docPath, options.doc == "report" ? 1 : 2);
        shape = std::to_string(stats.headings) + " headings, " + std::to_string(stats.tables) + " tables, " +
                std::to_string(stats.textBytes / 1024) + " KB of text";
    } else {
        constexpr int kChapters = 200;
        WritePlainDocument(docPath, kChapters);
        shape = std::to_string(kChapters) + " chapters";
    }
    if (files.empty())
        files.push_back(docPath);

    // The service answers after the chosen latency with one finding per chapter of the chunk.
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
        const bool probe = answer == "连接测试成功";
        reply.delay = std::chrono::milliseconds(probe ? 0 : options.latencyMs);
        std::lock_guard<std::mutex> g(lock);
        calls.emplace_back(begin, Clock::now() + reply.delay);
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
        c->Rpm = options.rpm;
        store.Save(std::move(c));
    }

    widgets::MessageBoxScript boxes;
    TForm1 form;
    form.FormCreate();
    if (options.workers > 0 && form.CurrentConnection())
        SetAppSetting("thread_count_" + form.CurrentConnection()->Id, std::to_string(options.workers));
    if (chunkKB > 0 && form.CurrentConnection()) {
        SetAppSetting("batch_size_" + form.CurrentConnection()->Id, std::to_string(chunkKB));
        form.LoadBatchSizeCombo();
    }
    long long commits = 0;
    sqlite3_commit_hook(GetGlobalDB()->GetConnection()->Handle(), CountCommit, &commits);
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
    std::string longestWhere;
    auto* memo = form.findChild<QPlainTextEdit*>(QStringLiteral("memoLog"));
    QObject::connect(&watchdog, &QTimer::timeout, [&] {
        const qint64 gap = sinceTick.restart();
        const std::string line = memo->document()->lastBlock().text().toStdString();
        const std::string where = "after \"" + lastLine + "\" until \"" + line + "\"";
        if (gap > 50)
            stalls.push_back(std::to_string(gap) + " ms " + where);
        if (gap > longestStall)
            longestWhere = where;
        lastLine = line;
        longestStall = std::max(longestStall, gap);
    });

    // The line that ends reading the document marks the read time.
    std::optional<Clock::time_point> readDone;
    QObject::connect(memo->document(), &QTextDocument::contentsChanged, [&] {
        if (readDone)
            return;
        const QString line = memo->document()->lastBlock().text();
        if (line.contains(QStringLiteral("文档总共有")) && line.contains(QStringLiteral("个章节。")))
            readDone = Clock::now();
    });

    QStringList selection;
    for (const std::string& f : files)
        selection << QString::fromStdString(f);
    form.FileSelector()->SetDialogFiles(selection);
    const auto start = Clock::now();
    sinceTick.start();
    watchdog.start();
    form.findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
    const auto end = Clock::now();
    watchdog.stop();
    sqlite3_commit_hook(GetGlobalDB()->GetConnection()->Handle(), nullptr, nullptr);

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
    // The memo's lines, those it still gathers included.
    const std::vector<std::string> logLines = form.findChild<TLogMemo*>(QStringLiteral("memoLog"))->Lines();
    // One document: up to its chapter count; a folder: every document's
    // reading, from its header to the end of its extraction.
    const double readTime = files.size() > 1 ? ReadingSeconds(logLines)
                            : readDone       ? std::chrono::duration<double>(*readDone - start).count()
                                             : 0.0;
    const int chunks = static_cast<int>(calls.size()) - 1;
    const int workers = options.workers > 0 ? options.workers : AutoThreadCount(options.rpm);
    const double latency = options.latencyMs / 1000.0;
    const double bound = std::max(chunks * latency / workers, options.rpm > 0 ? chunks * 60.0 / options.rpm : 0.0);
    std::uintmax_t docxBytes = 0;
    for (const std::string& f : files)
        docxBytes += std::filesystem::file_size(f);
    std::printf("document: %s, %s, %.0f KB docx\n",
                options.folder.empty() ? options.doc.c_str() : options.folder.c_str(), shape.c_str(),
                static_cast<double>(docxBytes) / 1024.0);
    std::printf("text sent: %lld bytes in %d requests\n", static_cast<long long>(form.RunStats()->BytesSent()), chunks);
    std::printf("latency %d ms, %d workers, rpm %d\n", options.latencyMs, workers, options.rpm);
    std::printf("AI calls: %zu (connection test included)\n", calls.size());
    std::printf("total wall time: %.2f s\n", wall);
    std::printf("time outside the AI calls: %.2f s\n", wall - inCalls);
    std::printf("read time (%s): %.2f s\n",
                files.size() > 1 ? "every document's opening and extraction" : "start to chapter count", readTime);
    std::printf("limit max(chunks x latency / workers, chunks / RPM) + read: %.2f s (wall / limit %.3f)\n",
                bound + readTime, wall / (bound + readTime));
    if (calls.size() > 1) {
        // Where the wall time went: before the first chunk was sent, while
        // chunks were out, and after the last answer came back.
        auto at = [&](Clock::time_point t) { return std::chrono::duration<double>(t - start).count(); };
        Clock::time_point lastAnswer{};
        for (const auto& c : calls)
            lastAnswer = std::max(lastAnswer, c.second);
        std::printf("first chunk sent at %.3f s, last chunk sent at %.3f s, last answer at %.3f s, end at %.3f s\n",
                    at(calls[1].first), at(calls.back().first), at(lastAnswer), wall);
        const double rounds = std::ceil(static_cast<double>(chunks) / workers);
        std::printf("whole rounds of requests (ceil(chunks / workers) x latency) + read: %.2f s (wall / that %.3f)\n",
                    rounds * latency + readTime, wall / (rounds * latency + readTime));
    }
    std::printf("peak memory (max RSS): %.1f MB\n", static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::printf("longest GUI-thread stall: %lld ms %s\n", static_cast<long long>(longestStall), longestWhere.c_str());
    std::printf("SQLite commits: %lld\n", commits);
    for (const auto& s : stalls)
        std::printf("stall over 50 ms: %s\n", s.c_str());
    if (!options.logFile.empty()) {
        if (FILE* out = std::fopen(options.logFile.c_str(), "w")) {
            for (const std::string& line : logLines) {
                std::fputs(line.c_str(), out);
                std::fputc('\n', out);
            }
            std::fclose(out);
        }
    }
    if (!options.dumpFile.empty())
        WriteDump(options.dumpFile, logLines, dir.path().string());
    std::printf("message boxes: %zu\n", boxes.Requests().size());
    return boxes.Requests().empty() ? 0 : 1;
}
