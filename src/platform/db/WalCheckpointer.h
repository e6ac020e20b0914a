#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

struct sqlite3;

namespace zantoro::db {

// Copies a connection's write-ahead log back into its database file on a
// thread of its own, so that a commit does not do it: the copy, and the syncs
// of the log and the file that go with it, happen off the committing thread.
// (The writer still syncs the header of each new log it starts, a few bytes,
// once per log.)
//
// While it runs, the connection's automatic checkpoint is off and a commit
// that leaves the log at kThreshold frames or more wakes the thread, which
// runs a passive checkpoint on a connection of its own to the same file. A
// passive checkpoint never blocks the writer. The writer starts the log over
// at its next transaction once a checkpoint has copied all of it; a writer
// that commits without pause can keep that from happening, so a commit that
// leaves kLimit frames or more waits for a checkpoint that began after it,
// and the log never grows without bound. The thread's connection is opened,
// used and closed by the thread alone.
//
// Stop (and the destructor) ends the thread and closes its connection, and
// gives the connection its automatic checkpoint back; a checkpoint under way
// finishes first. Stop before closing the connection, so that its close is
// the file's last and removes the log. Stop, Start and the commits run on the
// thread that uses the connection.
class WalCheckpointer {
public:
    // The log size, in frames, that starts a checkpoint; the same as the
    // automatic checkpoint's.
    static constexpr int kThreshold = 1000;
    // The log size, in frames, at which a commit waits for a checkpoint.
    static constexpr int kLimit = 2 * kThreshold;

    // Takes over the checkpoints of db, a connection to a file in
    // write-ahead log mode, until Stop. Returns nullptr, leaving db's
    // automatic checkpoint in place, when the thread or its connection to the
    // file cannot be had.
    static std::unique_ptr<WalCheckpointer> Start(sqlite3* db) noexcept;

    ~WalCheckpointer();
    WalCheckpointer(const WalCheckpointer&) = delete;
    WalCheckpointer& operator=(const WalCheckpointer&) = delete;

    void Stop() noexcept;

private:
    enum class State { Starting, Running, Failed };

    explicit WalCheckpointer(sqlite3* db) : db_(db) {}
    static int OnCommit(void* self, sqlite3* db, const char* schema, int frames) noexcept;
    void Run(const std::string& path) noexcept;

    sqlite3* db_;
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;    // to the thread
    std::condition_variable changed_; // from the thread
    State state_ = State::Starting;
    // Checkpoints asked for by commits, and how many of those asks a
    // finished checkpoint (begun after them) has answered.
    std::uint64_t requested_ = 0;
    std::uint64_t answered_ = 0;
    // The log's size at the last ask, 0 once it was started over; read and
    // written by the committing thread only.
    int askedAt_ = 0;
    bool stop_ = false;
};

} // namespace zantoro::db
