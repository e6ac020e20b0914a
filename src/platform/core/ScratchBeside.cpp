/*
 * Gives a writer a temporary folder in the target's own folder, so that a finished file gets its
 * final name by a rename. The constructor makes the folder, Inside gives paths in it, MoveOver or
 * MoveToFreeName puts the file in place, and the destructor removes what is left, so the move must
 * come before the object goes. The process id in the folder's name is what RemoveStaleScratch
 * later reads through ParseScratchName to tell the leftovers of dead processes from folders in
 * use.
 */
#include "platform/core/ScratchBeside.h"

#include "platform/core/Exception.h"
#include "platform/core/FailureAdvice.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zantoro {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kScratchMark = ".~";

std::string FolderOf(const std::string& target)
{
    // A bare file name has an empty parent. Without the "." the constructor's pattern would begin
    // with "/" and point at the root folder.
    fs::path folder = fs::path(target).parent_path();
    return folder.empty() ? std::string(".") : folder.string();
}

bool IsAlnum(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool AllDigits(std::string_view s)
{
    if (s.empty())
        return false;
    for (char c : s)
        if (c < '0' || c > '9')
            return false;
    return true;
}

} // namespace

std::string CutUtf8(std::string_view text, std::size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return std::string(text);
    // text[n] exists because text is longer than maxBytes here. For "aé" (3 bytes) and a limit of
    // 2, n drops from 2 to 1 and "a" is left.
    std::size_t n = maxBytes;
    // Back off continuation bytes: the cut falls before a character's lead.
    while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
        --n;
    return std::string(text.substr(0, n));
}

std::string DescribeFileError(int err)
{
    std::string why = FailureAdvice(FailureKindOfErrno(err), "文档所在的文件夹");
    if (why.empty()) {
        switch (err) {
        case ENAMETOOLONG:
            why = "文件名过长，请缩短文档名称后重试";
            break;
        case ENOENT:
        case ENOTDIR:
            why = "文件夹不存在";
            break;
        default:
            why = "文件操作失败";
            break;
        }
    }
    return why + "（" + std::strerror(err) + "）";
}

ScratchBeside::ScratchBeside(const std::string& target)
{
    const std::string pid = std::to_string(::getpid());
    // "." + name + ".~" + pid + "-XXXXXX" within kNameMax.
    const std::size_t room = kNameMax - 1 - kScratchMark.size() - pid.size() - 7;
    const std::string name = CutUtf8(fs::path(target).filename().string(), room);
    std::string pattern = FolderOf(target) + "/." + name + std::string(kScratchMark) + pid + "-XXXXXX";
    // mkdtemp writes the chosen characters over the X's, so it needs a writable, null-terminated
    // copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!::mkdtemp(buffer.data())) {
        // Kept before the message is built, as the calls that build it may change errno.
        const int err = errno;
        throw FileOperationError("无法在文档所在文件夹中创建临时文件：" + DescribeFileError(err), err);
    }
    folder_ = buffer.data();
}

ScratchBeside::~ScratchBeside()
{
    std::error_code ec;
    // The error_code form keeps a failed removal from throwing out of the destructor.
    fs::remove_all(folder_, ec);
}

std::string ScratchBeside::Inside(std::string_view name) const
{
    return folder_ + "/" + std::string(name);
}

void ScratchBeside::MoveOver(const std::string& inside, const std::string& target)
{
    if (::rename(inside.c_str(), target.c_str()) != 0) {
        const int err = errno;
        throw FileOperationError("无法保存文件：" + target + "，" + DescribeFileError(err), err);
    }
}

bool ScratchBeside::MoveToFreeName(const std::string& inside, const std::string& target)
{
    if (::renameat2(AT_FDCWD, inside.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno == EEXIST)
        return false;
    // EINVAL and ENOSYS mean that the exclusive rename is not supported here, so they lead on to
    // the fallbacks instead of raising.
    if (const int err = errno; err != EINVAL && err != ENOSYS)
        throw FileOperationError("无法保存文件：" + target + "，" + DescribeFileError(err), err);
    // A file system without an exclusive rename: a hard link never replaces
    // a name either.
    if (::link(inside.c_str(), target.c_str()) == 0) {
        ::unlink(inside.c_str());
        return true;
    }
    if (errno == EEXIST)
        return false;
    // Without hard links (FAT and the like, which have no symbolic links
    // either) a checked rename is what is left; rename never follows a link.
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0)
        return false;
    MoveOver(inside, target);
    return true;
}

bool ParseScratchName(std::string_view entryName, ScratchName& out)
{
    if (entryName.size() < 2 || entryName.front() != '.')
        return false;
    // The last mark counts, since the target's name may hold ".~" itself. In ".a.docx.~123-Ab12Cd"
    // the mark is at 7, which gives the target "a.docx" and the pid 123.
    const std::size_t mark = entryName.rfind(kScratchMark);
    if (mark == std::string_view::npos || mark < 2)
        return false;
    const std::string_view tail = entryName.substr(mark + kScratchMark.size());
    const std::size_t dash = tail.find('-');
    // At most nine digits, so std::stol and the later cast to pid_t cannot overflow.
    if (dash == std::string_view::npos || !AllDigits(tail.substr(0, dash)) || dash > 9)
        return false;
    const std::string_view rest = tail.substr(dash + 1);
    if (rest.empty())
        return false;
    for (char c : rest)
        if (!IsAlnum(c))
            return false;
    out.target = std::string(entryName.substr(1, mark - 1));
    out.pid = std::stol(std::string(tail.substr(0, dash)));
    return true;
}

bool ProcessAlive(long pid)
{
    // kill takes 0 and negative ids as process groups, so they cannot be asked about; true makes
    // RemoveStaleScratch keep the entry.
    if (pid <= 0)
        return true;
    // Signal 0 only checks that the process exists; EPERM means it does but belongs to someone
    // else.
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

int RemoveStaleScratch(const std::string& folder, const std::function<bool(const std::string&)>& belongs,
                       const std::function<void(const std::string&, const ScratchName&)>& beforeRemove)
{
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return 0;
    // Gathered first and removed after the listing is closed, so neither the removals nor what
    // beforeRemove moves disturb readdir.
    std::vector<std::pair<std::string, ScratchName>> stale;
    const long self = ::getpid();
    while (const dirent* entry = ::readdir(dir)) {
        ScratchName name;
        if (!ParseScratchName(entry->d_name, name) || name.pid == self || !belongs(name.target))
            continue;
        if (!ProcessAlive(name.pid))
            stale.emplace_back(folder + "/" + entry->d_name, std::move(name));
    }
    ::closedir(dir);

    int removed = 0;
    for (const auto& [path, name] : stale) {
        struct stat st {};
        // Only what this user made, never through a link.
        if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::geteuid())
            continue;
        std::error_code ec;
        if (S_ISDIR(st.st_mode)) {
            if (beforeRemove)
                beforeRemove(path, name);
            fs::remove_all(path, ec);
        } else if (S_ISREG(st.st_mode)) {
            fs::remove(path, ec);
        } else {
            continue;
        }
        if (!ec)
            ++removed;
    }
    return removed;
}

} // namespace zantoro
