#include "platform/wordproc/ConversionFolders.h"

#include "platform/automation/AutomationError.h"

#include <mutex>
#include <random>
#include <unistd.h>

namespace zantoro::wordproc {

namespace {

// A forked copy of the program starts with none: the folder it inherited
// is its parent's, in use there and removed there.
struct SharedProfile {
    std::mutex mutex;
    std::filesystem::path folder;
    bool busy = false;
    pid_t owner = ::getpid();
    void Adopt()
    {
        if (owner == ::getpid())
            return;
        owner = ::getpid();
        folder.clear();
        busy = false;
    }
    ~SharedProfile()
    {
        std::error_code ec;
        if (!folder.empty() && owner == ::getpid())
            std::filesystem::remove_all(folder, ec);
    }
};

SharedProfile& Shared()
{
    static SharedProfile profile;
    return profile;
}

} // namespace

std::filesystem::path MakePrivateFolder(const std::string& prefix)
{
    std::random_device rd;
    const auto base = std::filesystem::temp_directory_path();
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto candidate = base / (prefix + std::to_string(::getpid()) + "-" + std::to_string(rd()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            std::filesystem::permissions(candidate, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, ec);
            return candidate;
        }
    }
    return {};
}

std::string FileUrl(const std::filesystem::path& path)
{
    static const char* hex = "0123456789ABCDEF";
    std::string url = "file://";
    for (unsigned char c : path.string()) {
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '/' || c == '-' ||
            c == '_' || c == '.' || c == '~') {
            url += static_cast<char>(c);
        } else {
            url += '%';
            url += hex[c >> 4];
            url += hex[c & 15];
        }
    }
    return url;
}

ScratchDir::ScratchDir() : path_(MakePrivateFolder("zantoro-wordproc-"))
{
    if (path_.empty())
        throw automation::AutomationError("无法打开文档：无法创建临时文件夹");
}

ScratchDir::~ScratchDir()
{
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

ProfileLease::ProfileLease(const std::filesystem::path& privateFolder) : folder_(privateFolder), owner_(::getpid())
{
    auto& shared = Shared();
    std::lock_guard lock(shared.mutex);
    shared.Adopt();
    if (shared.busy)
        return;
    std::error_code ec;
    // Also when something else (a cleaner of the temporary folder) removed it.
    if (shared.folder.empty() || !std::filesystem::is_directory(shared.folder, ec))
        shared.folder = MakePrivateFolder("zantoro-profile-");
    if (shared.folder.empty())
        return;
    shared.busy = true;
    leased_ = true;
    folder_ = shared.folder;
}

ProfileLease::~ProfileLease()
{
    if (!leased_ || owner_ != ::getpid())
        return; // a lease of the parent of this forked copy
    auto& shared = Shared();
    std::lock_guard lock(shared.mutex);
    shared.busy = false;
    if (discard_) {
        std::error_code ec;
        std::filesystem::remove_all(shared.folder, ec);
        shared.folder.clear();
    }
}

void KeepSharedProfileAlive()
{
    Shared();
}

} // namespace zantoro::wordproc
