#pragma once

#include <string>
#include <vector>

namespace zantoro::test {

// Runs argv (argv[0] is the program; "/proc/self/exe" runs this program
// again) with this process's standard streams and environment and waits for
// it. Returns its exit status, or -1 when it could not start or was killed.
// Benchmarks measure each case in a fresh process so that peak memory
// belongs to that case alone.
int RunChild(const std::vector<std::string>& argv);

} // namespace zantoro::test
