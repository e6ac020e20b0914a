#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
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
// every case) as an argument vector without a shell, within a time limit.
// Conversions of one program run share one LibreOffice profile of their own
// (so they neither meet a running LibreOffice nor touch the user's profile,
// and only the first pays for creating it); it is removed at exit, and
// dropped after a conversion that had to be killed. A conversion that finds
// the shared profile busy uses a private one. LibreOffice exits with 0 even
// when it could not convert, so success is judged by the output file alone.
class OfficeConverter {
public:
    // program: the soffice executable; empty looks it up in PATH and in the
    // usual install folders.
    explicit OfficeConverter(std::string program = {}, std::chrono::seconds timeout = std::chrono::seconds(180));

    // The bytes of the .docx made from content, a document in format. While
    // LibreOffice runs, the calling thread's wait hook runs (WaitHook.h); when
    // it asks to stop, LibreOffice and its children are ended at once.
    // Raises AutomationError with a Chinese message naming displayPath when
    // LibreOffice is missing, times out, is stopped or produces nothing.
    std::string ConvertToDocx(const std::string& content, SourceFormat format, const std::string& displayPath) const;

    // The soffice executable that would be used, or empty when none is found.
    std::string ResolveProgram() const;

private:
    std::string program_;
    std::chrono::seconds timeout_;
};

// Outcomes of RunProcess besides an exit status.
inline constexpr int kProcessNotStarted = -1;
inline constexpr int kProcessTimedOut = -2;
inline constexpr int kProcessStopped = -3;

// Runs program with args (argv[0] is program), stdin/stdout/stderr on
// /dev/null, in its own process group, with the environment plus the given
// NAME=value entries. Returns the exit status, or kProcessNotStarted; on
// timeout, or when stop (asked about every 20 ms) answers true, kills the
// whole group and returns kProcessTimedOut or kProcessStopped. Whatever is
// left of the group when the program ends is killed with it; on return no
// process of the group is alive (waited for a second at most).
int RunProcess(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds timeout,
               const std::vector<std::string>& environment = {}, const std::function<bool()>& stop = {});

} // namespace zantoro::wordproc
