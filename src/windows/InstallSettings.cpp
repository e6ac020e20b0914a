/*
 * Looks for the INI file in up to three places and reads it into a TInstallSettings. A missing
 * file, a missing key and a blank value all end as empty text, so callers test the values and not
 * the file.
 */
#include "windows/InstallSettings.h"

#include "platform/os/PackageIdentity.h"

#include <QFileInfo>
#include <QSettings>

#include <cstdlib>
#include <filesystem>

namespace zantoro::windows {

namespace {

std::string Read(QSettings& s, const char* key)
{
    return s.value(QString::fromLatin1(key)).toString().trimmed().toStdString();
}

std::string Resolve(const std::string& base, const std::string& picture)
{
    if (picture.empty())
        return {};
    const std::filesystem::path p(picture);
    if (p.is_absolute())
        return picture;
    // With base "/etc/zantoro/services.ini" and picture "img/qr.png" this gives
    // "/etc/zantoro/img/qr.png".
    return (std::filesystem::path(base).parent_path() / p).string();
}

} // namespace

std::string InstallSettingsFile()
{
    std::error_code ec;
    // A non-empty variable settles the search: when it names no regular file the result is empty,
    // and the other two places are not tried.
    if (const char* env = std::getenv("ZANTORO_SERVICES_FILE"); env && *env)
        return std::filesystem::is_regular_file(env, ec) ? std::string(env) : std::string();
    std::string beside = os::ExecutableDir() + "services.ini";
    // With an unknown program folder, beside would be the bare name "services.ini" and be looked
    // up in the working directory, hence the first test.
    if (!os::ExecutableDir().empty() && std::filesystem::is_regular_file(beside, ec))
        return beside;
    std::string system = "/etc/zantoro/services.ini";
    if (std::filesystem::is_regular_file(system, ec))
        return system;
    return {};
}

TInstallSettings LoadInstallSettingsFrom(const std::string& path)
{
    TInstallSettings out;
    if (path.empty() || !QFileInfo::exists(QString::fromStdString(path)))
        return out;
    QSettings s(QString::fromStdString(path), QSettings::IniFormat);
    out.NotifyEndpoint = Read(s, "notifications/endpoint");
    out.NotifyApiKey = Read(s, "notifications/api_key");
    out.NotifySecret = Read(s, "notifications/signing_secret");
    out.FeedbackEmail = Read(s, "about/feedback_email");
    out.ShareLink = Read(s, "about/share_link");
    out.ShareCode = Read(s, "about/share_code");
    out.WeChatQrImage = Resolve(path, Read(s, "about/wechat_qr_image"));
    out.ShareQrImage = Resolve(path, Read(s, "about/share_qr_image"));
    return out;
}

TInstallSettings LoadInstallSettings()
{
    return LoadInstallSettingsFrom(InstallSettingsFile());
}

} // namespace zantoro::windows
