/*
 * Starts a program by path with posix_spawn, without a PATH search, and blocks until that child
 * ends.
 */
#include "support/support_ChildProcess.h"

#include <cerrno>
#include <cstdlib>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace zantoro::test {

int RunChild(const std::vector<std::string>& argv)
{
    std::vector<char*> args;
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    // The null ends the vector, so an empty argv gives size 1 and returns -1 below.
    args.push_back(nullptr);
    pid_t pid = 0;
    if (args.size() < 2 || posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0)
        return -1;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR)
            return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

} // namespace zantoro::test
