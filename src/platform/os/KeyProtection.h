#pragma once

#include "platform/core/Exception.h"

#include <optional>
#include <string>

namespace zantoro::os {

// The per-user secret key is missing, unreadable or cannot be made.
class KeyProtectionError : public Exception {
public:
    using Exception::Exception;
    std::string ClassName() const override { return "EKeyProtectionError"; }
};

// Protection of secrets at rest for the current user: AES-256-GCM with a
// random 32-byte key kept in a file only the owner can read (0600), by
// default AppConfigDir() + "/key", made on first use. Protected values are
// "zkp1:" + base64(nonce | ciphertext | tag). No function here logs anything.

// Marker that starts every protected value.
inline constexpr const char* kProtectedPrefix = "zkp1:";

bool IsProtectedValue(const std::string& stored);

// The protected form of clear. An empty text stays empty (there is nothing
// to hide). Throws KeyProtectionError when the key file cannot be used.
std::string ProtectSecret(const std::string& clear);

// The clear text of a stored value. A value without the marker is clear text
// stored earlier and comes back unchanged. A protected value that does not
// decrypt with this user's key (copied from another user, damaged) gives
// std::nullopt.
std::optional<std::string> UnprotectSecret(const std::string& stored);

// Points the key file elsewhere (tests); an empty path restores the default.
void SetKeyFilePath(const std::string& path);
std::string KeyFilePath();

} // namespace zantoro::os
