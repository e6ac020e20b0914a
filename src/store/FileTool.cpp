/*
 * Chooses the data folder by whether the process has a package identity, and reports filesystem
 * failures through error codes instead of exceptions.
 */
#include "store/FileTool.h"

#include "platform/os/PackageIdentity.h"

#include <filesystem>
#include <system_error>

namespace zantoro {

bool IsPackagedApp()
{
    return os::HasPackageIdentity();
}

std::string GetAppDataDir()
{
    std::string dir = IsPackagedApp() ? os::UserDataHome() + "/MorvaneTech/LumetraDoc" : os::ExecutableDir();
    // The empty test comes first because back() on an empty string is undefined; an empty folder
    // name thus becomes "/".
    if (dir.empty() || dir.back() != '/')
        dir += '/';
    return dir;
}

void EnsureDataDirs()
{
    std::error_code ec;
    std::filesystem::create_directories(GetAppDataDir(), ec);
    std::filesystem::create_directories(GetAppDataDir() + "config", ec);
    std::filesystem::create_directories(GetAppDataDir() + "log", ec);
}

bool TFileTool::FileExists(const std::string& fileName)
{
    if (fileName.empty())
        return false;
    std::error_code ec;
    return std::filesystem::is_regular_file(fileName, ec);
}

} // namespace zantoro
