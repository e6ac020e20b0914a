#include "platform/wordproc/OfficeConverter.h"

#include "platform/automation/AutomationError.h"
#include "platform/wordproc/WaitHook.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <mutex>
#include <random>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zantoro::wordproc {

using automation::AutomationError;

namespace {

// A new folder under the temporary folder, readable by the owner only.
std::filesystem::path MakePrivateFolder(const std::string& prefix)
{
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / (prefix + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
            return candidate;
        }
    }
    return {};
}

// A fresh folder, removed with its content.
class ScratchDir {
public:
    ScratchDir() : path_(MakePrivateFolder("zantoro-wordproc-"))
    {
        if (path_.empty())
            throw AutomationError("无法打开文档：无法创建临时文件夹");
    }
    ~ScratchDir()
    {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The profile all conversions of this program run share. LibreOffice locks
// a profile while it runs, so one conversion at a time has it.
struct SharedProfile {
    std::mutex mutex;
    std::filesystem::path folder;
    bool busy = false;
    ~SharedProfile()
    {
        std::error_code ec;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
};

SharedProfile& Shared()
{
    static SharedProfile profile;
    return profile;
}

// The profile folder one conversion uses: the shared one when it is free,
// else a private one inside the conversion's scratch folder.
class ProfileLease {
public:
    explicit ProfileLease(const std::filesystem::path& privateFolder) : folder_(privateFolder)
    {
        auto& shared = Shared();
        std::lock_guard lock(shared.mutex);
        if (shared.busy)
            return;
        std::error_code ec;
        // Also when something else (a cleaner of the temporary folder) removed it.
        if (shared.folder.empty() || !std::filesystem::is_directory(shared.folder, ec))
            shared.folder = MakePrivateFolder("zantoro-profile-");
        if (shared.folder.empty())
            return;
        shared.busy = true;
        leased_ = true;
        folder_ = shared.folder;
    }
    ~ProfileLease()
    {
        if (!leased_)
            return;
        auto& shared = Shared();
        std::lock_guard lock(shared.mutex);
        shared.busy = false;
        // A LibreOffice killed halfway may leave its lock and half-written
        // files behind; the next conversion starts from a new profile.
        if (discard_) {
            std::error_code ec;
            std::filesystem::remove_all(shared.folder, ec);
            shared.folder.clear();
        }
    }
    ProfileLease(const ProfileLease&) = delete;
    ProfileLease& operator=(const ProfileLease&) = delete;
    const std::filesystem::path& folder() const { return folder_; }
    void Discard() { discard_ = true; }

private:
    std::filesystem::path folder_;
    bool leased_ = false;
    bool discard_ = false;
};

// A file URL of an absolute path, every byte outside the unreserved set
// percent-encoded.
std::string FileUrl(const std::filesystem::path& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path.string()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

bool IsExecutable(const std::filesystem::path& p)
{
    std::error_code ec;
    return std::filesystem::is_regular_file(p, ec) && ::access(p.c_str(), X_OK) == 0;
}

std::string ReadAll(const std::filesystem::path& p)
{
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

struct FormatInfo {
    const char* label;     // how messages name the document (after "无法打开")
    const char* extension; // of the copy LibreOffice reads
    const char* filter;    // LibreOffice's import filter; empty lets it detect
};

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

// Whether a process of the group is alive, that is not yet a zombie (an
// orphan's zombie lasts until its new parent reaps it, which some init
// processes never do).
bool GroupHasLiveMember(pid_t group)
{
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] < '0' || name[0] > '9')
            continue;
        std::ifstream in(it->path() / "stat");
        std::string text;
        std::getline(in, text);
        // pid (command) state ppid pgrp ...; the command may hold any character.
        const auto close = text.rfind(')');
        if (close == std::string::npos)
            continue;
        std::istringstream fields(text.substr(close + 1));
        char state = 0;
        long parent = 0;
        long pgrp = 0;
        if (fields >> state >> parent >> pgrp && pgrp == group && state != 'Z' && state != 'X')
            return true;
    }
    return false;
}

constexpr int kGroupEndPolls = 200; // of 5 ms

} // namespace

int RunProcess(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds timeout,
               const std::vector<std::string>& environment, const std::function<bool()>& stop)
{
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (const auto& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        const bool replaced = std::any_of(environment.begin(), environment.end(), [&](const std::string& o) {
            const auto eq = o.find('=');
            return entry.compare(0, eq + 1, o, 0, eq + 1) == 0;
        });
        if (!replaced)
            envp.push_back(*e);
    }
    for (const auto& o : environment)
        envp.push_back(const_cast<char*>(o.c_str()));
    envp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Its own process group, so that it ends together with LibreOffice's
    // helper processes.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return kProcessNotStarted;

    // The group is killed while its leader is still unreaped, so its id
    // cannot have passed to another process group.
    auto endGroup = [pid](int result) {
        ::kill(-pid, SIGKILL);
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        // Killed processes die asynchronously, and one may have forked just
        // then: kill again until none of the group is alive (a member still
        // alive keeps the group's id from being reused), for a second at most.
        for (int i = 0; i < kGroupEndPolls && GroupHasLiveMember(pid); ++i) {
            ::kill(-pid, SIGKILL);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (result == 0)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return result;
    };
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        siginfo_t info{};
        const int r = ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT);
        if (r == 0 && info.si_pid == pid)
            return endGroup(0);
        if (r < 0 && errno != EINTR)
            return endGroup(kProcessNotStarted);
        bool stopNow = false;
        try {
            stopNow = stop && stop();
        } catch (...) {
            endGroup(kProcessStopped);
            throw;
        }
        if (stopNow)
            return endGroup(kProcessStopped);
        if (std::chrono::steady_clock::now() >= deadline)
            return endGroup(kProcessTimedOut);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

OfficeConverter::OfficeConverter(std::string program, std::chrono::seconds timeout)
    : program_(std::move(program)), timeout_(timeout)
{
}

std::string OfficeConverter::ResolveProgram() const
{
    if (!program_.empty())
        return IsExecutable(program_) ? program_ : std::string();
    if (const char* path = std::getenv("PATH")) {
        std::stringstream dirs(path);
        std::string dir;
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
    ScratchDir scratch;
    // A copy under a fixed name: the output name is then known, and a file
    // name that looks like an option never reaches the command line.
    const auto source = scratch.path() / (std::string("source.") + info.extension);
    {
        std::ofstream out(source, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        if (!out)
            throw AutomationError(what + "无法写入临时文件：" + displayPath);
    }
    std::error_code ec;
    const auto outDir = scratch.path() / "out";
    std::filesystem::create_directory(outDir, ec);
    // LibreOffice's own temporary files go into the scratch folder too.
    const auto tmp = scratch.path() / "tmp";
    std::filesystem::create_directory(tmp, ec);

    ProfileLease profile(scratch.path() / "profile");
    std::vector<std::string> args = {program,      "-env:UserInstallation=" + FileUrl(profile.folder() / "user"),
                                     "--headless", "--norestore",
                                     "--nologo",   "--nodefault"};
    if (*info.filter)
        args.push_back(std::string("--infilter=") + info.filter);
    for (const std::string& a :
         {std::string("--convert-to"), std::string("docx"), std::string("--outdir"), outDir.string(), source.string()})
        args.push_back(a);
    const int rc = RunProcess(program, args, timeout_, {"TMPDIR=" + tmp.string()}, [] { return CallWaitHook(); });
    if (rc == kProcessTimedOut || rc == kProcessStopped)
        profile.Discard();
    if (rc == kProcessNotStarted)
        throw AutomationError(what + "无法启动 LibreOffice（" + program + "）：" + displayPath);
    if (rc == kProcessStopped)
        throw AutomationError("文档转换已中止：" + displayPath);
    if (rc == kProcessTimedOut)
        throw AutomationError(what + "LibreOffice 转换超时（超过 " + std::to_string(timeout_.count()) + " 秒）：" +
                              displayPath);
    const auto output = outDir / "source.docx";
    std::string bytes = std::filesystem::exists(output, ec) ? ReadAll(output) : std::string();
    if (bytes.size() < 4 || bytes.compare(0, 4, "PK\x03\x04") != 0)
        throw AutomationError(what + "LibreOffice 未能转换该文档（文档可能已损坏或设有密码）：" + displayPath);
    return bytes;
}

} // namespace zantoro::wordproc
