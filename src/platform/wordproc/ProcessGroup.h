#pragma once

#include <chrono>
#include <string>
#include <sys/types.h>
#include <vector>

namespace zantoro::wordproc {

// A process group of outside programs that never outlives this program.
// Its leader is a guardian, a forked copy of this process that only waits
// on a pipe from it: when this program ends in any way (also by SIGKILL)
// the pipe's last writer is gone and the guardian kills the whole group.
// Given an idle limit, the guardian also kills the group once it has been
// idle (see MarkBusy) that long, so a shared program left over by a caller
// that forgot it does not stay. Members are spawned from this process (it
// reaps them); their own children stay in the group. Only the process that
// made the group kills and reaps it: a forked copy of this program that
// destroys the object just lets go of it.
class ProcessGroup {
public:
    // No idle limit when idleLimit is zero. Valid() tells whether the
    // guardian could be started.
    explicit ProcessGroup(std::chrono::milliseconds idleLimit = std::chrono::milliseconds(0));
    ~ProcessGroup();
    ProcessGroup(const ProcessGroup&) = delete;
    ProcessGroup& operator=(const ProcessGroup&) = delete;

    bool Valid() const { return guardian_ > 0; }
    // The group's id (the guardian's process id).
    pid_t Id() const { return guardian_; }

    // Runs program with args (argv[0] is program) in the group, with the
    // environment plus the given NAME=value entries. Standard input and
    // output are the given descriptors (-1: /dev/null); standard error is
    // /dev/null. Returns the process id, or -1 when it could not start.
    pid_t Spawn(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& environment = {}, int stdinFd = -1, int stdoutFd = -1);

    // Whether the member has ended (it stays unreaped until Reap or Kill).
    bool Ended(pid_t member) const;
    // Reaps an ended member (waiting for it if need be): its exit status,
    // or 128 + the signal that ended it.
    int Reap(pid_t member);

    // While busy the idle limit does not run; it starts anew when idle.
    void MarkBusy(bool busy);
    // Whether the guardian still keeps the group (it ends the group and
    // itself at the idle limit).
    bool GuardianAlive() const;

    // Kills every process of the group and reaps the members and the
    // guardian; on return no process of the group is alive (waited for a
    // second at most). A second call does nothing.
    void Kill();

private:
    pid_t guardian_ = -1;
    pid_t owner_ = -1;
    int control_ = -1; // write end of the guardian's pipe
    std::vector<pid_t> members_;
};

// Whether a process of the group is alive, that is not yet a zombie.
bool GroupHasLiveMember(pid_t group);

} // namespace zantoro::wordproc
