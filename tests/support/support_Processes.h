#pragma once

#include <string>
#include <vector>

namespace zantoro::test {

// The lines of a text file (none when it cannot be read).
std::vector<std::string> FileLines(const std::string& path);

// Whether the process with that id has ended: gone, or a zombie that only
// waits for its new parent to reap it.
bool ProcessEnded(const std::string& pid);

// How many of this process's conversion scratch folders exist in the
// temporary folder.
int ConversionScratchFolders();

// The command lines of the processes still alive (zombies excluded) that
// name a conversion folder or pipe of the program with that process id.
std::vector<std::string> ConversionProcessesOf(int programPid);

} // namespace zantoro::test
