#pragma once

#include <cstdint>

namespace zantoro::test {

// The process's peak resident memory (VmHWM), and a way to start measuring
// it afresh from the current resident size. -1 when /proc cannot be read.
std::int64_t PeakResidentBytes();
// False when the peak is no measure of the program's own memory: the kernel
// does not allow the reset (the peak would keep an earlier high-water mark),
// or a sanitizer's shadow memory and quarantine inflate it.
bool ResetPeakResident();

} // namespace zantoro::test
