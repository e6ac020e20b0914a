/*
 * Works out where the program runs from and where its per-user folders lie, using environment
 * variables, /proc/self/exe and the user database. Nothing is cached, so a changed environment
 * shows in the next call. The config path is built from the home folder or an XDG variable, and no
 * folder is created here.
 */
#include "platform/os/PackageIdentity.h"

#include <climits>
#include <cstdlib>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zantoro::os {

namespace {

std::string Env(const char* name)
{
    const char* v = std::getenv(name);
    return v ? v : "";
}

std::string HomeDir()
{
    std::string home = Env("HOME");
    if (!home.empty())
        return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir)
        return pw->pw_dir;
    return "/tmp";
}

std::string StripTrailingSlashes(std::string s)
{
    // Stopping at one character keeps the root: "/" stays "/", while "/data//" becomes "/data".
    while (s.size() > 1 && s.back() == '/')
        s.pop_back();
    return s;
}

// XDG base folders: an unset, empty or relative value is ignored.
std::string XdgDir(const char* var, const char* fallback)
{
    std::string v = Env(var);
    if (v.empty() || v.front() != '/')
        return HomeDir() + fallback;
    return StripTrailingSlashes(v);
}

} // namespace

std::string ExecutablePath()
{
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    // readlink writes no terminating null, so the string is built from the returned length.
    if (n <= 0)
        return {};
    return std::string(buf, static_cast<std::size_t>(n));
}

std::string ExecutableDir()
{
    std::string path = ExecutablePath();
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return "./";
    // Keeps the slash: "/opt/app/run" gives "/opt/app/".
    return path.substr(0, slash + 1);
}

bool IsSystemInstallPath(const std::string& executablePath)
{
    // Searching from position 0 tests the prefix only, and its closing slash keeps "/usrlocal/run"
    // from matching.
    return executablePath.rfind("/usr/", 0) == 0 || executablePath.rfind("/opt/", 0) == 0;
}

bool HasPackageIdentity()
{
    if (!Env("FLATPAK_ID").empty() || !Env("SNAP").empty() || !Env("APPIMAGE").empty())
        return true;
    struct stat st {};
    if (stat("/.flatpak-info", &st) == 0)
        return true;
    return IsSystemInstallPath(ExecutablePath());
}

std::string UserDataHome()
{
    return XdgDir("XDG_DATA_HOME", "/.local/share");
}

std::string UserConfigHome()
{
    return XdgDir("XDG_CONFIG_HOME", "/.config");
}

std::string AppConfigDir()
{
    return UserConfigHome() + "/MorvaneTech/LumetraDoc";
}

} // namespace zantoro::os
