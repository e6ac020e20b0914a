// Times opening a generated ~1000-page document and one full pass over its
// paragraphs (text, outline level, list string) and tables (counts, whole
// text) through the automation members, the way the chunk packer reads a
// document; then the same at twice the size, and python-docx and
// LibreOffice's text export on the same files for comparison.

#include "platform/automation/ClassRegistry.h"
#include "platform/wordproc/OfficeConverter.h"
#include "platform/wordproc/WordProcessor.h"
#include "support/support_ChildProcess.h"
#include "support/support_DocxLargeDocument.h"
#include "support/support_PeakMemory.h"
#include "support/support_TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

using zantoro::automation::Variant;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Figures of one run, in seconds. `paragraphs` counts only those read one by one outside tables.
// `bytes` is a running sum over everything read, including counts and outline levels, so it is not
// a pure text size.
struct PassResult {
    double openSeconds = 0;
    double passSeconds = 0;
    long paragraphs = 0;
    long tables = 0;
    std::size_t bytes = 0;
};

// Opens the document and walks it once through late-bound members. Creating the application
// happens before t0, and closing and quitting after t2, so neither is timed.
PassResult OpenAndPass(const std::string& path)
{
    PassResult r;
    auto app = Variant(zantoro::automation::ClassRegistry::Create("KWPS.Application"));
    const auto t0 = Clock::now();
    // Positional arguments as in Word's Documents.Open: the file name, ConfirmConversions left
    // out, and ReadOnly set to true.
    auto doc = app.Get("Documents").Call("Open", {path, Variant::Omitted(), true});
    const auto t1 = Clock::now();
    auto ps = doc.Get("Content").Get("Paragraphs");
    const int count = ps.Get("Count").ToInt32();
    for (int i = 1; i <= count; ++i) {
        auto p = ps.Get("Item", {i});
        auto range = p.Get("Range");
        auto tables = range.Get("Tables");
        // A paragraph whose range reports a table stands for that whole table, which is read in
        // one go here instead of paragraph by paragraph.
        if (tables.Get("Count").ToInt32() > 0) {
            auto t = tables.Get("Item", {1});
            auto tr = t.Get("Range");
            r.bytes += tr.Get("Text").ToString().size();
            const int rows = t.Get("Rows").Get("Count").ToInt32();
            const int cols = t.Get("Columns").Get("Count").ToInt32();
            const int cells = tr.Get("Cells").Get("Count").ToInt32();
            r.bytes += static_cast<std::size_t>(rows + cols + cells);
            // Jumps to the table's last paragraph, and the loop's ++i then moves past it. For a
            // table of 12 paragraphs starting at 40, `i` becomes 51 and the next pass reads 52.
            // Without the jump the same table would be read again for each of its paragraphs.
            i += tr.Get("Paragraphs").Get("Count").ToInt32() - 1;
            ++r.tables;
            continue;
        }
        r.bytes += range.Get("Text").ToString().size();
        r.bytes += static_cast<std::size_t>(p.Get("OutlineLevel").ToInt32());
        r.bytes += range.Get("ListFormat").Get("ListString").ToString().size();
        ++r.paragraphs;
    }
    const auto t2 = Clock::now();
    // 0 is Word's wdDoNotSaveChanges.
    doc.Call("Close", {0});
    app.Call("Quit");
    r.openSeconds = Seconds(t1 - t0);
    r.passSeconds = Seconds(t2 - t1);
    return r;
}

// Chooses by open and pass time together and copies the whole result, so both times come from the
// same run. With `runs` at 0 the result is all zeros.
PassResult Best(const std::string& path, int runs)
{
    PassResult best;
    double bestTotal = 1e9;
    for (int k = 0; k < runs; ++k) {
        auto r = OpenAndPass(path);
        if (r.openSeconds + r.passSeconds < bestTotal) {
            bestTotal = r.openSeconds + r.passSeconds;
            best = r;
        }
    }
    return best;
}

// `args` must include the program name as its first element, since `program` only says what to
// start. Returns seconds including process start, or -1 for a non-zero exit code.
double TimeProcess(const std::string& program, const std::vector<std::string>& args)
{
    const auto t0 = Clock::now();
    const int rc = zantoro::wordproc::RunProcess(program, args, std::chrono::minutes(10));
    const auto t1 = Clock::now();
    return rc == 0 ? Seconds(t1 - t0) : -1.0;
}

