#include "platform/wordproc/OfficeListener.h"

#include "platform/wordproc/ConversionFolders.h"
#include "platform/wordproc/ProcessGroup.h"
#include "platform/wordproc/WaitHook.h"

#include <cerrno>
#include <poll.h>
#include <random>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zantoro::wordproc {

namespace {

using Clock = std::chrono::steady_clock;

// The client: says "uno" once the bridge is imported (exit status 3 when
// there is none), "ready" once connected to the listener, then reads one
// request a line (source URL, target URL, import filter, separated by
// tabs) and answers "converted" or "failed". Documents open hidden and
// read-only, with no macro run and no link updated. A LibreOffice that dies
// raises a runtime error here, which ends the client: its end of the socket
// closes, which the program takes as a crash.
constexpr const char* kClientScript = R"PY(
import sys, time
try:
    import uno
    from com.sun.star.beans import PropertyValue
    from com.sun.star.connection import NoConnectException
    from com.sun.star.io import IOException
    from com.sun.star.lang import IllegalArgumentException
except Exception:
    sys.exit(3)

def say(text):
    sys.stdout.write(text + "\n")
    sys.stdout.flush()

def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p

say("uno")
local = uno.getComponentContext()
resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
url = "uno:pipe,name=" + sys.argv[1] + ";urp;StarOffice.ComponentContext"
while True:
    try:
        context = resolver.resolve(url)
        break
    except NoConnectException:
        time.sleep(0.02)
desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
say("ready")
for line in sys.stdin:
    source, target, filter_name = line.rstrip("\n").split("\t")
    args = [prop("Hidden", True), prop("ReadOnly", True)]
    if filter_name:
        args.append(prop("FilterName", filter_name))
    try:
        doc = desktop.loadComponentFromURL(source, "_blank", 0, tuple(args))
    except (IOException, IllegalArgumentException):
        doc = None
    if doc is None:
        say("failed")
        continue
    try:
        doc.storeToURL(target, (prop("FilterName", "MS Word 2007 XML"),))
        result = "converted"
    except IOException:
        result = "failed"
    finally:
        doc.close(True)
    say(result)
)PY";

// How long before the guardian's idle limit a session is no longer reused,
// so that it is never handed a request just as the guardian ends it.
std::chrono::milliseconds IdleMargin(std::chrono::milliseconds idle)
{
    return std::min<std::chrono::milliseconds>(std::chrono::seconds(2), idle / 2);
}

std::string PipeName()
{
    std::random_device rd;
    return "zantoro-" + std::to_string(::getpid()) + "-" + std::to_string(rd()) + std::to_string(rd());
}

} // namespace

