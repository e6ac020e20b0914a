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

} // namespace zantoro::test
