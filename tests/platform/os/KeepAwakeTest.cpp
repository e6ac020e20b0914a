/*
 * Checks that constructing KeepAwake with an unavailable service name raises nothing and leaves it
 * inactive.
 */
#include "platform/os/KeepAwake.h"

#include <gtest/gtest.h>

namespace zantoro::os {
namespace {

const char* const kNoService = "org.zantoro.test.NoSuchService";

TEST(KeepAwakeTest, WithoutTheServiceDoesNothing)
{
    KeepAwake awake("校对运行中", kNoService);
    EXPECT_FALSE(awake.Active());
}

} // namespace
} // namespace zantoro::os
