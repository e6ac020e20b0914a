/*
 * Runs soffice as a child process over a batch of files, and reads back the text files that such a
 * run leaves. The constructor looks the executable up once; Convert then blocks on one process per
 * call, using the stored profile folder, and ReadRenderedLines turns one output into lines ready
 * for comparison. A timeout, a crash or an output that cannot be opened ends in
 * std::runtime_error, so a caller can handle them in one place.
 */
#include "differential/LibreOfficeBatch.h"

#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <fstream>
#include <stdexcept>

namespace zantoro::test {

LibreOffice::LibreOffice(std::filesystem::path profileDir)
    : program_(QStandardPaths::findExecutable("soffice").toStdString()), profileDir_(std::move(profileDir))
{
}

void LibreOffice::Convert(const std::vector<std::filesystem::path>& files, const std::string& filter,
                          const std::filesystem::path& outDir) const
{
    // Without input no process starts and outDir is not created.
    if (files.empty())
        return;
    std::filesystem::create_directories(outDir);
    QStringList args{"-env:UserInstallation=file://" + QString::fromStdString(profileDir_.string()),
                     "--headless",
                     "--norestore",
                     "--nologo",
                     "--nodefault",
                     "--convert-to",
                     QString::fromStdString(filter),
                     "--outdir",
                     QString::fromStdString(outDir.string())};
    for (const auto& f : files)
        args << QString::fromStdString(f.string());
    QProcess lo;
    // Merged so that the error texts below carry what soffice wrote to stderr too.
    lo.setProcessChannelMode(QProcess::MergedChannels);
    lo.start(QString::fromStdString(program_), args);
    // A generous limit for a batch: a slow CI machine converts a few dozen
    // small files in well under a minute.
    if (!lo.waitForFinished(300000)) {
        lo.kill();
        lo.waitForFinished();
        throw std::runtime_error("soffice did not finish: " + lo.readAll().toStdString());
    }
    if (lo.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error("soffice crashed: " + lo.readAll().toStdString());
}

std::vector<std::string> ReadRenderedLines(const std::filesystem::path& txt)
{
    std::ifstream in(txt, std::ios::binary);
    if (!in)
        throw std::runtime_error("no text rendering: " + txt.string());
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // Only the first line can carry the byte-order mark, and lines is still empty then.
        if (lines.empty() && line.starts_with("\xEF\xBB\xBF"))
            line.erase(0, 3);
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

} // namespace zantoro::test
