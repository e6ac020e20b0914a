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

// Reads the user's key; with create, makes a new random one when there is no
// key file yet. Returns false when no usable key exists.
bool LoadKey(KeyBytes& key, bool create)
{
    const std::string path = KeyFilePath();
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd >= 0) {
        // A key that others may read is still this user's key; narrow its
        // permissions rather than refuse it.
        struct stat st {};
        if (fstat(fd, &st) == 0 && (st.st_mode & 077) != 0)
            fchmod(fd, 0600);
        const bool ok = ReadAll(fd, key.bytes, kKeySize);
        ::close(fd);
        return ok;
    }
    if (errno != ENOENT || !create)
        return false;

    std::error_code ec;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ec);
    }
    if (RAND_bytes(key.bytes, kKeySize) != 1)
        return false;
    // O_EXCL: when another process made the key meanwhile, use that one.
    fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            return LoadKey(key, false);
        return false;
    }
    const bool ok = WriteAll(fd, key.bytes, kKeySize) && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok)
        ::unlink(path.c_str());
    return ok;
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

std::string ProtectSecret(const std::string& clear)
{
    if (clear.empty())
        return {};
    KeyBytes key;
    if (!LoadKey(key, true))
        throw KeyProtectionError("无法读取或创建本机密钥文件：" + KeyFilePath());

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
    if (!LoadKey(key, false))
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
