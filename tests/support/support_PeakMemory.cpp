#include "support/support_PeakMemory.h"

#include <fstream>
#include <string>

namespace zantoro::test {

std::int64_t PeakResidentBytes()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmHWM:", 0) == 0)
            return std::stoll(line.substr(6)) * 1024; // the value is in kB
    }
    return -1;
}

bool ResetPeakResident()
{
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    return false;
#else
    // Writing 5 to clear_refs resets VmHWM to the current resident size.
    std::ofstream refs("/proc/self/clear_refs");
    refs << "5";
    refs.flush();
    return static_cast<bool>(refs);
#endif
}

} // namespace zantoro::test