// One document in this (fresh) process: the best of five runs, then the
// process's peak memory.
int Measure(const std::string& path, const std::string& label, const std::string& resultFile)
{
    // Has to come before Best(), because each run creates the application by its class name from
    // the registry.
    zantoro::wordproc::RegisterWordProcessor();
    const auto r = Best(path, 5);
    const double total = r.openSeconds + r.passSeconds;
    std::printf("engine %s: open %.3f s + pass %.3f s = %.3f s (%ld paragraphs, %ld tables read) | peak RSS %.1f MB\n",
                label.c_str(), r.openSeconds, r.passSeconds, total, r.paragraphs, r.tables,
                static_cast<double>(zantoro::test::PeakResidentBytes()) / 1048576.0);
    std::fflush(stdout);
    std::ofstream(resultFile) << total;
    return 0;
}

} // namespace

// Plays two roles: called with --measure and three arguments it measures one file, otherwise it
// generates both documents and starts itself again for each of them.
int main(int argc, char** argv)
{
    if (argc == 5 && std::string(argv[1]) == "--measure")
        return Measure(argv[2], argv[3], argv[4]);
    zantoro::test::TempDir dir;
    const std::string one = dir.file("large-1.docx");
    const std::string two = dir.file("large-2.docx");
    const auto s1 = zantoro::test::WriteLargeDocx(one, 1);
    const auto s2 = zantoro::test::WriteLargeDocx(two, 2);
    std::printf("document x1: %d headings, %d body paragraphs, %d tables, %.2f MB text, %.2f MB file\n", s1.headings,
                s1.paragraphs, s1.tables, s1.textBytes / 1048576.0, std::filesystem::file_size(one) / 1048576.0);
    std::printf("document x2: %d headings, %d body paragraphs, %d tables, %.2f MB text, %.2f MB file\n", s2.headings,
                s2.paragraphs, s2.tables, s2.textBytes / 1048576.0, std::filesystem::file_size(two) / 1048576.0);
    std::fflush(stdout);

    // -1 marks a size whose measuring process failed. Such a size prints a python-docx ratio of
    // 0.0, and a failed x1 leaves out the x2 / x1 line.
    double totals[2] = {-1, -1};
    const std::string script = std::string(ZANTORO_BENCH_DIR) + "/read_docx.py";
    int k = 0;
    // `label` is a plain character pointer here, so it can go straight to printf, but it needs the
    // std::string around "result-" to be joined to it.
    for (const auto& [label, path] : {std::pair{"x1", one}, std::pair{"x2", two}}) {
        const std::string result = dir.file(std::string("result-") + label);
        if (zantoro::test::RunChild({"/proc/self/exe", "--measure", path, label, result}) == 0)
            std::ifstream(result) >> totals[k];
        const double py = TimeProcess("/usr/bin/python3", {"python3", script, path});
        std::printf("python-docx %s (paragraphs, styles, table grids and cells): %.3f s = %.1f times the engine\n",
                    label, py, totals[k] > 0 ? py / totals[k] : 0.0);
        std::fflush(stdout);
        ++k;
    }
    if (totals[0] > 0)
        std::printf("engine x2 / x1: %.2f\n", totals[1] / totals[0]);
    // An empty path means no LibreOffice was found, and this comparison is then left out.
    const std::string soffice = zantoro::wordproc::OfficeConverter().ResolveProgram();
    if (!soffice.empty()) {
        const auto out = dir.path() / "txt";
        std::filesystem::create_directory(out);
        // The profile folder lies in the temporary directory, so the user's own profile is not
        // involved and this first start has to create a new one.
        const double lo =
            TimeProcess(soffice, {soffice, "-env:UserInstallation=file://" + (dir.path() / "p").string(), "--headless",
                                  "--convert-to", "txt:Text (encoded):UTF8", "--outdir", out.string(), one});
        std::printf("soffice --convert-to txt x1 (first start, fresh profile): %.3f s\n", lo);
        // The same command on the same profile folder. The difference from the first figure shows
        // roughly what the first start costs, so this one is the fairer number for the conversion
        // itself.
        const double lo2 =
            TimeProcess(soffice, {soffice, "-env:UserInstallation=file://" + (dir.path() / "p").string(), "--headless",
                                  "--convert-to", "txt:Text (encoded):UTF8", "--outdir", out.string(), one});
        std::printf("soffice --convert-to txt x1 (profile present): %.3f s\n", lo2);
    }
    return 0;
}
