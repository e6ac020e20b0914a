#pragma once

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

namespace zantoro::wordproc {

// Converts a legacy .doc file to .docx with LibreOffice in headless mode.
// Each conversion runs in a fresh temporary folder with its own LibreOffice
// profile (so it neither meets a running LibreOffice nor touches the user's
// profile), as an argument vector without a shell, within a time limit; the
// folder is removed afterwards in every case. LibreOffice exits with 0 even
// when it could not convert, so success is judged by the output file alone.
class OfficeConverter {
public:
    // program: the soffice executable; empty looks it up in PATH and in the
    // usual install folders.
    explicit OfficeConverter(std::string program = {}, std::chrono::seconds timeout = std::chrono::seconds(180));

    // The bytes of the converted .docx. Raises AutomationError with a Chinese
    // message naming displayPath when LibreOffice is missing, times out or
    // produces nothing.
    std::string ConvertDocToDocx(const std::filesystem::path& input, const std::string& displayPath) const;

    // The soffice executable that would be used, or empty when none is found.
    std::string ResolveProgram() const;

private:
    std::string program_;
    std::chrono::seconds timeout_;
};

// Runs program with args (argv[0] is program), stdin/stdout/stderr on
// /dev/null, in its own process group, with the environment plus the given
// NAME=value entries. Returns the exit status, or -1 when it could not
// start; kills the group and returns -2 on timeout.
int RunProcess(const std::string& program, const std::vector<std::string>& args, std::chrono::milliseconds timeout,
               const std::vector<std::string>& environment = {});

} // namespace zantoro::wordproc
