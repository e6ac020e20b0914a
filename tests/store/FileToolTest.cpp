/*
 * Checks where the program keeps its data and which paths count as existing files. The folder
 * depends on environment variables, so the tests set them through ScopedEnv and point the data
 * home at a temporary folder. The file tests use real files, links and folders on disk.
 */
#include "store/FileTool.h"
#include "platform/os/PackageIdentity.h"
#include "support/support_TempDir.h"

#include "support/support_ScopedEnv.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

using namespace zantoro;

namespace {

using test::ScopedEnv;

TEST(FileToolTest, UnpackagedDataFolderIsTheProgramFolder)
{
    // Takes away the variables that mark a package. If the program still counts as packaged, the
    // expected folder would differ, hence the skip.
    ScopedEnv f("FLATPAK_ID", nullptr), s("SNAP", nullptr), a("APPIMAGE", nullptr);
    if (IsPackagedApp())
        GTEST_SKIP() << "running inside a package sandbox";
    EXPECT_EQ(GetAppDataDir(), os::ExecutableDir());
    EXPECT_EQ(GetAppDataDir().back(), '/');
}

TEST(FileToolTest, PackagedDataFolderIsUnderXdgDataHome)
{
    test::TempDir dir;
    ScopedEnv snap("SNAP", "/snap/zantoro/1");
    ScopedEnv data("XDG_DATA_HOME", dir.path().c_str());
    ASSERT_TRUE(IsPackagedApp());
    const std::string expected = dir.path().string() + "/MorvaneTech/LumetraDoc/";
    EXPECT_EQ(GetAppDataDir(), expected);

    EnsureDataDirs();
    // The second call meets folders that exist already and must neither fail nor add anything; the
    // count of 2 below covers both.
    EnsureDataDirs();
    EXPECT_TRUE(std::filesystem::is_directory(expected + "config"));
    EXPECT_TRUE(std::filesystem::is_directory(expected + "log"));
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(expected), {}), 2);
}

TEST(FileToolTest, EnsureDataDirsIsSilentWhenItCannotCreate)
{
    test::TempDir dir;
    std::ofstream(dir.file("file")) << "x";
    ScopedEnv snap("SNAP", "/snap/zantoro/1");
    // The data home is a regular file, so no folder can be created under it.
    ScopedEnv data("XDG_DATA_HOME", dir.file("file").c_str());
    EXPECT_NO_THROW(EnsureDataDirs());
}

TEST(FileToolTest, FileExists)
{
    test::TempDir dir;
    const std::string file = dir.file("a.docx");
    std::ofstream(file) << "x";
    std::filesystem::create_symlink(file, dir.file("link"));
    // Links are followed to their target, so one that leads nowhere counts as missing.
    std::filesystem::create_symlink(dir.file("gone"), dir.file("dangling"));
    std::filesystem::create_directory(dir.file("folder"));
    EXPECT_TRUE(TFileTool::FileExists(file));
    EXPECT_TRUE(TFileTool::FileExists(dir.file("link")));
    EXPECT_FALSE(TFileTool::FileExists(dir.file("dangling")));
    EXPECT_FALSE(TFileTool::FileExists(dir.file("folder")));
    EXPECT_FALSE(TFileTool::FileExists(""));
    EXPECT_FALSE(TFileTool::FileExists(dir.file("missing")));
    // A path that goes through a regular file is an error to the system; it has to come out as
    // false and not as an exception.
    EXPECT_FALSE(TFileTool::FileExists(file + "/inside"));
}

} // namespace
