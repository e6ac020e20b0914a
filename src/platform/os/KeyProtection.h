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
// default AppConfigDir() + "/key", made on first use (atomically: written
// beside, then linked into place). Protected values are
// "zkp1:" + base64(nonce | ciphertext | tag). No function here logs anything.

// Marker that starts every protected value.
inline constexpr const char* kProtectedPrefix = "zkp1:";

bool IsProtectedValue(const std::string& stored);

// The protected form of clear. An empty text stays empty (there is nothing
// to hide). Makes the key file when there is none, and then sets
// *createdKeyFile, so the caller can tell the user that keys protected
// earlier will not read with the new one. Throws KeyProtectionError when the
// key file exists but cannot be used (it is never replaced) or cannot be made.
std::string ProtectSecret(const std::string& clear, bool* createdKeyFile = nullptr);

// The state of this user's key file; reading it never creates one.
enum class KeyFileState { Usable, Missing, Damaged };
KeyFileState CheckKeyFile();

// The clear text of a stored value. A value without the marker is clear text
// stored earlier and comes back unchanged. A protected value that does not
// decrypt with this user's key (copied from another user, damaged) gives
// std::nullopt.
std::optional<std::string> UnprotectSecret(const std::string& stored);

// Points the key file elsewhere (tests); an empty path restores the default.
void SetKeyFilePath(const std::string& path);
std::string KeyFilePath();

} // namespace zantoro::os
