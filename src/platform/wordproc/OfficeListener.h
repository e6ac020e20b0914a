#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <sys/types.h>

namespace zantoro::wordproc {

// What became of a conversion through the shared LibreOffice.
enum class ListenerOutcome {
    Converted,    // the output file is written
    NotConverted, // LibreOffice could not read or write the document
    Crashed,      // LibreOffice or its client ended during the conversion, twice
    TimedOut,     // no answer within the time limit, twice
    Stopped,      // the calling thread's wait hook asked to stop
    Unavailable,  // no UNO bridge in that Python, or the listener is busy
};

// The one LibreOffice process that the conversions of this program share:
// LibreOffice listening on a pipe of its own, driven by a small client in
// Python over LibreOffice's UNO bridge, both in one process group
// (ProcessGroup) that never outlives the program. It is started by the
// first conversion, reused by the next ones (a small document then costs a
// load and a store instead of a LibreOffice start), and ended when it has
// been idle for the idle limit, when a conversion is stopped (the group is
// killed at once, as a single LibreOffice run was) and at exit. A
// conversion that crashes or hangs LibreOffice is tried once more in a
// fresh process. It uses the shared profile (ConversionFolders.h) while it
// runs, a private one when that is taken; as it always ends by a kill, the
// next one starts from a new profile. One conversion at a time: a conversion asked for while
// another runs (from another thread, or from the wait hook of this one)
// gets Unavailable and converts on its own.
class OfficeListener {
public:
    // How long the shared LibreOffice stays idle before it is ended, unless
    // set otherwise: restarting it costs about a second and a half, which
    // is little against that, and a run over a folder opens its next
    // document well within it.
    static constexpr std::chrono::seconds kIdleLimit{30};

    static OfficeListener& Instance();
    ~OfficeListener();
    OfficeListener(const OfficeListener&) = delete;
    OfficeListener& operator=(const OfficeListener&) = delete;

    // Converts the file at source into a .docx at target, importing with
    // filter (empty lets LibreOffice detect the format). program is the
    // soffice executable, python a Python 3 interpreter that has the UNO
    // bridge. While waiting, the calling thread's wait hook runs (WaitHook.h).
    ListenerOutcome Convert(const std::string& program, const std::string& python, const std::filesystem::path& source,
                            const std::filesystem::path& target, const std::string& filter,
                            std::chrono::milliseconds timeout);

    // How long the shared LibreOffice may stay idle before it is ended;
    // ends the running one.
    void SetIdleLimit(std::chrono::milliseconds limit);
    // The process group of the running LibreOffice and its client, or 0.
    pid_t RunningGroup();
    // Ends the shared LibreOffice now (the next conversion starts another).
    void Close();

    struct Session;

private:
    OfficeListener();
    enum class Attempt { Converted, NotConverted, Crashed, TimedOut, Stopped, NoBridge };
    Attempt Run(std::unique_ptr<Session>& session, const std::string& program, const std::string& python,
                const std::string& request, std::chrono::milliseconds timeout);

    std::mutex mutex_;
    std::unique_ptr<Session> session_; // null while idle-less or in use
    bool busy_ = false;
    std::chrono::milliseconds idleLimit_;
    std::set<std::string> withoutBridge_; // interpreters that cannot import uno
};

} // namespace zantoro::wordproc