struct OfficeListener::Session {
    Session(std::string programPath, std::string pythonPath, std::chrono::milliseconds idle)
        : program(std::move(programPath)), python(std::move(pythonPath)), owner(::getpid()),
          folder(MakePrivateFolder("zantoro-office-")), group(idle), pipeName(PipeName())
    {
        if (folder.empty() || !group.Valid())
            return;
        std::error_code ec;
        std::filesystem::create_directory(folder / "tmp", ec);
        profile = std::make_unique<ProfileLease>(folder / "profile");
        int pair[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            return;
        channel = pair[0];
        client = group.Spawn(python, {python, "-c", kClientScript, pipeName}, {}, pair[1], pair[1]);
        ::close(pair[1]);
        if (client < 0)
            return;
        // LibreOffice's own temporary files go into the session's folder.
        office = group.Spawn(program,
                             {program, "-env:UserInstallation=" + FileUrl(profile->folder() / "user"), "--headless",
                              "--invisible", "--norestore", "--nologo", "--nodefault",
                              "--accept=pipe,name=" + pipeName + ";urp;StarOffice.ComponentContext"},
                             {"TMPDIR=" + (folder / "tmp").string()});
    }
    ~Session()
    {
        if (owner != ::getpid())
            return; // a forked copy of the program: the session is the parent's
        group.Kill();
        if (channel >= 0)
            ::close(channel);
        std::error_code ec;
        // The pipe's socket, which a killed LibreOffice leaves behind.
        for (const char* dir : {"/tmp", "/var/tmp"})
            std::filesystem::remove(
                std::filesystem::path(dir) / ("OSL_PIPE_" + std::to_string(::getuid()) + "_" + pipeName), ec);
        // A session always ends by a kill, which may leave LibreOffice's
        // lock and half-written files in the profile.
        if (profile)
            profile->Discard();
        profile.reset();
        if (!folder.empty())
            std::filesystem::remove_all(folder, ec);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool Started() const { return office > 0; }

    // Whether the next conversion may use this session: not one a forked
    // copy of the program inherited (its processes and socket serve the
    // parent, and its destructor leaves them alone), nor one its guardian
    // has ended at the idle limit or is about to.
    bool Reusable(const std::string& programPath, const std::string& pythonPath, std::chrono::milliseconds idle) const
    {
        return owner == ::getpid() && program == programPath && python == pythonPath && group.GuardianAlive() &&
               Clock::now() - lastUse < idle - IdleMargin(idle);
    }

    enum class Wait { Line, Ended, TimedOut, Stopped };

    // The next line from the client, while the calling thread's wait hook
    // runs about every 20 ms.
    Wait ReadLine(std::string& line, Clock::time_point deadline)
    {
        for (;;) {
            const auto newline = buffer.find('\n');
            if (newline != std::string::npos) {
                line = buffer.substr(0, newline);
                buffer.erase(0, newline + 1);
                return Wait::Line;
            }
            pollfd fd{channel, POLLIN, 0};
            const int r = ::poll(&fd, 1, 20);
            if (r > 0) {
                char chunk[4096];
                const ssize_t n = ::read(channel, chunk, sizeof chunk);
                if (n > 0) {
                    buffer.append(chunk, static_cast<std::size_t>(n));
                    continue;
                }
                if (n == 0 || errno != EINTR)
                    return Wait::Ended;
            } else {
                // Nothing to read: a failed wait, or a LibreOffice or client
                // that ended without closing the socket (a child holds it).
                const bool failed = r < 0 && errno != EINTR;
                if (failed || (r == 0 && (group.Ended(office) || group.Ended(client))))
                    return Wait::Ended;
            }
            if (CallWaitHook())
                return Wait::Stopped;
            if (Clock::now() >= deadline)
                return Wait::TimedOut;
        }
    }

    bool Send(const std::string& text) const
    {
        std::size_t sent = 0;
        while (sent < text.size()) {
            const ssize_t n = ::send(channel, text.data() + sent, text.size() - sent, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                return false;
            sent += static_cast<std::size_t>(n);
        }
        return true;
    }

    // Whether the client ended because Python has no UNO bridge. Its end
    // of the socket closes a moment before it can be reaped; a client that
    // still says it has the bridge (LibreOffice ended first) has it.
    bool ClientLacksBridge()
    {
        for (int i = 0; i < 200 && !bridgeSeen && !group.Ended(client); ++i) {
            pollfd fd{channel, POLLIN, 0};
            char chunk[4096];
            const ssize_t n = ::poll(&fd, 1, 5) > 0 ? ::read(channel, chunk, sizeof chunk) : 0;
            if (n > 0)
                buffer.append(chunk, static_cast<std::size_t>(n));
            else
                std::this_thread::sleep_for(std::chrono::milliseconds(5)); // at the end of the socket
            bridgeSeen = buffer.rfind("uno\n", 0) == 0;
        }
        if (bridgeSeen)
            return false;
        return group.Ended(client) && group.Reap(client) == 3;
    }

    std::string program;
    std::string python;
    pid_t owner;
    std::filesystem::path folder;
    std::unique_ptr<ProfileLease> profile;
    ProcessGroup group;
    std::string pipeName;
    int channel = -1;
    pid_t client = -1;
    pid_t office = -1;
    std::string buffer;
    bool bridgeSeen = false;
    bool ready = false;
    Clock::time_point lastUse = Clock::now();
};

OfficeListener& OfficeListener::Instance()
{
    // The shared profile's owner is made first, so it is destroyed after
    // the listener that uses it.
    KeepSharedProfileAlive();
    static OfficeListener listener;
    return listener;
}

OfficeListener::OfficeListener() : idleLimit_(kIdleLimit) {}

OfficeListener::~OfficeListener() = default;

void OfficeListener::SetIdleLimit(std::chrono::milliseconds limit)
{
    std::lock_guard lock(mutex_);
    idleLimit_ = limit;
    session_.reset();
}

pid_t OfficeListener::RunningGroup()
{
    std::lock_guard lock(mutex_);
    if (!session_ || !session_->Started() || !session_->group.GuardianAlive())
        return 0;
    return session_->group.Id();
}

void OfficeListener::Close()
{
    std::unique_ptr<Session> closing;
    {
        std::lock_guard lock(mutex_);
        closing = std::move(session_);
    }
}

OfficeListener::Attempt OfficeListener::Run(std::unique_ptr<Session>& session, const std::string& program,
                                            const std::string& python, const std::string& request,
                                            std::chrono::milliseconds timeout)
{
    const auto deadline = Clock::now() + timeout;
    if (!session) {
        session = std::make_unique<Session>(program, python, idleLimit_);
        if (!session->Started())
            return session->client < 0 && session->group.Valid() ? Attempt::NoBridge : Attempt::Crashed;
    }
    session->group.MarkBusy(true);
    std::string line;
    while (!session->ready) {
        switch (session->ReadLine(line, deadline)) {
        case Session::Wait::Line:
            session->bridgeSeen = session->bridgeSeen || line == "uno";
            session->ready = line == "ready";
            break;
        case Session::Wait::Ended:
            return session->ClientLacksBridge() ? Attempt::NoBridge : Attempt::Crashed;
        case Session::Wait::TimedOut:
            return Attempt::TimedOut;
        case Session::Wait::Stopped:
            return Attempt::Stopped;
        }
    }
    if (!session->Send(request))
        return Attempt::Crashed;
    switch (session->ReadLine(line, deadline)) {
    case Session::Wait::Line:
        break;
    case Session::Wait::Ended:
        return Attempt::Crashed;
    case Session::Wait::TimedOut:
        return Attempt::TimedOut;
    case Session::Wait::Stopped:
        return Attempt::Stopped;
    }
    session->group.MarkBusy(false);
    session->lastUse = Clock::now();
    if (line == "converted")
        return Attempt::Converted;
    if (line == "failed")
        return Attempt::NotConverted;
    return Attempt::Crashed;
}

ListenerOutcome OfficeListener::Convert(const std::string& program, const std::string& python,
                                        const std::filesystem::path& source, const std::filesystem::path& target,
                                        const std::string& filter, std::chrono::milliseconds timeout)
{
    std::unique_ptr<Session> session;
    std::chrono::milliseconds idle{};
    {
        std::lock_guard lock(mutex_);
        if (busy_ || withoutBridge_.count(python) != 0)
            return ListenerOutcome::Unavailable;
        busy_ = true;
        session = std::move(session_);
        idle = idleLimit_;
    }
    struct Return {
        OfficeListener& self;
        std::unique_ptr<Session>& session;
        ~Return()
        {
            std::lock_guard lock(self.mutex_);
            self.busy_ = false;
            if (!self.session_)
                self.session_ = std::move(session);
        }
    } giveBack{*this, session};

    if (session && !session->Reusable(program, python, idle))
        session.reset();
    const std::string request = FileUrl(source) + "\t" + FileUrl(target) + "\t" + filter + "\n";
    for (int attempt = 0;; ++attempt) {
        Attempt result = Attempt::Crashed;
        try {
            result = Run(session, program, python, request, timeout);
        } catch (...) {
            session.reset();
            throw;
        }
        if (result == Attempt::Converted)
            return ListenerOutcome::Converted;
        if (result == Attempt::NotConverted)
            return ListenerOutcome::NotConverted;
        session.reset();
        if (result == Attempt::NoBridge) {
            std::lock_guard lock(mutex_);
            withoutBridge_.insert(python);
            return ListenerOutcome::Unavailable;
        }
        if (result == Attempt::Stopped)
            return ListenerOutcome::Stopped;
        if (attempt == 1)
            return result == Attempt::TimedOut ? ListenerOutcome::TimedOut : ListenerOutcome::Crashed;
    }
}

} // namespace zantoro::wordproc
