// Converts folders of small .doc files (30 and 200, each slightly different)
// in file order, one conversion at a time, as a run over a folder does:
// through the shared LibreOffice (the first conversion starts it, the later
// ones reuse it) and, for comparison, with one soffice run per conversion
// (30 files; 200 with --all). While converting, the longest gap between two
// runs of the wait hook (the window's event passes). Then conversions
// stopped at several moments (while LibreOffice starts, and in the middle of
// a conversion of the running LibreOffice), timed from the stop request
// until the converter is gone, with the processes of this program's
// conversions still alive; and what is left once the shared LibreOffice is
// closed.

#include "platform/automation/AutomationError.h"
#include "platform/wordproc/OfficeConverter.h"
#include "platform/wordproc/OfficeListener.h"
#include "platform/wordproc/WaitHook.h"
#include "support/support_DocxBuilder.h"
#include "support/support_TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <unistd.h>
#include <vector>

using Clock = std::chrono::steady_clock;
using zantoro::wordproc::OfficeConverter;
using zantoro::wordproc::OfficeListener;
using zantoro::wordproc::ScopedWaitHook;
using zantoro::wordproc::SourceFormat;

namespace {

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::string ReadFile(const std::filesystem::path& p)
{
    try {
        std::ifstream in(p, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    } catch (const std::ios_base::failure&) {
        return {}; // a process that ended while being read
    }
}

// Processes still alive whose command line names a folder or pipe of this
// program's conversions (zombies waiting for their reaper excluded).
int ConversionProcessesLeft()
{
    const std::string pid = "-" + std::to_string(::getpid()) + "-";
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        std::string cmd = ReadFile(e.path() / "cmdline");
        std::replace(cmd.begin(), cmd.end(), '\0', ' ');
        if (cmd.find("zantoro-") == std::string::npos || cmd.find(pid) == std::string::npos)
            continue;
        const std::string stat = ReadFile(e.path() / "stat");
        const auto close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'Z')
            continue;
        ++n;
        std::printf("  left: %s %s\n", e.path().c_str(), cmd.c_str());
    }
    return n;
}

struct Figures {
    double first = 0;
    std::vector<double> later;
    int starts = 0; // of the shared LibreOffice
};

Figures ConvertFolder(const OfficeConverter& converter, const std::vector<std::string>& docs, double& longestGap)
{
    Figures f;
    pid_t group = 0;
    for (std::size_t i = 0; i < docs.size(); ++i) {
        auto last = Clock::now();
        ScopedWaitHook hook([&] {
            const auto now = Clock::now();
            longestGap = std::max(longestGap, Seconds(now - last));
            last = now;
            return false;
        });
        const auto t0 = Clock::now();
        converter.ConvertToDocx(docs[i], SourceFormat::Doc, "small" + std::to_string(i) + ".doc");
        const double s = Seconds(Clock::now() - t0);
        const pid_t now = OfficeListener::Instance().RunningGroup();
        f.starts += now != 0 && now != group;
        group = now;
        if (i == 0)
            f.first = s;
        else
            f.later.push_back(s);
    }
    return f;
}

void Print(const char* what, std::size_t files, Figures f)
{
    const double sum = std::accumulate(f.later.begin(), f.later.end(), 0.0);
    std::sort(f.later.begin(), f.later.end());
    std::printf("%s, %zu files: total %.2f s; first %.3f s; later ones mean %.3f s, median %.3f s, max %.3f s; "
                "shared LibreOffice started %d times\n",
                what, files, f.first + sum, f.first, sum / static_cast<double>(f.later.size()),
                f.later[f.later.size() / 2], f.later.back(), f.starts);
}

// Stops a conversion once `after` has passed since it began.
void Stop(const OfficeConverter& converter, const std::string& doc, std::chrono::milliseconds after, const char* when)
{
    const auto started = Clock::now();
    Clock::time_point stopAsked{};
    ScopedWaitHook hook([&] {
        if (stopAsked == Clock::time_point{} && Clock::now() - started >= after)
            stopAsked = Clock::now();
        return stopAsked != Clock::time_point{};
    });
    try {
        converter.ConvertToDocx(doc, SourceFormat::Doc, "big.doc");
        std::printf("stop %s: the conversion finished before the stop\n", when);
    } catch (const zantoro::automation::AutomationError&) {
        std::printf("stop %s: converter gone %.1f ms after the request, %d of its processes left\n", when,
                    Seconds(Clock::now() - stopAsked) * 1000, ConversionProcessesLeft());
    }
}

