#include "platform/os/KeyProtection.h"

#include "platform/os/PackageIdentity.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace zantoro::os {

namespace {

constexpr std::size_t kKeySize = 32;
constexpr std::size_t kNonceSize = 12;
constexpr std::size_t kTagSize = 16;

std::mutex g_lock;
std::string g_keyFileOverride;

// Wipes the key copy when it goes out of scope.
struct KeyBytes {
    unsigned char bytes[kKeySize];
    ~KeyBytes() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

bool ReadAll(int fd, unsigned char* out, std::size_t size)
{
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, out + got, size - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
    }
    // The file must hold exactly one key.
    unsigned char extra;
    return ::read(fd, &extra, 1) == 0;
}

bool WriteAll(int fd, const unsigned char* data, std::size_t size)
{
    std::size_t put = 0;
    while (put < size) {
        const ssize_t n = ::write(fd, data + put, size - put);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        put += static_cast<std::size_t>(n);
    }
    return true;
}

enum class KeyLoad { Read, Created, Missing, Damaged, CannotCreate };

KeyLoad ReadKey(const std::string& path, KeyBytes& key)
{
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT ? KeyLoad::Missing : KeyLoad::Damaged;
    // A key that others may read is still this user's key; narrow its
    // permissions rather than refuse it.
    struct stat st {};
    if (fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
        fchmod(fd, 0600);
    const bool ok = ReadAll(fd, key.bytes, kKeySize);
    ::close(fd);
    return ok ? KeyLoad::Read : KeyLoad::Damaged;
}

// Makes a new random key file. The key is written to a temporary file beside
// the final name, flushed, and only then linked into place, so a crash or a
// full disk never leaves a short key file behind: a short file would look
// like a damaged key and make every key protected with it unreadable. The
// link also refuses to replace a key file another process made meanwhile.
KeyLoad CreateKey(const std::string& path, KeyBytes& key)
{
    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty())
        std::filesystem::create_directories(parent, ec);
    if (RAND_bytes(key.bytes, kKeySize) != 1)
        return KeyLoad::CannotCreate;
    std::string temp = path + ".new-XXXXXX";
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC); // mode 0600
    if (fd < 0)
        return KeyLoad::CannotCreate;
    const bool written = WriteAll(fd, key.bytes, kKeySize) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        ::unlink(temp.c_str());
        return KeyLoad::CannotCreate;
    }
    if (::link(temp.c_str(), path.c_str()) == 0) {
        ::unlink(temp.c_str());
    } else if (errno == EPERM || errno == EOPNOTSUPP) {
        // A file system without hard links: rename in place, which is still
        // atomic but could replace a key made in the same instant.
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            ::unlink(temp.c_str());
            return KeyLoad::CannotCreate;
        }
    } else {
        const int linkError = errno;
        ::unlink(temp.c_str());
        // Another process made the key meanwhile: use that one.
        return linkError == EEXIST ? ReadKey(path, key) : KeyLoad::CannotCreate;
    }
    if (!parent.empty()) {
        const int dirFd = ::open(parent.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            ::fsync(dirFd);
            ::close(dirFd);
        }
    }
    return KeyLoad::Created;
}

// Reads the user's key; with create, makes a new one when there is no key
// file at all. A key file that exists but cannot be read is never replaced:
// it may still be restored, and with it the keys protected by it.
KeyLoad LoadKey(KeyBytes& key, bool create)
{
    const std::string path = KeyFilePath();
    const KeyLoad read = ReadKey(path, key);
    if (read == KeyLoad::Missing && create)
        return CreateKey(path, key);
    return read;
}

struct CipherCtx {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherCtx() { EVP_CIPHER_CTX_free(ctx); }
};

} // namespace

void SetKeyFilePath(const std::string& path)
{
    std::lock_guard guard(g_lock);
    g_keyFileOverride = path;
}

std::string KeyFilePath()
{
    {
        std::lock_guard guard(g_lock);
        if (!g_keyFileOverride.empty())
            return g_keyFileOverride;
    }
    return AppConfigDir() + "/key";
}

