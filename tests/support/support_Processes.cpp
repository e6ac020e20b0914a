/*
 * Finds what a program under test has left running or lying about, by reading /proc and the
 * temporary folder. A process or folder is tied to the program by the process id in its name, so
 * ConversionProcessesOf searches command lines for that id and then asks ProcessEnded to drop the
 * dead ones.
 */
#include "support/support_Processes.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

namespace zantoro::test {

std::vector<std::string> FileLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> out;
    for (std::string line; std::getline(in, line);)
        out.push_back(line);
    return out;
}

bool ProcessEnded(const std::string& pid)
{
    std::ifstream stat("/proc/" + pid + "/stat");
    if (!stat)
        return true;
    const std::string text{std::istreambuf_iterator<char>(stat), {}};
    // The state follows the command name, which is in parentheses.
    const auto close = text.rfind(')');
    // For "812 (a) b) Z 1" the last ")" is the one that closes the name, and the state stands two
    // characters after it; an empty read counts as not ended.
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

int ConversionScratchFolders()
{
    const std::string prefix = "zantoro-wordproc-" + std::to_string(::getpid()) + "-";
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        n += e.path().filename().string().rfind(prefix, 0) == 0;
    return n;
}

std::vector<std::string> ConversionProcessesOf(int programPid)
{
    // Profiles, scratch folders and pipes are all named "zantoro-...-<pid>-...".
    const std::string mark = "-" + std::to_string(programPid) + "-";
    std::vector<std::string> out;
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc", ec); !ec && it != std::filesystem::directory_iterator();
         it.increment(ec)) {
        const std::string pid = it->path().filename().string();
        if (pid.empty() || pid[0] < '0' || pid[0] > '9')
            continue;
        std::string cmd;
        try {
            std::ifstream in(it->path() / "cmdline", std::ios::binary);
            cmd.assign(std::istreambuf_iterator<char>(in), {});
        } catch (const std::ios_base::failure&) {
            continue; // ended while being read
        }
        std::replace(cmd.begin(), cmd.end(), '\0', ' ');
        // The mark has a dash on both sides so that process 12 does not match "-123-"; the ended
        // check comes last because it opens another file.
        if (cmd.find("zantoro-") != std::string::npos && cmd.find(mark) != std::string::npos && !ProcessEnded(pid))
            out.push_back(pid + ": " + cmd);
    }
    return out;
}

} // namespace zantoro::test
