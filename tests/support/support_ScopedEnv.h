#pragma once

#include <optional>
#include <string>

namespace zantoro::test {

// Sets (or, with nullptr, clears) an environment variable for the lifetime
// of the scope and restores what it was before.
class ScopedEnv {
public:
    ScopedEnv(const char* name, const char* value);
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

private:
    std::string name_;
    std::optional<std::string> old_;
};

} // namespace zantoro::test
