/*
 * Writes one line of text to standard error.
 */
#include "platform/os/DebugOutput.h"

#include <cstdio>
#include <mutex>

namespace zantoro::os {

void DebugOutput(std::string_view text)
{
    static std::mutex lock;
    // Held over all three calls so lines from two threads cannot mix.
    std::lock_guard guard(lock);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

} // namespace zantoro::os
