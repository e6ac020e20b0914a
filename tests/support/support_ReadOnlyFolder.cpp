/*
 * Takes write permission off a folder and gives it back. The constructor saves the mode, clears
 * the write bits and lowers the thread's capability; Restore, called early or by the destructor,
 * undoes both.
 */
#include "support/support_ReadOnlyFolder.h"

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <stdexcept>

namespace zantoro::test {

namespace {

// Sets or clears CAP_DAC_OVERRIDE in the calling thread's effective set;
// false when the thread does not hold it to begin with.
bool SetOverride(bool on)
{
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned bit = 1u << CAP_DAC_OVERRIDE;
    if (!(data[0].permitted & bit))
        return false;
    if (on)
        data[0].effective |= bit;
    else
        data[0].effective &= ~bit;
    return ::syscall(SYS_capset, &header, data) == 0;
}

} // namespace

ScopedReadOnlyFolder::ScopedReadOnlyFolder(std::string folder) : folder_(std::move(folder))
{
    struct stat st {};
    if (::stat(folder_.c_str(), &st) != 0)
        throw std::runtime_error("no folder " + folder_);
    mode_ = st.st_mode & 07777;
    // For example, 0755 becomes 0555.
    if (::chmod(folder_.c_str(), mode_ & ~0222u) != 0)
        throw std::runtime_error("cannot make " + folder_ + " read-only");
    // False when the capability is not held, and Restore then leaves it alone.
    droppedCapability_ = SetOverride(false);
    active_ = true;
}

ScopedReadOnlyFolder::~ScopedReadOnlyFolder()
{
    Restore();
}

void ScopedReadOnlyFolder::Restore()
{
    if (!active_)
        return;
    // Makes a second call, such as the destructor's after an early Restore, do nothing.
    active_ = false;
    if (droppedCapability_)
        SetOverride(true);
    ::chmod(folder_.c_str(), mode_);
}

} // namespace zantoro::test
