// Converts the same small .doc several times in one run: the first
// conversion creates the shared LibreOffice profile, the later ones reuse
// it. For comparison, LibreOffice with a fresh profile each time (what a
// conversion cost before profiles were shared). While converting, the
// longest gap between two runs of the wait hook (the window's event
// passes); then a conversion stopped half a second in, timed from the stop
// request until the converter is gone.

#include "platform/automation/AutomationError.h"
#include "platform/wordproc/OfficeConverter.h"
#include "platform/wordproc/WaitHook.h"
#include "support/support_DocxBuilder.h"
#include "support/support_TempDir.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

using Clock = std::chrono::steady_clock;
using zantoro::wordproc::OfficeConverter;
using zantoro::wordproc::ScopedWaitHook;
using zantoro::wordproc::SourceFormat;

namespace {

double Seconds(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

std::string ReadFile(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Processes still running whose command line names the profile folder prefix.
int LibreOfficeProcessesLeft()
{
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator("/proc")) {
        const std::string cmd = ReadFile(e.path() / "cmdline");
        if (cmd.find("zantoro-profile-") != std::string::npos || cmd.find("zantoro-wordproc-") != std::string::npos) {
            ++n;
            std::printf("  left: %s %s\n", e.path().c_str(), cmd.c_str());
        }
    }
    return n;
}

} // namespace

int main()
{
    const OfficeConverter converter;
    const std::string soffice = converter.ResolveProgram();
    if (soffice.empty()) {
        std::printf("LibreOffice is not installed\n");
        return 1;
    }
    zantoro::test::TempDir dir;
    zantoro::test::DocxBuilder b;
    b.AddHeadingStyles(2);
    for (int i = 1; i <= 12; ++i) {
        b.AddParagraph("第" + std::to_string(i) + "章 概述", "Heading1");
        b.AddParagraph("本章说明项目的背景、目标与实施范围，列出需要共同遵守的约定和各方的职责分工。");
    }
    b.Save(dir.file("small.docx"));
    const auto docDir = dir.path() / "doc";
    std::filesystem::create_directory(docDir);
    zantoro::wordproc::RunProcess(soffice,
                                  {soffice, "-env:UserInstallation=file://" + (dir.path() / "p0").string(),
                                   "--headless", "--convert-to", "doc", "--outdir", docDir.string(),
                                   dir.file("small.docx")},
                                  std::chrono::minutes(5));
    const std::string doc = ReadFile(docDir / "small.doc");
    std::printf("input: %.1f KB .doc\n", doc.size() / 1024.0);

    // The first conversion creates the shared profile; then, alternately,
    // a conversion reusing it and soffice with a fresh profile, so that both
    // see the same load on the machine.
    double longestGap = 0;
    auto engineConversion = [&] {
        auto last = Clock::now();
        ScopedWaitHook hook([&] {
            const auto now = Clock::now();
            longestGap = std::max(longestGap, Seconds(now - last));
            last = now;
            return false;
        });
        const auto t0 = Clock::now();
        converter.ConvertToDocx(doc, SourceFormat::Doc, "small.doc");
        return Seconds(Clock::now() - t0);
    };
    auto freshProfileConversion = [&](int k) {
        const auto profile = dir.path() / ("fresh" + std::to_string(k));
        const auto out = dir.path() / ("out" + std::to_string(k));
        std::filesystem::create_directory(out);
        const auto t0 = Clock::now();
        zantoro::wordproc::RunProcess(soffice,
                                      {soffice, "-env:UserInstallation=file://" + profile.string(), "--headless",
                                       "--norestore", "--nologo", "--nodefault", "--convert-to", "docx", "--outdir",
                                       out.string(), (docDir / "small.doc").string()},
                                      std::chrono::minutes(5));
        return Seconds(Clock::now() - t0);
    };
    std::printf("engine conversion 1 (creates the shared profile): %.3f s\n", engineConversion());
    constexpr int kRounds = 7;
    std::vector<double> reused, fresh;
    for (int k = 0; k < kRounds; ++k) {
        reused.push_back(engineConversion());
        fresh.push_back(freshProfileConversion(k));
    }
    std::sort(reused.begin(), reused.end());
    std::sort(fresh.begin(), fresh.end());
    std::printf("engine conversions 2-%d (reuse the shared profile): median %.3f s, min %.3f s, max %.3f s\n",
                kRounds + 1, reused[kRounds / 2], reused.front(), reused.back());
    std::printf("soffice with a fresh profile each time (%d runs): median %.3f s, min %.3f s, max %.3f s\n", kRounds,
                fresh[kRounds / 2], fresh.front(), fresh.back());
    std::printf("longest gap between event passes while converting: %.1f ms\n", longestGap * 1000);

    for (int k = 1; k <= 3; ++k) {
        const auto started = Clock::now();
        Clock::time_point stopAsked{};
        ScopedWaitHook hook([&] {
            if (stopAsked == Clock::time_point{} && Clock::now() - started >= std::chrono::milliseconds(500))
                stopAsked = Clock::now();
            return stopAsked != Clock::time_point{};
        });
        try {
            converter.ConvertToDocx(doc, SourceFormat::Doc, "small.doc");
            std::printf("stop %d: the conversion finished before the stop\n", k);
        } catch (const zantoro::automation::AutomationError&) {
            std::printf("stop %d, 0.5 s into the conversion: converter gone %.1f ms after the request, %d of its "
                        "processes left\n",
                        k, Seconds(Clock::now() - stopAsked) * 1000, LibreOfficeProcessesLeft());
        }
    }
    return 0;
}
