#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zantoro::db::test {

// While it lives, the default SQLite file layer is a pass-through over the
// "unix" one that notes every sync of a file: which file and on which thread.
// Connections opened before it or after it are not watched. One at a time.
class SyncRecordingVfs {
public:
    struct Sync {
        std::string file;
        std::thread::id thread;
    };

    SyncRecordingVfs();
    ~SyncRecordingVfs();
    SyncRecordingVfs(const SyncRecordingVfs&) = delete;
    SyncRecordingVfs& operator=(const SyncRecordingVfs&) = delete;

    // The syncs noted so far, oldest first; Clear forgets them.
    std::vector<Sync> Syncs() const;
    void Clear();

    // Runs on every sync, on the syncing thread, before the sync. Set it
    // before opening the connections it watches.
    void OnSync(std::function<void()> action) { onSync_ = std::move(action); }

    // Opens on threads other than the one that made the recorder fail from
    // now on.
    void RefuseOtherThreads() { refuseOthers_ = true; }

    // Called by the file layer.
    void Note(const char* file);
    bool Refuses() const { return refuseOthers_ && std::this_thread::get_id() != owner_; }

private:
    mutable std::mutex mutex_;
    std::vector<Sync> syncs_;
    std::function<void()> onSync_;
    std::atomic<bool> refuseOthers_{false};
    const std::thread::id owner_ = std::this_thread::get_id();
};

} // namespace zantoro::db::test
