#pragma once

#include <string>

namespace zantoro::test {

// Makes a folder read-only for the calling thread for the scope: its mode
// loses every write bit and, for root, the thread gives up the capability
// that overrides file modes (kept permitted, so it is taken back at the end).
// Other threads keep their own capabilities.
class ScopedReadOnlyFolder {
public:
    explicit ScopedReadOnlyFolder(std::string folder);
    ~ScopedReadOnlyFolder();
    ScopedReadOnlyFolder(const ScopedReadOnlyFolder&) = delete;
    ScopedReadOnlyFolder& operator=(const ScopedReadOnlyFolder&) = delete;

    // Gives the folder its mode and the thread its capability back early.
    void Restore();

private:
    std::string folder_;
    unsigned mode_ = 0;
    bool droppedCapability_ = false;
    bool active_ = false;
};

} // namespace zantoro::test
