#pragma once

#include "store/logger.h"

#include <cstdio>
#include <cstdlib>

namespace zantoro::fuzz {

// Swallows log lines: the packer logs one per chunk, which would only slow
// the fuzzer down.
class NullLog : public ILogTarget {
public:
    void AppendLine(const std::string&) override {}
};

inline void InstallNullLog()
{
    static NullLog sink;
    SetLogMemo(&sink);
}

// A broken invariant: report it and abort, so libFuzzer keeps the input.
[[noreturn]] inline void Fail(const char* what)
{
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
}

inline void Check(bool ok, const char* what)
{
    if (!ok)
        Fail(what);
}

} // namespace zantoro::fuzz
