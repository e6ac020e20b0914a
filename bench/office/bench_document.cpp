// Times the generated realistic report (about 1000 pages per scale unit:
// 2000 numbered headings, 2.5 MB of non-repeating Chinese text, 300 tables)
// through the wrappers, as the check reads it: open read-only, build the
// chapter tree, read every chapter's own text, read every table cell through
// the table reader. Each scale runs in a fresh process, which prints its own
// peak resident memory; python-docx then reads the same text and cells of
// the same files.
//
// Usage: bench_office_document [scale ...]   (default: 1 2)
#include "office/Document.h"
#include "office/Table.h"
#include "office/WordApp.h"
#include "platform/wordproc/OfficeConverter.h"
#include "platform/wordproc/WordProcessor.h"
#include "support/support_ChildProcess.h"
#include "support/support_DocxLargeDocument.h"
#include "support/support_PeakMemory.h"
#include "support/support_TempDir.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using namespace zantoro;
using namespace zantoro::test;
using Clock = std::chrono::steady_clock;

namespace {

// Milliseconds from `a` to `b`, with the fraction kept. The earlier point goes first, otherwise
// the result is negative. The steady clock is not moved by changes to the system time.
double Ms(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// Results of one read, with the four times in milliseconds. Total() adds the phases only, so
// creating the application and closing the document are not part of it.
struct Figures {
    double open = 0, chapters = 0, text = 0, cells = 0;
    std::size_t chapterCount = 0, textBytes = 0, cellBytes = 0;
    long cellCount = 0;
    double Total() const { return open + chapters + text + cells; }
};

// Reads the document once in four phases. Neighbouring phases share a time stamp, so all work
// between t0 and t4 is charged to exactly one of them.
Figures ReadOnce(const std::string& path)
{
    Figures f;
    TWordApp app;
    const auto t0 = Clock::now();
    auto doc = app.OpenDocumentReadOnly(path);
    const auto t1 = Clock::now();
    const auto& chapters = doc->GetChapters();
    const auto t2 = Clock::now();
    std::vector<automation::Variant> ranges;
    for (const auto& c : chapters) {
        // The range starts behind the heading, so the heading's own text is not counted.
        auto range = doc->GetRange(c->GetHeadingEnd(), c->GetContentEnd());
        automation::Variant r;
        range->GetComRange(r);
        f.textBytes += r.Get("Text").ToString().size();
        // The ranges are kept so that the table phase can start from them without building them
        // again inside its own timing.
        ranges.push_back(r);
    }
    const auto t3 = Clock::now();
    for (const auto& r : ranges) {
        const automation::Variant tables = r.Get("Tables");
        const int n = tables.Get("Count").ToInt32();
        for (int i = 1; i <= n; ++i) {
            // The reader is created inside the timed phase, so any work it does to load a table
            // counts as cell time. Item, rows and columns are numbered from 1. Each grid position
            // counts as one cell, so a table of 3 rows and 4 columns adds 12 to cellCount.
            TTable t(tables.Call("Item", {i}));
            for (int row = 1; row <= t.GetRowCount(); ++row)
                for (int col = 1; col <= t.GetColCount(); ++col, ++f.cellCount)
                    f.cellBytes += t.GetCellValue(row, col).size();
        }
    }
    const auto t4 = Clock::now();
    doc->Close();
    f.open = Ms(t0, t1);
    f.chapters = Ms(t1, t2);
    f.text = Ms(t2, t3);
    f.cells = Ms(t3, t4);
    f.chapterCount = chapters.size();
    return f;
}

// One scale in this (fresh) process: the best of five reads, then the peak
// memory of the process, which read the document five times.
int Measure(const std::string& path, int scale, const std::string& resultFile)
{
    wordproc::RegisterWordProcessor();
    Figures best;
    for (int k = 0; k < 5; ++k) {
        // The fastest run is kept whole, so the four printed phases belong to the same read and
        // add up to the printed total. The k == 0 test is needed because `best` starts with a
        // total of 0, which no run could beat.
        const Figures f = ReadOnce(path);
        if (k == 0 || f.Total() < best.Total())
            best = f;
    }
    std::printf("engine x%d: open %.1f ms, chapters %.1f ms (%zu), chapter text %.1f ms (%.2f MB), cells %.1f ms "
                "(%ld, %.2f MB) = %.1f ms | peak RSS %.1f MB\n",
                scale, best.open, best.chapters, best.chapterCount, best.text, best.textBytes / 1048576.0, best.cells,
                best.cellCount, best.cellBytes / 1048576.0, best.Total(),
                static_cast<double>(zantoro::test::PeakResidentBytes()) / 1048576.0);
    std::fflush(stdout);
    // Hands the total to the parent process. The temporary stream is closed at the end of the
    // statement. Default formatting keeps six significant digits, so 1234.5678 is written as
    // 1234.57.
    std::ofstream(resultFile) << best.Total();
    return 0;
}

// Runs argv[0] with the whole list as its arguments, so the list must not be empty. The time
// includes process start, and -1 reports a non-zero exit code.
double TimeProcess(const std::vector<std::string>& argv)
{
    const auto t0 = Clock::now();
    const int rc = wordproc::RunProcess(argv[0], argv, std::chrono::minutes(10));
    return rc == 0 ? Ms(t0, Clock::now()) : -1.0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--measure")
        return Measure(argv[2], std::atoi(argv[3]), argv[4]);
    std::vector<int> scales;
    for (int i = 1; i < argc; ++i)
        scales.push_back(std::atoi(argv[i]));
    if (scales.empty())
        scales = {1, 2};
    TempDir dir;
    std::vector<double> totals;
    const std::string script = std::string(ZANTORO_BENCH_WORDPROC_DIR) + "/read_docx.py";
    for (int scale : scales) {
        const std::string path = dir.file("report-" + std::to_string(scale) + ".docx");
        const auto stats = WriteLargeDocx(path, scale);
        std::printf("document x%d: %d headings, %d body paragraphs, %d tables, %.2f MB text, %.2f MB file\n", scale,
                    stats.headings, stats.paragraphs, stats.tables, stats.textBytes / 1048576.0,
                    std::filesystem::file_size(path) / 1048576.0);
        std::fflush(stdout);
        const std::string result = dir.file("result-" + std::to_string(scale));
        double engine = -1;
        // Starts this same program again in its --measure mode. `engine` stays at -1 if the child
        // fails, and the ratio below is then printed as 0.0.
        if (RunChild({"/proc/self/exe", "--measure", path, std::to_string(scale), result}) == 0)
            std::ifstream(result) >> engine;
        else
            std::printf("engine x%d: the measuring process failed\n", scale);
        const double py = TimeProcess({"/usr/bin/python3", script, path});
        std::printf("python-docx x%d (paragraph texts and styles, table grids and cell texts): %.1f ms = %.1f times "
                    "the engine\n",
                    scale, py, engine > 0 ? py / engine : 0.0);
        // Added even after a failure, so that totals[i] keeps belonging to scales[i].
        totals.push_back(engine);
        std::fflush(stdout);
    }
    // Compares each further scale with the first. With 400 ms at x1 and 820 ms at x2 it prints
    // 2.05, close to linear growth.
    for (std::size_t i = 1; i < totals.size(); ++i)
        if (totals[0] > 0)
            std::printf("engine x%d / x%d: %.2f\n", scales[i], scales[0], totals[i] / totals[0]);
    return 0;
}
