/*
 * Turns a document held in memory into .docx bytes by way of LibreOffice, working on files in a
 * scratch folder. ConvertToDocx finds the executable, writes the input copy and offers the job to
 * the shared OfficeListener first; only when that answers Unavailable does ConvertOnce start
 * soffice through RunProcess. Both routes write to the same output path, and the final check of
 * that file decides success for either. Converter objects hold only their settings, so the state
 * shared between conversions lies in the listener and the leased profile.
 */
#include "platform/wordproc/OfficeConverter.h"

#include "platform/automation/AutomationError.h"
#include "platform/wordproc/ConversionFolders.h"
#include "platform/wordproc/OfficeListener.h"
#include "platform/wordproc/ProcessGroup.h"
#include "platform/wordproc/WaitHook.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <unistd.h>

namespace zantoro::wordproc {

using automation::AutomationError;

namespace {

// The regular-file test is needed because access with X_OK also succeeds on a directory that may
// be searched. A missing path or a failed status query gives false, not an exception.
bool IsExecutable(const std::filesystem::path& p)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

// A file that cannot be opened gives an empty string, which the caller's signature check then
// rejects.
std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A label that begins with Latin text or a dot carries a leading space to set it off from the
// Chinese words before it; the web page label needs none.
struct FormatInfo {
    const char* label;     // how messages name the document (after "无法打开")
    const char* extension; // of the copy LibreOffice reads
    const char* filter;    // LibreOffice's import filter; empty lets it detect
};

// Doc leaves the switch for the last return, whose empty filter makes ConvertOnce omit --infilter.
FormatInfo Info(SourceFormat format)
{
    switch (format) {
    case SourceFormat::Rtf:
        return {" RTF 文档", "rtf", "Rich Text Format"};
    case SourceFormat::Html:
        // Without the filter a web page opens as a Writer/Web document,
        // which has no Word export.
        return {"网页格式文档", "html", "HTML (StarWriter)"};
    case SourceFormat::WordXml2003:
        return {" Word 2003 XML 文档", "xml", "MS Word 2003 XML"};
    case SourceFormat::Doc:
        break;
    }
    return {" .doc 文档", "doc", ""};
}

std::string TimeoutMessage(const std::string& what, std::chrono::seconds timeout, const std::string& displayPath)
{
    return what + "LibreOffice 转换超时（超过 " + std::to_string(timeout.count()) + " 秒）：" + displayPath;
}

// One LibreOffice run for one conversion, with the shared profile when it
// is free. The output, if any, is in scratch/out.
void ConvertOnce(const std::string& program, const FormatInfo& info, const std::filesystem::path& scratch,
                 const std::filesystem::path& source, const std::string& what, const std::string& displayPath,
                 std::chrono::seconds timeout)
{
    // Errors from creating the folder are not reported here; a run that fails for that reason
    // shows up as missing output.
    std::error_code ec;
    // LibreOffice's own temporary files go into the scratch folder too.
    const auto tmp = scratch / "tmp";
    std::filesystem::create_directory(tmp, ec);
    ProfileLease profile(scratch / "profile");
    std::vector<std::string> args = {program,      "-env:UserInstallation=" + FileUrl(profile.folder() / "user"),
                                     "--headless", "--norestore",
                                     "--nologo",   "--nodefault"};
    // An empty filter must add no argument at all, since a bare --infilter= would still be an
    // option on the command line.
    if (*info.filter)
        args.push_back(std::string("--infilter=") + info.filter);
    for (const std::string& a : {std::string("--convert-to"), std::string("docx"), std::string("--outdir"),
                                 (scratch / "out").string(), source.string()})
        args.push_back(a);
    const int rc = RunProcess(program, args, timeout, {"TMPDIR=" + tmp.string()}, [] { return CallWaitHook(); });
    // A killed LibreOffice can leave a lock or half-written files in the profile, so it is dropped
    // before the throws below end the lease. An ordinary exit status, zero or not, passes through
    // without an error.
    if (rc == kProcessTimedOut || rc == kProcessStopped)
        profile.Discard();
    if (rc == kProcessNotStarted)
        throw AutomationError(what + "无法启动 LibreOffice（" + program + "）：" + displayPath);
    if (rc == kProcessStopped)
        throw AutomationError("文档转换已中止：" + displayPath);
    if (rc == kProcessTimedOut)
        throw AutomationError(TimeoutMessage(what, timeout, displayPath));
}

} // namespace

// Polls in a fixed order: end of the process, then stop, then the deadline. A program that has
// ended by the time of a poll therefore yields its status even if the time limit has just passed.
int RunProcess(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds timeout,
               const std::vector<std::string>& environment, const std::function<bool()>& stop)
{
    // Its own process group, so that it ends together with LibreOffice's
    // helper processes, also when this program is killed.
    ProcessGroup group;
    const pid_t pid = group.Spawn(program, args, environment);
    if (pid < 0)
        return kProcessNotStarted;
    // The steady clock keeps the limit unaffected by changes to the system time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        if (group.Ended(pid)) {
            const int status = group.Reap(pid);
            // The program itself is reaped by now; this ends helpers it may have left running.
            group.Kill();
            return status;
        }
        // An exception from stop leaves through the group's destructor,
        // which kills it.
        if (stop && stop()) {
            group.Kill();
            return kProcessStopped;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            group.Kill();
            return kProcessTimedOut;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

OfficeConverter::OfficeConverter(std::string program, std::chrono::seconds timeout,
                                 std::optional<std::string> unoPython)
    : program_(std::move(program)), timeout_(timeout), unoPython_(std::move(unoPython))
{
}

std::string OfficeConverter::ResolvePython(const std::string& program) const
{
    // A configured interpreter is final: if it is not executable the result is empty, which means
    // one soffice run per conversion, and no search follows. Only an unset value reaches the
    // search below.
    if (unoPython_)
        return unoPython_->empty() || IsExecutable(*unoPython_) ? *unoPython_ : std::string();
    // LibreOffice's own builds bring a Python with the bridge beside soffice;
    // distributions put the bridge into the system's Python 3.
    std::error_code ec;
    // Resolving symlinks matters because soffice on the PATH is often a link: if /usr/bin/soffice
    // points to /usr/lib/libreoffice/program/soffice, the candidate is
    // /usr/lib/libreoffice/program/python. On failure the path would be a bare relative "python",
    // so ec is tested before it is used.
    const auto bundled = std::filesystem::canonical(program, ec).parent_path() / "python";
    if (!ec && IsExecutable(bundled))
        return bundled.string();
    for (const char* p : {"/usr/bin/python3", "/usr/local/bin/python3"})
        if (IsExecutable(p))
            return p;
    return {};
}

std::string OfficeConverter::ResolveProgram() const
{
    // A configured program that is not executable gives an empty result instead of falling back to
    // another installation.
    if (!program_.empty())
        return IsExecutable(program_) ? program_ : std::string();
    if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        std::string dir;
        // Directory order wins over name order: libreoffice in an earlier directory is taken
        // before soffice in a later one. Empty entries, which by convention mean the current
        // directory, are skipped.
        while (std::getline(dirs, dir, ':'))
            for (const char* name : {"soffice", "libreoffice"})
                if (!dir.empty() && IsExecutable(std::filesystem::path(dir) / name))
                    return (std::filesystem::path(dir) / name).string();
    }
    for (const char* p :
         {"/usr/bin/soffice", "/usr/lib/libreoffice/program/soffice", "/opt/libreoffice/program/soffice"})
        if (IsExecutable(p))
            return p;
    return {};
}

std::string OfficeConverter::ConvertToDocx(const std::string& content, SourceFormat format,
                                           const std::string& displayPath) const
{
    const FormatInfo info = Info(format);
    const std::string what = std::string("无法打开") + info.label + "：";
    const std::string program = ResolveProgram();
    if (program.empty())
        throw AutomationError(what +
                              "未找到 LibreOffice（soffice），请安装 LibreOffice，或先把文档另存为 .docx 后再检查：" +
                              displayPath);
    // Lives until the function returns, so the output must be read into memory before then.
    ScratchDir scratch;
    // A copy under a fixed name: the output name is then known, and a file
    // name that looks like an option never reaches the command line.
    const auto source = scratch.path() / (std::string("source.") + info.extension);
    {
        // The enclosing block closes the stream, which flushes the copy before LibreOffice opens
        // it.
        std::ofstream out(source, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out)
            throw AutomationError(what + "无法写入临时文件：" + displayPath);
    }
    std::error_code ec;
    const auto outDir = scratch.path() / "out";
    std::filesystem::create_directory(outDir, ec);
    // With --outdir, soffice names its output after the input's stem, so source.rtf becomes
    // out/source.docx; the listener is given this same path as its target.
    const auto output = outDir / "source.docx";
    const std::string python = ResolvePython(program);
    // The listener applies the limit to each of its two attempts, so with 180 seconds a document
    // that hangs both times can take about 360 before TimedOut.
    const ListenerOutcome outcome =
        python.empty() ? ListenerOutcome::Unavailable
                       : OfficeListener::Instance().Convert(program, python, source, output, info.filter, timeout_);
    if (outcome == ListenerOutcome::Unavailable)
        ConvertOnce(program, info, scratch.path(), source, what, displayPath, timeout_);
    else if (outcome == ListenerOutcome::Stopped)
        throw AutomationError("文档转换已中止：" + displayPath);
    else if (outcome == ListenerOutcome::TimedOut)
        throw AutomationError(TimeoutMessage(what, timeout_, displayPath));
    // NotConverted and Crashed have no branch above; they arrive here like a success and fail on
    // the missing or unusable output.
    std::string bytes = std::filesystem::exists(output, ec) ? ReadAll(output) : std::string();
    // A .docx is a ZIP package, which starts with these four bytes. Only this signature is
    // checked, not the contents of the package.
    if (bytes.size() < 4 || bytes.compare(0, 4, "PK\x03\x04") != 0)
        throw AutomationError(what + "LibreOffice 未能转换该文档（文档可能已损坏或设有密码）：" + displayPath);
    return bytes;
}

} // namespace zantoro::wordproc
