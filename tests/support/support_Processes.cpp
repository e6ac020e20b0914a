/*
 * Linux helpers that let a test see what processes leave behind, by reading text files, /proc and
 * the temporary folder; they share no state.
 */
#include "support/support_Processes.h"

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
    // In "12 (sh) Z 1" the parenthesis is at index 6 and the state at 8. Searching from the end
    // copes with a name that contains a parenthesis itself.
    return close != std::string::npos && close + 2 < text.size() && text[close + 2] == 'Z';
}

int ConversionScratchFolders()
{
    // The closing hyphen keeps process 12 from counting folders of process 123.
    const std::string prefix = "zantoro-wordproc-" + std::to_string(::getpid()) + "-";
    int n = 0;
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::temp_directory_path()))
        n += e.path().filename().string().rfind(prefix, 0) == 0;
    return n;
}

} // namespace zantoro::test