std::string MakeDoc(const std::string& soffice, const zantoro::test::TempDir& dir, const std::string& name,
                    int chapters, const std::string& mark)
{
    zantoro::test::DocxBuilder b;
    b.AddHeadingStyles(2);
    for (int i = 1; i <= chapters; ++i) {
        b.AddParagraph("第" + std::to_string(i) + "章 概述" + mark, "Heading1");
        b.AddParagraph("本章说明项目的背景、目标与实施范围，列出需要共同遵守的约定和各方的职责分工。");
    }
    const auto docx = dir.path() / (name + ".docx");
    b.Save(docx.string());
    const auto docDir = dir.path() / "doc";
    std::filesystem::create_directories(docDir);
    zantoro::wordproc::RunProcess(soffice,
                                  {soffice, "-env:UserInstallation=file://" + (dir.path() / "p0").string(),
                                   "--headless", "--convert-to", "doc", "--outdir", docDir.string(), docx.string()},
                                  std::chrono::minutes(5));
    return ReadFile(docDir / (name + ".doc"));
}

} // namespace

int main(int argc, char** argv)
{
    const bool all = argc > 1 && std::strcmp(argv[1], "--all") == 0;
    const OfficeConverter shared;
    const OfficeConverter once({}, std::chrono::seconds(180), "");
    const std::string soffice = shared.ResolveProgram();
    if (soffice.empty()) {
        std::printf("LibreOffice is not installed\n");
        return 1;
    }
    std::printf("shared LibreOffice driven by: %s\n",
                shared.ResolvePython(soffice).empty() ? "(none)" : shared.ResolvePython(soffice).c_str());
    zantoro::test::TempDir dir;
    // Variants of one small document; the folder cycles through them.
    std::vector<std::string> variants;
    for (int v = 0; v < 5; ++v)
        variants.push_back(MakeDoc(soffice, dir, "small" + std::to_string(v), 12, std::string(v, '*')));
    std::printf("input: %.1f KB .doc\n", variants[0].size() / 1024.0);
    auto folder = [&](std::size_t n) {
        std::vector<std::string> docs;
        for (std::size_t i = 0; i < n; ++i)
            docs.push_back(variants[i % variants.size()]);
        return docs;
    };

    double gap = 0;
    for (std::size_t n : {30, 200}) {
        // Each folder starts from no running LibreOffice, as a new run would.
        OfficeListener::Instance().Close();
        Print("shared LibreOffice", n, ConvertFolder(shared, folder(n), gap));
    }
    std::printf("longest gap between event passes while converting (shared): %.1f ms\n", gap * 1000);
    gap = 0;
    OfficeListener::Instance().Close();
    for (std::size_t n : {std::size_t(30), std::size_t(200)}) {
        if (n == 200 && !all)
            break;
        Print("one soffice run per file", n, ConvertFolder(once, folder(n), gap));
    }
    std::printf("longest gap between event passes while converting (one run per file): %.1f ms\n", gap * 1000);

    const std::string big = MakeDoc(soffice, dir, "big", 1500, "");
    std::printf("stop input: %.1f KB .doc\n", big.size() / 1024.0);
    {
        const auto t0 = Clock::now();
        shared.ConvertToDocx(big, SourceFormat::Doc, "big.doc");
        std::printf("converting it through the running LibreOffice takes %.3f s\n", Seconds(Clock::now() - t0));
    }
    using std::chrono::milliseconds;
    OfficeListener::Instance().Close();
    Stop(shared, big, milliseconds(500), "0.5 s into starting the shared LibreOffice");
    for (int ms : {50, 200, 400}) {
        shared.ConvertToDocx(variants[0], SourceFormat::Doc, "small.doc"); // starts it again
        Stop(shared, big, milliseconds(ms),
             ("during a conversion by the running LibreOffice, " + std::to_string(ms) + " ms in").c_str());
    }
    Stop(once, big, milliseconds(500), "0.5 s into a one-run conversion");
    shared.ConvertToDocx(variants[0], SourceFormat::Doc, "small.doc");
    OfficeListener::Instance().Close();
    std::printf("after closing the shared LibreOffice: %d of its processes left\n", ConversionProcessesLeft());
    return 0;
}
