#pragma once

#include <cstdint>

namespace zantoro::test {

// The process's peak resident memory (VmHWM), and a way to start measuring
// it afresh from the current resident size. -1 when /proc cannot be read.
std::int64_t PeakResidentBytes();
// False when the kernel does not allow the reset; then the peak keeps any
// earlier high-water mark and a growth measured from it reads too small.
bool ResetPeakResident();

} // namespace zantoro::test
