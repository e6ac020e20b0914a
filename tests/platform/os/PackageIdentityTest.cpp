/*
 * Checks how the program tells a packaged or system-wide install from a plain one, and how it
 * finds its own folder and the user's XDG folders. The answers depend on the executable's path and
 * on environment variables, so the tests set variables through ScopedEnv objects and ask while
 * those are in scope.
 */
#include "platform/os/PackageIdentity.h"

#include "support/support_ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace zantoro::os {
namespace {

using test::ScopedEnv;

TEST(PackageIdentityTest, SystemInstallPaths)
{
    // "/usrlocal" and "/optx" begin with the right letters but are other folders, so a match has
    // to end at a slash.
    struct Case {
        const char* path;
        bool system;
    } cases[] = {{"/usr/bin/zantoro", true},   {"/opt/zantoro/bin/zantoro", true}, {"/home/u/zantoro/zantoro", false},
                 {"/usrlocal/zantoro", false}, {"/optx/zantoro", false},           {"", false}};
    for (const auto& c : cases)
        EXPECT_EQ(IsSystemInstallPath(c.path), c.system) << c.path;
}

TEST(PackageIdentityTest, SandboxVariablesGivePackageIdentity)
{
    // The variables are unset first, so that a run started from inside a package does not decide
    // the result.
    ScopedEnv f("FLATPAK_ID", nullptr), s("SNAP", nullptr), a("APPIMAGE", nullptr);
    // The test program runs from the build tree, not from /usr or /opt.
    ASSERT_FALSE(IsSystemInstallPath(ExecutablePath()));
    const bool base = HasPackageIdentity(); // true only inside a Flatpak sandbox
    for (const char* var : {"FLATPAK_ID", "SNAP", "APPIMAGE"}) {
        ScopedEnv set(var, "/something");
        EXPECT_TRUE(HasPackageIdentity()) << var;
    }
    // The loop's settings have ended with their scope, so the first answer must come back.
    EXPECT_EQ(HasPackageIdentity(), base);
}

TEST(PackageIdentityTest, ExecutableDirEndsWithOneSlash)
{
    const std::string dir = ExecutableDir();
    // Has to stop the test here, since back() on an empty string is undefined.
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(dir.back(), '/');
    EXPECT_NE(dir.substr(0, dir.size() - 1).back(), '/');
    EXPECT_EQ(ExecutablePath().rfind(dir, 0), 0u);
}

TEST(PackageIdentityTest, XdgFoldersHonourAbsoluteValuesOnly)
{
    ScopedEnv home("HOME", "/home/tester");
    {
        // The trailing slash is dropped from the result, so callers can append "/name".
        ScopedEnv d("XDG_DATA_HOME", "/data/xdg/");
        ScopedEnv c("XDG_CONFIG_HOME", "/cfg");
        EXPECT_EQ(UserDataHome(), "/data/xdg");
        EXPECT_EQ(UserConfigHome(), "/cfg");
        EXPECT_EQ(AppConfigDir(), "/cfg/MorvaneTech/LumetraDoc");
    }
    // The cast gives the list one element type; nullptr stands for an unset variable.
    for (const char* v : {static_cast<const char*>(nullptr), "", "relative/dir"}) {
        ScopedEnv d("XDG_DATA_HOME", v);
        ScopedEnv c("XDG_CONFIG_HOME", v);
        EXPECT_EQ(UserDataHome(), "/home/tester/.local/share");
        EXPECT_EQ(UserConfigHome(), "/home/tester/.config");
    }
}

} // namespace
} // namespace zantoro::os
