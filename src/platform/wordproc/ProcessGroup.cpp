#include "platform/wordproc/ProcessGroup.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <spawn.h>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace zantoro::wordproc {

namespace {

constexpr int kGroupEndPolls = 200; // of 5 ms

// The guardian's life, in a forked copy of a program that may run threads:
// system calls only, nothing that allocates or takes a lock. It keeps the
// read end of its pipe (as descriptor 3) and nothing else, so that no
// other pipe of this program stays open because of it.
[[noreturn]] void RunGuardian(int pipeRead, int idleMs)
{
    ::setpgid(0, 0);
    sigset_t none;
    sigemptyset(&none);
    ::sigprocmask(SIG_SETMASK, &none, nullptr);
    if (pipeRead != 3) {
        ::dup2(pipeRead, 3);
    }
    const int devNull = ::open("/dev/null", O_RDWR);
    if (devNull >= 0 && devNull != 3) {
        ::dup2(devNull, 0);
        ::dup2(devNull, 1);
        ::dup2(devNull, 2);
    }
    ::close_range(4, ~0U, 0);
    bool busy = false;
    for (;;) {
        pollfd fd{3, POLLIN, 0};
        const int r = ::poll(&fd, 1, busy || idleMs <= 0 ? -1 : idleMs);
        if (r == 0)
            break; // idle for the whole limit
        if (r < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        char buffer[64];
        const ssize_t n = ::read(3, buffer, sizeof buffer);
        if (n == 0)
            break; // the program has ended
        if (n < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        busy = buffer[n - 1] == 'b';
    }
    ::kill(0, SIGKILL);
    ::_exit(0);
}

int StatusCode(int status)
{
    if (WIFEXITED(status))
        return WEXITSTATUS(status);
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

} // namespace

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

ProcessGroup::ProcessGroup(std::chrono::milliseconds idleLimit)
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        return;
    const int idleMs = static_cast<int>(std::clamp<long long>(idleLimit.count(), 0, 1LL << 30));
    const pid_t pid = ::fork();
    if (pid == 0)
        RunGuardian(fds[0], idleMs);
    ::close(fds[0]);
    if (pid < 0) {
        ::close(fds[1]);
        return;
    }
    // Also here: a member spawned before the guardian got to it must
    // already find the group.
    ::setpgid(pid, pid);
    guardian_ = pid;
    owner_ = ::getpid();
    control_ = fds[1];
}

ProcessGroup::~ProcessGroup()
{
    if (owner_ == ::getpid())
        Kill();
    else if (control_ >= 0)
        ::close(control_);
}

pid_t ProcessGroup::Spawn(const std::string& program, const std::vector<std::string>& args,
                          const std::vector<std::string>& environment, int stdinFd, int stdoutFd)
{
    if (!Valid() || owner_ != ::getpid())
        return -1;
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
    if (stdinFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
    else
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (stdoutFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, stdoutFd, 1);
    else
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, guardian_);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0)
        return -1;
    members_.push_back(pid);
    return pid;
}

bool ProcessGroup::Ended(pid_t member) const
{
    siginfo_t info{};
    const int r = ::waitid(P_PID, static_cast<id_t>(member), &info, WEXITED | WNOHANG | WNOWAIT);
    return r < 0 ? errno != EINTR : info.si_pid == member;
}

int ProcessGroup::Reap(pid_t member)
{
    int status = 0;
    pid_t r = 0;
    while ((r = ::waitpid(member, &status, 0)) < 0 && errno == EINTR) {
    }
    members_.erase(std::remove(members_.begin(), members_.end(), member), members_.end());
    return r == member ? StatusCode(status) : -1;
}

void ProcessGroup::MarkBusy(bool busy)
{
    if (control_ < 0)
        return;
    const char c = busy ? 'b' : 'i';
    while (::write(control_, &c, 1) < 0 && errno == EINTR) {
    }
}

bool ProcessGroup::GuardianAlive() const
{
    return Valid() && !Ended(guardian_);
}

void ProcessGroup::Kill()
{
    if (!Valid())
        return;
    // The guardian stays unreaped until the group is killed, so the
    // group's id cannot have passed to another process group.
    ::kill(-guardian_, SIGKILL);
    for (const pid_t member : std::vector<pid_t>(members_))
        Reap(member);
    Reap(guardian_);
    // Killed processes die asynchronously, and one may have forked just
    // then: kill again until none of the group is alive (a member still
    // alive keeps the group's id from being reused), for a second at most.
    for (int i = 0; i < kGroupEndPolls && GroupHasLiveMember(guardian_); ++i) {
        ::kill(-guardian_, SIGKILL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (control_ >= 0)
        ::close(control_);
    control_ = -1;
    guardian_ = -1;
}

} // namespace zantoro::wordproc
