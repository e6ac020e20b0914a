#include "SyncRecordingVfs.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

namespace zantoro::db {
namespace {

namespace fs = std::filesystem;

// Every commit changes a table page and an index page, sometimes more.
constexpr const char* kInsert = "INSERT INTO t (text) VALUES (hex(randomblob(40)))";

bool EndsWith(const std::string& s, const std::string& tail)
{
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

class WalCheckpointTest : public ::testing::Test {
protected:
    void OpenWithLog(DbConnection& conn)
    {
        conn.Open(path);
        ASSERT_TRUE(conn.UseWriteAheadLog());
        conn.Exec("CREATE TABLE IF NOT EXISTS t (id INTEGER PRIMARY KEY, text TEXT);"
                  "CREATE INDEX IF NOT EXISTS t_text ON t (text)");
    }

    // Commits one row at a time; returns the largest size the log reached.
    std::uintmax_t CommitRows(DbConnection& conn, int rows) const
    {
        std::uintmax_t largest = 0;
        for (int i = 0; i < rows; ++i) {
            conn.Exec(kInsert);
            largest = std::max(largest, LogSize());
        }
        return largest;
    }

    std::uintmax_t LogSize() const
    {
        std::error_code ec;
        const auto size = fs::file_size(path + "-wal", ec);
        return ec ? 0 : size;
    }

    // After the last connection closed: the log and its index are gone and
    // every commit is in the file.
    void ExpectClosedWithRows(int rows)
    {
        EXPECT_FALSE(fs::exists(path + "-wal"));
        EXPECT_FALSE(fs::exists(path + "-shm"));
        DbConnection check;
        check.Open(path);
        DbQuery q(check);
        q.SetSQL("SELECT COUNT(*) FROM t");
        q.Open();
        EXPECT_EQ(q.Field(0).AsInteger(), rows);
    }

    zantoro::test::TempDir dir;
    std::string path = dir.file("t.db");
};

struct SyncCounts {
    int fileHere = 0; // the database file, on the committing thread
    int logHere = 0;  // the log, on the committing thread
    int fileElsewhere = 0;
};

SyncCounts Count(const test::SyncRecordingVfs& vfs)
{
    SyncCounts counts;
    const auto here = std::this_thread::get_id();
    for (const auto& sync : vfs.Syncs()) {
        const bool log = EndsWith(sync.file, "-wal");
        if (sync.thread == here)
            ++(log ? counts.logHere : counts.fileHere);
        else if (!log)
            ++counts.fileElsewhere;
    }
    return counts;
}

TEST_F(WalCheckpointTest, CommitsLeaveTheCheckpointsToAnotherThreadAndTheLogStaysSmall)
{
    test::SyncRecordingVfs vfs;
    DbConnection conn;
    OpenWithLog(conn);
    vfs.Clear();

    constexpr int kCommits = 3000;
    const std::uintmax_t largestLog = CommitRows(conn, kCommits);
    const SyncCounts counts = Count(vfs);
    // A checkpoint syncs the log and then the file; none of that on the
    // committing thread.
    EXPECT_EQ(counts.fileHere, 0);
    EXPECT_GT(counts.fileElsewhere, 0);
    // What stays with the writer is the header of each new log, which it
    // starts only after a checkpoint copied the whole old one back.
    EXPECT_LE(counts.logHere, counts.fileElsewhere + 1);
    // With nothing copied back these commits make a log of over 30 MB. A
    // writer as fast as this one outruns the checkpoints and waits for one
    // at 2000 frames (8 MB).
    EXPECT_GT(largestLog, 0u);
    EXPECT_LT(largestLog, 10u << 20);

    conn.Close();
    ExpectClosedWithRows(kCommits);
}

TEST_F(WalCheckpointTest, CloseDuringACheckpointWaitsForItAndRemovesTheLog)
{
    test::SyncRecordingVfs vfs;
    const auto committer = std::this_thread::get_id();
    std::atomic<bool> checkpointing{false};
    // A sync off the committing thread is a checkpoint; it takes a while, so
    // the close below comes while it is under way.
    vfs.OnSync([&] {
        if (std::this_thread::get_id() != committer && !checkpointing.exchange(true))
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
    });
    DbConnection conn;
    OpenWithLog(conn);

    int rows = 0;
    while (!checkpointing && rows < 20000) {
        conn.Exec(kInsert);
        ++rows;
    }
    ASSERT_TRUE(checkpointing) << "no checkpoint off the committing thread";
    conn.Close();
    ExpectClosedWithRows(rows);
}

TEST_F(WalCheckpointTest, WithoutASecondConnectionCommitsCheckpointAsBefore)
{
    test::SyncRecordingVfs vfs;
    vfs.RefuseOtherThreads();
    DbConnection conn;
    OpenWithLog(conn);
    vfs.Clear();

    constexpr int kCommits = 3000;
    const std::uintmax_t largestLog = CommitRows(conn, kCommits);
    EXPECT_GT(Count(vfs).fileHere, 0);
    EXPECT_LT(largestLog, 10u << 20);
    conn.Close();
    ExpectClosedWithRows(kCommits);
}

} // namespace
} // namespace zantoro::db
