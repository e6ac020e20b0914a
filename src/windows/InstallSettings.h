#pragma once

#include <string>

namespace zantoro::windows {

// Values that belong to the maker's services and come with the installation,
// never with the program's code. They are read from an INI file:
//   $ZANTORO_SERVICES_FILE when set, else "services.ini" beside the program,
//   else /etc/zantoro/services.ini (the first that exists).
//
//   [notifications]
//   endpoint=https://host/api/fetch_notifications
//   api_key=...
//   signing_secret=...
//   [about]
//   feedback_email=...
//   share_link=https://...
//   share_code=1234
//   wechat_qr_image=/path/to/picture.png
//   share_qr_image=/path/to/picture.png
//
// The program never writes, shows or logs the notification values. Relative
// picture paths are taken from the folder of the settings file.
struct TInstallSettings {
    std::string NotifyEndpoint;
    std::string NotifyApiKey;
    std::string NotifySecret;
    std::string FeedbackEmail;
    std::string ShareLink;
    std::string ShareCode;
    std::string WeChatQrImage;
    std::string ShareQrImage;
};

// The file that would be read, empty when none exists.
std::string InstallSettingsFile();
// Reads the settings afresh; every value is empty when there is no file.
TInstallSettings LoadInstallSettings();
// Reads one settings file (tests and the loader above).
TInstallSettings LoadInstallSettingsFrom(const std::string& path);

} // namespace zantoro::windows
