/*
 * Keeps a variable's old value as an optional, so that one set to nothing comes back set and an
 * absent one is removed.
 */
#include "support/support_ScopedEnv.h"

#include <cstdlib>

namespace zantoro::test {

ScopedEnv::ScopedEnv(const char* name, const char* value) : name_(name)
{
    if (const char* old = std::getenv(name))
        old_ = old;
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
}

ScopedEnv::~ScopedEnv()
{
    if (old_)
        setenv(name_.c_str(), old_->c_str(), 1);
    else
        unsetenv(name_.c_str());
}

} // namespace zantoro::test
