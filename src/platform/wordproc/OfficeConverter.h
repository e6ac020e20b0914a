#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace zantoro::wordproc {

// The formats LibreOffice turns into a .docx for the engine.
enum class SourceFormat {
    Doc,         // Word 97-2003 (and older binary Word)
    Rtf,         // rich text
    Html,        // a web page (also the page of a single-file web page)
    WordXml2003, // Word 2003 XML
};

// Converts a document to .docx with LibreOffice in headless mode.
// Each conversion runs in a fresh temporary folder (removed afterwards in
// every case), within a time limit. Where Python has LibreOffice's UNO
// bridge, the conversions of this program share one LibreOffice process
// (OfficeListener.h), which spares each later document LibreOffice's start;
// otherwise each conversion runs soffice once, as an argument vector without
// a shell. Either way conversions share one LibreOffice profile of their
// own (so they neither meet a running LibreOffice nor touch the user's
// profile, and only the first pays for creating it); it is removed at exit,
// and dropped after LibreOffice had to be killed. A conversion that finds
// the shared profile busy uses a private one. Success is judged by the
// output file alone (LibreOffice exits with 0 even when it could not
// convert).
class OfficeConverter {
public:
    // program: the soffice executable; empty looks it up in PATH and in the
    // usual install folders. unoPython: a Python 3 with the UNO bridge that
    // drives the shared LibreOffice; empty runs soffice once per
    // conversion; none looks for one beside soffice and in the system.
    explicit OfficeConverter(std::string program = {}, std::chrono::seconds timeout = std::chrono::seconds(180),
                             std::optional<std::string> unoPython = std::nullopt);

    // The bytes of the .docx made from content, a document in format. While
    // LibreOffice runs, the calling thread's wait hook runs (WaitHook.h); when
    // it asks to stop, LibreOffice and its children are ended at once.
    // Raises AutomationError with a Chinese message naming displayPath when
    // LibreOffice is missing, times out, is stopped or produces nothing.
    std::string ConvertToDocx(const std::string& content, SourceFormat format, const std::string& displayPath) const;

    // The soffice executable that would be used, or empty when none is found.
    std::string ResolveProgram() const;
    // The Python that would drive the shared LibreOffice for program, or
    // empty for one soffice run per conversion.
    std::string ResolvePython(const std::string& program) const;

private:
    std::string program_;
    std::chrono::seconds timeout_;
    std::optional<std::string> unoPython_;
};

// Outcomes of RunProcess besides an exit status.
inline constexpr int kProcessNotStarted = -1;
inline constexpr int kProcessTimedOut = -2;
inline constexpr int kProcessStopped = -3;

// Runs program with args (argv[0] is program), stdin/stdout/stderr on
// /dev/null, in its own process group (ProcessGroup.h: it never outlives
// this program), with the environment plus the given NAME=value entries.
// Returns the exit status, or kProcessNotStarted; on timeout, or when stop
// (asked about every 20 ms) answers true, kills the whole group and returns
// kProcessTimedOut or kProcessStopped. Whatever is left of the group when
// the program ends is killed with it; on return no process of the group is
// alive (waited for a second at most).
int RunProcess(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds timeout,
               const std::vector<std::string>& environment = {}, const std::function<bool()>& stop = {});

} // namespace zantoro::wordproc
