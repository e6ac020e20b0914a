#include "platform/wordproc/OfficeConverter.h"

#include "platform/automation/AutomationError.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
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

// A fresh folder under the temporary folder, removed with its content.
class ScratchDir {
public:
    ScratchDir()
    {
        std::random_device rd;
        const auto base = std::filesystem::temp_directory_path();
        for (int attempt = 0; attempt < 100; ++attempt) {
            auto candidate = base / ("zantoro-wordproc-" + std::to_string(::getpid()) + "-" + std::to_string(rd()));
            std::error_code ec;
            if (std::filesystem::create_directory(candidate, ec)) {
                std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                             std::filesystem::perm_options::replace, ec);
                path_ = candidate;
                return;
            }
        }
        throw AutomationError("无法打开 .doc 文档：无法创建临时文件夹");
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

} // namespace

int RunProcess(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds timeout,
               const std::vector<std::string>& environment)
{
    std::vector<char*> argv;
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
    // Its own process group, so that a timeout ends LibreOffice's helper
    // processes with it.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return -1;

    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        int status = 0;
        const pid_t r = ::waitpid(pid, &status, WNOHANG);
        if (r == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        if (r < 0 && errno != EINTR)
            return -1;
        if (std::chrono::steady_clock::now() >= deadline) {
            ::kill(-pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -2;
        }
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

std::string OfficeConverter::ConvertDocToDocx(const std::filesystem::path& input, const std::string& displayPath) const
{
    const std::string program = ResolveProgram();
    if (program.empty())
        throw AutomationError("无法打开 .doc 文档：未找到 LibreOffice（soffice），请安装 LibreOffice，或先把文档另存为 "
                              ".docx 后再检查：" +
                              displayPath);
    ScratchDir scratch;
    // A copy under a fixed name: the output name is then known, and a file
    // name that looks like an option never reaches the command line.
    const auto source = scratch.path() / "source.doc";
    std::error_code ec;
    std::filesystem::copy_file(input, source, ec);
    if (ec)
        throw AutomationError("无法打开 .doc 文档：无法读取文件：" + displayPath);
    const auto outDir = scratch.path() / "out";
    std::filesystem::create_directory(outDir, ec);
    const std::string profile = "-env:UserInstallation=file://" + (scratch.path() / "profile").string();
    // LibreOffice's own temporary files go into the scratch folder too.
    const auto tmp = scratch.path() / "tmp";
    std::filesystem::create_directory(tmp, ec);

    const int rc = RunProcess(program,
                              {program, profile, "--headless", "--norestore", "--nologo", "--nodefault", "--convert-to",
                               "docx", "--outdir", outDir.string(), source.string()},
                              timeout_, {"TMPDIR=" + tmp.string()});
    if (rc == -1)
        throw AutomationError("无法打开 .doc 文档：无法启动 LibreOffice（" + program + "）：" + displayPath);
    if (rc == -2)
        throw AutomationError("无法打开 .doc 文档：LibreOffice 转换超时（超过 " + std::to_string(timeout_.count()) +
                              " 秒）：" + displayPath);
    const auto output = outDir / "source.docx";
    std::string bytes = std::filesystem::exists(output, ec) ? ReadAll(output) : std::string();
    if (bytes.size() < 4 || bytes.compare(0, 4, "PK\x03\x04") != 0)
        throw AutomationError("无法打开 .doc 文档：LibreOffice 未能转换该文档（文档可能已损坏或设有密码）：" +
                              displayPath);
    return bytes;
}

} // namespace zantoro::wordproc
