#pragma once

#include <filesystem>
#include <string>
#include <sys/types.h>

namespace zantoro::wordproc {

// A new folder under the temporary folder, readable by the owner only;
// empty when none could be made.
std::filesystem::path MakePrivateFolder(const std::string& prefix);

// A file URL of an absolute path, every byte outside the unreserved set
// percent-encoded.
std::string FileUrl(const std::filesystem::path& path);

// A fresh folder, removed with its content.
class ScratchDir {
public:
    // Raises AutomationError when no folder can be made.
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// The profile folder a LibreOffice process uses: the one all of this
// program's LibreOffice processes share when it is free, else the private
// folder given. LibreOffice locks a profile while it runs, so one process
// at a time has the shared one; it is removed when the program ends.
class ProfileLease {
public:
    explicit ProfileLease(const std::filesystem::path& privateFolder);
    ~ProfileLease();
    ProfileLease(const ProfileLease&) = delete;
    ProfileLease& operator=(const ProfileLease&) = delete;
    const std::filesystem::path& folder() const { return folder_; }
    // A LibreOffice killed halfway may leave its lock and half-written
    // files behind: the next process starts from a new profile.
    void Discard() { discard_ = true; }

private:
    std::filesystem::path folder_;
    pid_t owner_;
    bool leased_ = false;
    bool discard_ = false;
};

// Makes sure the shared profile's owner outlives every object that is
// created after this call and removes folders at exit.
void KeepSharedProfileAlive();

} // namespace zantoro::wordproc
