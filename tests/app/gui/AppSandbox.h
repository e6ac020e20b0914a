#pragma once

#include "support/support_TempDir.h"

#include <cstdlib>
#include <string>

namespace zantoro::test {

// Points the program's data and config folders at a fresh temporary folder
// for the lifetime of the object (the program then counts as packaged and
// keeps its databases under $XDG_DATA_HOME).
class AppSandbox {
public:
    AppSandbox()
    {
        Save("APPIMAGE");
        Save("XDG_DATA_HOME");
        Save("XDG_CONFIG_HOME");
        setenv("APPIMAGE", "/nonexistent/zantoro.AppImage", 1);
        setenv("XDG_DATA_HOME", dir_.file("data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", dir_.file("config").c_str(), 1);
    }
    ~AppSandbox()
    {
        for (int i = 0; i < count_; ++i) {
            if (had_[i])
                setenv(names_[i], values_[i].c_str(), 1);
            else
                unsetenv(names_[i]);
        }
    }
    AppSandbox(const AppSandbox&) = delete;
    AppSandbox& operator=(const AppSandbox&) = delete;

    const TempDir& Dir() const { return dir_; }
    std::string DataDir() const { return dir_.file("data") + "/MorvaneTech/LumetraDoc/"; }

private:
    void Save(const char* name)
    {
        names_[count_] = name;
        const char* v = std::getenv(name);
        had_[count_] = v != nullptr;
        values_[count_] = v ? v : "";
        ++count_;
    }

    TempDir dir_;
    const char* names_[3] = {};
    bool had_[3] = {};
    std::string values_[3];
    int count_ = 0;
};

} // namespace zantoro::test
