// The record manager over a large check-records database: 10 000 document
// records of 200 chapters each and 500 000 findings, written by the store's
// own routines. Prints the time to open the window (construction until it is
// shown and painted), to tick a row in the tick column, to change the record
// filter, and to delete five ticked records (the first rows, in
// view); each of the repeated actions as
// the median and the worst of its runs.
//
// Usage: bench_recordmgr [--db FILE] [--docs N] [--chapters N] [--findings N]
//   --db  keeps the database in FILE and reuses it when it exists already
//         (the build takes a while); the runs work on a copy of it, so the
//         deletions leave FILE as it was. Default: a temporary folder
#include "gridctl/TDBGrid.h"
#include "platform/db/QueryDataset.h"
#include "platform/widgets/MessageBoxScript.h"
#include "store/DbTransaction.h"
#include "store/SQLiteManager.h"
#include "support/support_TempDir.h"
#include "windows/frmRecordMgr.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

using namespace zantoro;

namespace {

struct Options {
    std::string db;
    int docs = 10000;
    int chapters = 200;
    int findings = 500000;
};

Options Parse(int argc, char** argv)
{
    Options o;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string key = argv[i];
        const char* value = argv[i + 1];
        if (key == "--db")
            o.db = value;
        else if (key == "--docs")
            o.docs = std::atoi(value);
        else if (key == "--chapters")
            o.chapters = std::atoi(value);
        else if (key == "--findings")
            o.findings = std::atoi(value);
        else {
            std::fprintf(stderr, "unknown option %s\n", key.c_str());
            std::exit(2);
        }
    }
    return o;
}

// Documents alternate between completed and pending; of each document's
// chapters about 70 % are checked, 10 % empty and the rest pending; the
// findings are spread over the checked chapters of every document.
void Build(const Options& o)
{
    QElapsedTimer t;
    t.start();
    TDbTransaction tx(GetGlobalDB());
    std::vector<TChapterStatusRow> rows(static_cast<size_t>(o.chapters));
    for (int c = 0; c < o.chapters; ++c) {
        TChapterStatusRow& r = rows[static_cast<size_t>(c)];
        r.ChapterOrder = c + 1;
        r.ChapterNo = std::to_string(c / 10 + 1) + "." + std::to_string(c % 10 + 1);
        r.ChapterName = "第" + std::to_string(c + 1) + "节 检查范围与要求说明";
        r.CodeNamePath = r.ChapterNo + " " + r.ChapterName;
        r.OutlineLevel = c % 10 == 0 ? 1 : 2;
    }
    const int perDoc = o.findings / std::max(1, o.docs);
    int left = o.findings;
    for (int d = 0; d < o.docs; ++d) {
        const std::string name = "报告" + std::to_string(d + 1) + ".docx";
        const std::int64_t id =
            InsertDocRecord("/home/user/文档/项目/" + name, name, 1700000000 + d, o.chapters, "{C}");
        InsertChapterStatuses(id, rows);
        int checked = 0, empty = 0;
        for (int c = 1; c <= o.chapters; ++c) {
            const int k = (c * 7 + d) % 10;
            if (k < 7) {
                UpdateChapterStatus(id, c, "checked", 0);
                ++checked;
            } else if (k == 7) {
                UpdateChapterStatus(id, c, "empty", 0);
                ++empty;
            }
        }
        const int mine = d == o.docs - 1 ? left : std::min(left, perDoc);
        for (int f = 0; f < mine; ++f) {
            const std::int64_t chapter = GetChapterId(id, 1 + (f * 13) % o.chapters);
            InsertCheckResult(id, chapter, "原文片段" + std::to_string(f), "修改建议", "错别字");
        }
        left -= mine;
        UpdateDocCounts(id, checked, empty, o.chapters - checked - empty, mine);
        UpdateDocStatus(id, d % 2 == 0 ? "completed" : "pending");
    }
    tx.Commit();
    std::printf("built %d records, %d chapters, %d findings in %.1f s\n", o.docs, o.docs * o.chapters, o.findings,
                t.elapsed() / 1000.0);
}

struct Figures {
    std::vector<double> ms;
    void Add(double v) { ms.push_back(v); }
    void Print(const char* what)
    {
        std::sort(ms.begin(), ms.end());
        std::printf("%-22s median %8.1f ms   worst %8.1f ms   (%zu runs)\n", what, ms[ms.size() / 2], ms.back(),
                    ms.size());
    }
};

double Ms(QElapsedTimer& t)
{
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// A click in the tick column of the view's row, as the user makes it, until
// the window has handled it and repainted.
void ClickTick(TfrmRecordMgr& window, int row)
{
    TDBGrid& grid = *window.DocGrid();
    const widgets::GridColumn* column = grid.ColumnByFieldName("is_selected");
    const QRect cell = grid.visualRect(grid.model()->index(row, column->Index()));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, cell.center());
    window.repaint();
}

void ChooseFilter(TfrmRecordMgr& window, int index)
{
    auto* combo = window.findChild<QComboBox*>("cmbFilter");
    combo->setCurrentIndex(index);
    emit combo->activated(index);
    window.repaint();
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const Options o = Parse(argc, argv);
    test::TempDir temp;
    const std::string path = temp.file("lumetra.idx");
    const bool reuse = !o.db.empty() && std::filesystem::exists(o.db);
    if (reuse)
        std::filesystem::copy_file(o.db, path);
    TSQLiteManager db(path);
    if (!db.IsInitialized()) {
        std::fprintf(stderr, "%s\n", db.GetLastError().c_str());
        return 1;
    }
    SetGlobalDB(&db);
    CreateCheckTables();
    InitDefaultSettings();
    if (!reuse) {
        Build(o);
        if (!o.db.empty())
            std::filesystem::copy_file(path, o.db);
    }
    widgets::MessageBoxScript boxes;

    Figures open, tick, filter;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer t;
        t.start();
        auto window = std::make_unique<TfrmRecordMgr>();
        window->show();
        QApplication::processEvents();
        window->repaint();
        open.Add(Ms(t));
        if (run > 0)
            continue;
        for (int i = 0; i < 20; ++i) {
            t.restart();
            ClickTick(*window, i % 5);
            tick.Add(Ms(t));
        }
        for (int i = 0; i < 6; ++i) {
            t.restart();
            ChooseFilter(*window, (i + 1) % 3);
            filter.Add(Ms(t));
        }
    }
    open.Print("open");
    tick.Print("tick");
    filter.Print("filter change");

    auto window = std::make_unique<TfrmRecordMgr>();
    window->show();
    QApplication::processEvents();
    for (int i = 0; i < 5; ++i)
        ClickTick(*window, i);
    const int before = window->DocQuery()->RecordCount();
    boxes.Answer(QStringLiteral("删除"));
    boxes.Answer(QStringLiteral("确定"));
    QElapsedTimer t;
    t.start();
    window->btnDeleteClick();
    window->repaint();
    std::printf("%-22s %8.1f ms   (%d -> %d rows)\n", "delete 5 ticked", Ms(t), before,
                window->DocQuery()->RecordCount());
    window.reset();
    SetGlobalDB(nullptr);
    return 0;
}