bool IsProtectedValue(const std::string& stored)
{
    return stored.rfind(kProtectedPrefix, 0) == 0;
}

KeyFileState CheckKeyFile()
{
    KeyBytes key;
    switch (LoadKey(key, false)) {
    case KeyLoad::Read:
        return KeyFileState::Usable;
    case KeyLoad::Missing:
        return KeyFileState::Missing;
    default:
        return KeyFileState::Damaged;
    }
}

std::string ProtectSecret(const std::string& clear, bool* createdKeyFile)
{
    if (createdKeyFile)
        *createdKeyFile = false;
    if (clear.empty())
        return {};
    KeyBytes key;
    switch (LoadKey(key, true)) {
    case KeyLoad::Read:
        break;
    case KeyLoad::Created:
        if (createdKeyFile)
            *createdKeyFile = true;
        break;
    case KeyLoad::Damaged:
        throw KeyProtectionError("本机密钥文件已损坏，无法保存API密钥：" + KeyFilePath() +
                                 "。如无法恢复该文件，请删除它后重新输入各连接的API密钥");
    default:
        throw KeyProtectionError("无法创建本机密钥文件：" + KeyFilePath());
    }

    unsigned char nonce[kNonceSize];
    if (RAND_bytes(nonce, sizeof nonce) != 1)
        throw KeyProtectionError("无法生成随机数");

    std::string out(kNonceSize + clear.size() + kTagSize, '\0');
    auto* buf = reinterpret_cast<unsigned char*>(out.data());
    std::memcpy(buf, nonce, kNonceSize);

    CipherCtx c;
    int len = 0;
    int total = 0;
    const bool ok =
        c.ctx && EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
        EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.bytes, nonce) == 1 &&
        EVP_EncryptUpdate(c.ctx, buf + kNonceSize, &len, reinterpret_cast<const unsigned char*>(clear.data()),
                          static_cast<int>(clear.size())) == 1 &&
        (total = len, EVP_EncryptFinal_ex(c.ctx, buf + kNonceSize + total, &len) == 1) &&
        EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), buf + kNonceSize + clear.size()) ==
            1;
    if (!ok) {
        OPENSSL_cleanse(out.data(), out.size());
        throw KeyProtectionError("加密失败");
    }
    const QByteArray b64 = QByteArray(out.data(), static_cast<qsizetype>(out.size())).toBase64();
    return std::string(kProtectedPrefix) + b64.toStdString();
}

std::optional<std::string> UnprotectSecret(const std::string& stored)
{
    if (!IsProtectedValue(stored))
        return stored;
    const std::string body = stored.substr(std::strlen(kProtectedPrefix));
    const auto decoded = QByteArray::fromBase64Encoding(QByteArray(body.data(), static_cast<qsizetype>(body.size())),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || static_cast<std::size_t>(decoded.decoded.size()) < kNonceSize + kTagSize)
        return std::nullopt;
    const auto* buf = reinterpret_cast<const unsigned char*>(decoded.decoded.constData());
    const std::size_t cipherLen = static_cast<std::size_t>(decoded.decoded.size()) - kNonceSize - kTagSize;

    KeyBytes key;
    if (LoadKey(key, false) != KeyLoad::Read)
        return std::nullopt;

    std::string clear(cipherLen, '\0');
    CipherCtx c;
    int len = 0;
    unsigned char tag[kTagSize];
    std::memcpy(tag, buf + kNonceSize + cipherLen, kTagSize);
    const bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
                    EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
                    EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.bytes, buf) == 1 &&
                    EVP_DecryptUpdate(c.ctx, reinterpret_cast<unsigned char*>(clear.data()), &len, buf + kNonceSize,
                                      static_cast<int>(cipherLen)) == 1 &&
                    EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1 &&
                    EVP_DecryptFinal_ex(c.ctx, reinterpret_cast<unsigned char*>(clear.data()) + len, &len) == 1;
    if (!ok) {
        OPENSSL_cleanse(clear.data(), clear.size());
        return std::nullopt;
    }
    return clear;
}

} // namespace zantoro::os
