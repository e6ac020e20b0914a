#include "platform/db/WalCheckpointer.h"

#include <sqlite3.h>

#include <exception>

namespace zantoro::db {

namespace {

// The thread's own connection in write-ahead log mode to path, or nullptr.
sqlite3* OpenLogConnection(const std::string& path)
{
    sqlite3* conn = nullptr;
    if (sqlite3_open_v2(path.c_str(), &conn, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(conn);
        return nullptr;
    }
    // A file the process may only read opens read-only, and a read-only
    // connection cannot checkpoint.
    if (sqlite3_db_readonly(conn, "main") != 0) {
        sqlite3_close_v2(conn);
        return nullptr;
    }
    sqlite3_busy_timeout(conn, 5000);
    // A connection finds the log on its first read; until then a checkpoint
    // on it does nothing. Reading the journal mode is that read and tells
    // whether the file really is in log mode.
    sqlite3_stmt* stmt = nullptr;
    bool wal = false;
    if (sqlite3_prepare_v2(conn, "PRAGMA journal_mode", -1, &stmt, nullptr) == SQLITE_OK &&
        sqlite3_step(stmt) == SQLITE_ROW) {
        const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
        wal = mode && sqlite3_stricmp(mode, "wal") == 0;
    }
    sqlite3_finalize(stmt);
    if (!wal) {
        sqlite3_close_v2(conn);
        return nullptr;
    }
    return conn;
}

} // namespace

std::unique_ptr<WalCheckpointer> WalCheckpointer::Start(sqlite3* db) noexcept
{
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (!file || !*file)
        return nullptr;
    try {
        std::unique_ptr<WalCheckpointer> self(new WalCheckpointer(db));
        self->thread_ = std::thread(&WalCheckpointer::Run, self.get(), std::string(file));
        std::unique_lock lock(self->mutex_);
        self->changed_.wait(lock, [&] { return self->state_ != State::Starting; });
        if (self->state_ == State::Failed) {
            lock.unlock();
            self->thread_.join();
            return nullptr;
        }
        lock.unlock();
        // The automatic checkpoint is itself a commit hook; turning it off
        // first leaves ours the only one.
        sqlite3_wal_autocheckpoint(db, 0);
        sqlite3_wal_hook(db, &WalCheckpointer::OnCommit, self.get());
        return self;
    } catch (const std::exception&) {
        // No memory or no thread: the automatic checkpoint stays.
        return nullptr;
    }
}

WalCheckpointer::~WalCheckpointer()
{
    Stop();
}

void WalCheckpointer::Stop() noexcept
{
    if (!thread_.joinable())
        return;
    sqlite3_wal_hook(db_, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(db_, kThreshold);
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
    }
    wake_.notify_one();
    // A passive checkpoint waits for no lock, so the thread ends once the
    // one under way (if any) is done.
    thread_.join();
}

int WalCheckpointer::OnCommit(void* self, sqlite3*, const char*, int frames) noexcept
{
    auto* checkpointer = static_cast<WalCheckpointer*>(self);
    if (frames < kThreshold) {
        // The log is short again: it was started over.
        checkpointer->askedAt_ = 0;
        return SQLITE_OK;
    }
    // One checkpoint per kThreshold frames the log grows, as the automatic
    // checkpoint does: a checkpoint asked for at every commit would copy a
    // few frames and sync the log and the file each time.
    if (frames < kLimit && checkpointer->askedAt_ != 0 && frames - checkpointer->askedAt_ < kThreshold)
        return SQLITE_OK;
    checkpointer->askedAt_ = frames;
    std::unique_lock lock(checkpointer->mutex_);
    const std::uint64_t ask = ++checkpointer->requested_;
    checkpointer->wake_.notify_one();
    // Unless a query of this connection is still reading, this thread holds
    // no lock on the file now, so the checkpoint can copy the whole log and
    // the next transaction starts it over.
    if (frames >= kLimit)
        checkpointer->changed_.wait(lock, [&] { return checkpointer->answered_ >= ask; });
    return SQLITE_OK;
}

void WalCheckpointer::Run(const std::string& path) noexcept
{
    sqlite3* conn = OpenLogConnection(path);
    std::unique_lock lock(mutex_);
    state_ = conn ? State::Running : State::Failed;
    changed_.notify_all();
    if (!conn)
        return;
    for (;;) {
        wake_.wait(lock, [this] { return requested_ > answered_ || stop_; });
        if (stop_)
            break;
        const std::uint64_t asks = requested_;
        lock.unlock();
        // Copies what no reader still needs; a file busy with another
        // checkpoint is tried again at the next commit over the threshold.
        sqlite3_wal_checkpoint_v2(conn, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
        lock.lock();
        answered_ = asks;
        changed_.notify_all();
    }
    lock.unlock();
    // The main connection is still open, so this close leaves the log to it.
    sqlite3_close_v2(conn);
}

} // namespace zantoro::db
