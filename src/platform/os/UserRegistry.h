#pragma once

#include "platform/core/Exception.h"

#include <cstdint>
#include <memory>
#include <string>

class QSettings;

namespace zantoro::os {

// A value is missing or has the wrong type.
class RegistryError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "ERegistryException"; }
};

// The current user's registry, kept in a settings file in the user's config
// folder (AppConfigDir() + "/registry.ini"). Key paths use '\' as on the
// original registry ("Software\\MorvaneTech\\LumetraDoc"); value names are
// kept as given. Changes are written to the file when the key is closed or
// the object destroyed.
class UserRegistry {
public:
    UserRegistry();
    // A registry kept in the given file (tests).
    explicit UserRegistry(const std::string& filePath);
    ~UserRegistry();
    UserRegistry(const UserRegistry&) = delete;
    UserRegistry& operator=(const UserRegistry&) = delete;

    static std::string DefaultFilePath();

    // Opens a key; with canCreate false only an existing key (one holding a
    // value) opens. Returns whether a key is open.
    bool OpenKey(const std::string& keyPath, bool canCreate);
    bool OpenKeyReadOnly(const std::string& keyPath) { return OpenKey(keyPath, false); }
    void CloseKey();
    bool KeyExists(const std::string& keyPath) const;

    // Values of the open key. Reading a missing string gives empty text;
    // reading a missing or non-integer integer throws RegistryError, as does
    // any access without an open key.
    bool ValueExists(const std::string& name) const;
    std::string ReadString(const std::string& name) const;
    void WriteString(const std::string& name, const std::string& value);
    std::int32_t ReadInteger(const std::string& name) const;
    void WriteInteger(const std::string& name, std::int32_t value);
    bool DeleteValue(const std::string& name);

private:
    std::string ValueKey(const std::string& name) const;
    void RequireOpen() const;

    std::unique_ptr<QSettings> settings_;
    std::string group_;
    bool open_ = false;
};

} // namespace zantoro::os
