// Writes a result workbook of 20 000 findings the way the check run does:
// header, text-format column 1, one AppendRow per finding, fitting, wrapping,
// widths, frozen header, filter, save and close. Prints the time of each
// phase and of the whole run, and the peak resident memory.
#include "office/ExcelApp.h"
#include "office/ResultSheet.h"
#include "office/WorkBook.h"
#include "office/WorkSheet.h"
#include "platform/spreadsheet/Spreadsheet.h"

#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace zantoro;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// Builds the six cells of finding `i`, with 100 findings to a chapter: 0 gives "1.1", 99 gives
// "1.100" and 250 gives "3.51". The third cell contains `i`, so no two rows are equal.
std::vector<std::string> Finding(int i)
{
    const std::string no = std::to_string(i / 100 + 1) + "." + std::to_string(i % 100 + 1);
    return {no,
            "第" + std::to_string(i / 100 + 1) + "章 项目建设内容与技术方案",
            "本项目拟采用分布式架构，系统的可用性达到百分之九十九点九，第" + std::to_string(i) + "处",
            "建议将“百分之九十九点九”改为“99.9%”，与全文数字用法保持一致；并补充可用性的统计口径。",
            i % 3 == 0 ? "数字用法" : (i % 3 == 1 ? "用词不当" : "标点符号"),
            no + " 项目概况/" + no + " 项目建设内容与技术方案"};
}

double RunOnce(const std::string& path, int rows, bool print)
{
    const auto t0 = Clock::now();
    TExcelApp app;
    auto book = app.AddWorkbook();
    auto sheet = book->GetSheet(1);
    // "@" is the text format. It is set before any row is added because numbers such as "1.10" and
    // "1.1" would be the same value if taken as numeric.
    sheet->SetColumnFormat(1, "@");
    BeginResultSheet(*sheet);
    const auto t1 = Clock::now();
    for (int i = 0; i < rows; ++i)
        sheet->AppendRow(Finding(i));
    const auto t2 = Clock::now();
    FinishResultSheet(*sheet);
    // The sheet is released before the book is saved and closed, and this still counts as format
    // time.
    sheet.reset();
    const auto t3 = Clock::now();
    // The result is tested only after the book is closed, so a failed save closes it too. Closing
    // comes after t4 and is not timed.
    const auto written = book->SaveAs(path);
    const auto t4 = Clock::now();
    book->Close();
    book.reset();
    if (!written) {
        std::fprintf(stderr, "save failed\n");
        std::exit(1);
    }
    const double total = Ms(t0, t4);
    if (print)
        std::printf("  start %.1f ms, rows %.1f ms, format %.1f ms, save %.1f ms, total %.1f ms, file %.1f KiB\n",
                    Ms(t0, t1), Ms(t1, t2), Ms(t2, t3), Ms(t3, t4), total,
                    static_cast<double>(std::filesystem::file_size(path)) / 1024.0);
    return total;
}

} // namespace

int main(int argc, char** argv)
{
    spreadsheet::RegisterSpreadsheet();
    const int rows = argc > 1 ? std::atoi(argv[1]) : 20000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "zantoro-bench-spreadsheet";
    std::filesystem::create_directories(folder);
    // All runs save to this one path, so each run after the first meets the file of the run
    // before.
    const std::string path = (folder / "校对结果.xlsx").string();

    std::printf("%d finding rows x 6 columns, %d runs\n", rows, runs);
    double best = 1e300;
    double sum = 0;
    for (int r = 0; r < runs; ++r) {
        const double t = RunOnce(path, rows, true);
        best = std::min(best, t);
        sum += t;
    }
    // Linux reports ru_maxrss in KiB, hence the single division by 1024. The peak covers all runs
    // together.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("best %.1f ms, mean %.1f ms, peak RSS %.1f MiB\n", best, sum / runs,
                static_cast<double>(usage.ru_maxrss) / 1024.0);
    std::filesystem::remove_all(folder);
    // The exit code tells the outcome: 0 for a best run under 1000 ms, 2 for a slower one, while a
    // failed save has already ended with 1. The limit does not change with the row count.
    return best < 1000.0 ? 0 : 2;
}
