/*
 * Models a registry on an INI file through QSettings. A key path becomes a group prefix; OpenKey
 * only records it, and the value methods join it with the value name to form the full settings
 * key. They need an open key and throw RegistryError without one. CloseKey, which OpenKey and the
 * destructor also run, syncs changes to the file.
 */
#include "platform/os/UserRegistry.h"

#include "platform/os/PackageIdentity.h"

#include <QSettings>
#include <QString>

#include <algorithm>

namespace zantoro::os {

namespace {

// "Software\MorvaneTech\LumetraDoc" -> "Software/MorvaneTech/LumetraDoc".
std::string GroupOf(const std::string& keyPath)
{
    std::string g = keyPath;
    std::replace(g.begin(), g.end(), '\\', '/');
    while (!g.empty() && g.front() == '/')
        g.erase(g.begin());
    while (!g.empty() && g.back() == '/')
        g.pop_back();
    return g;
}

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

} // namespace

std::string UserRegistry::DefaultFilePath()
{
    return AppConfigDir() + "/registry.ini";
}

UserRegistry::UserRegistry() : UserRegistry(DefaultFilePath()) {}

UserRegistry::UserRegistry(const std::string& filePath)
    : settings_(std::make_unique<QSettings>(Q(filePath), QSettings::IniFormat))
{
}

UserRegistry::~UserRegistry()
{
    CloseKey();
}

bool UserRegistry::KeyExists(const std::string& keyPath) const
{
    const std::string group = GroupOf(keyPath);
    // An empty path, or one of separators only, means the root, which exists even in an empty
    // file.
    if (group.empty())
        return true;
    settings_->beginGroup(Q(group));
    // allKeys also lists values in nested groups, so a key exists when a value lies anywhere below
    // it.
    const bool exists = !settings_->allKeys().isEmpty();
    // The group must be ended again, because the other methods pass full keys and an open group
    // would be put before them.
    settings_->endGroup();
    return exists;
}

bool UserRegistry::OpenKey(const std::string& keyPath, bool canCreate)
{
    // Closing first means that a failed open leaves no key open, not the previous one.
    CloseKey();
    if (!canCreate && !KeyExists(keyPath))
        return false;
    // Nothing is written here: a new key exists for KeyExists only once a value is stored in it.
    group_ = GroupOf(keyPath);
    open_ = true;
    return true;
}

void UserRegistry::CloseKey()
{
    if (open_)
        settings_->sync();
    open_ = false;
    group_.clear();
}

void UserRegistry::RequireOpen() const
{
    if (!open_)
        throw RegistryError("没有打开的注册表项");
}

std::string UserRegistry::ValueKey(const std::string& name) const
{
    // QSettings treats '/' and '\' as group separators; keep names flat.
    std::string n = name;
    std::replace(n.begin(), n.end(), '/', '_');
    std::replace(n.begin(), n.end(), '\\', '_');
    // With group "Software/X" open, the name "a/b" becomes "Software/X/a_b"; at the root it is
    // just "a_b".
    return group_.empty() ? n : group_ + "/" + n;
}

bool UserRegistry::ValueExists(const std::string& name) const
{
    RequireOpen();
    return settings_->contains(Q(ValueKey(name)));
}

std::string UserRegistry::ReadString(const std::string& name) const
{
    RequireOpen();
    return settings_->value(Q(ValueKey(name))).toString().toStdString();
}

void UserRegistry::WriteString(const std::string& name, const std::string& value)
{
    RequireOpen();
    settings_->setValue(Q(ValueKey(name)), Q(value));
}

std::int32_t UserRegistry::ReadInteger(const std::string& name) const
{
    RequireOpen();
    const QVariant v = settings_->value(Q(ValueKey(name)));
    if (!v.isValid())
        throw RegistryError("注册表值不存在：" + name);
    bool ok = false;
    // A value reloaded from the INI file is text, one just written is still an int; going through
    // a string parses both alike.
    const int i = v.toString().toInt(&ok);
    if (!ok)
        throw RegistryError("注册表值不是整数：" + name);
    return i;
}

void UserRegistry::WriteInteger(const std::string& name, std::int32_t value)
{
    RequireOpen();
    settings_->setValue(Q(ValueKey(name)), static_cast<int>(value));
}

bool UserRegistry::DeleteValue(const std::string& name)
{
    RequireOpen();
    const QString key = Q(ValueKey(name));
    if (!settings_->contains(key))
        return false;
    settings_->remove(key);
    return true;
}

} // namespace zantoro::os
