/*
 * Puts a pass-through SQLite file layer in front of the "unix" one and reports syncs to the live
 * recorder. The constructor fills the shared tables, publishes the recorder and registers the shim
 * as the default; the destructor hands the default back to "unix". Open builds a ShimFile in
 * memory that SQLite allocated, and the later file calls go through Real() to the file behind it.
 * SyncFile additionally calls Note, which stores the file name and thread and then runs the test's
 * callback.
 */
#include "SyncRecordingVfs.h"

#include <sqlite3.h>

#include <atomic>
#include <stdexcept>

namespace zantoro::db::test {

namespace {

// A file of the shim: its method table, the name it was opened under, and
// the "unix" file it passes every call to, which lives right behind it.
// SQLite aligns file memory to 8 bytes; the real file keeps that alignment.
struct ShimFile {
    sqlite3_file base;
    // Borrowed, not copied: SQLite keeps the name it passes to xOpen valid until the file is
    // closed.
    const char* name;
    sqlite3_file* real;
};
static_assert(sizeof(ShimFile) % 8 == 0);

// The callbacks are plain functions, so they reach their state through these globals. SQLite keeps
// pointers to g_shim and g_methods, which is why both have static storage.
sqlite3_vfs* g_unix = nullptr;
std::atomic<SyncRecordingVfs*> g_recorder{nullptr};
sqlite3_vfs g_shim;
sqlite3_io_methods g_methods;

sqlite3_file* Real(sqlite3_file* f)
{
    return reinterpret_cast<ShimFile*>(f)->real;
}

int Close(sqlite3_file* f)
{
    sqlite3_file* real = Real(f);
    return real->pMethods ? real->pMethods->xClose(real) : SQLITE_OK;
}
int Read(sqlite3_file* f, void* buf, int n, sqlite3_int64 off)
{
    return Real(f)->pMethods->xRead(Real(f), buf, n, off);
}
int Write(sqlite3_file* f, const void* buf, int n, sqlite3_int64 off)
{
    return Real(f)->pMethods->xWrite(Real(f), buf, n, off);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size)
{
    return Real(f)->pMethods->xTruncate(Real(f), size);
}
int SyncFile(sqlite3_file* f, int flags)
{
    const auto* shim = reinterpret_cast<ShimFile*>(f);
    // Noted before the real sync, so a callback that sleeps holds the sync back, and a sync that
    // then fails is still on the list.
    if (SyncRecordingVfs* recorder = g_recorder.load())
        recorder->Note(shim->name);
    return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return Real(f)->pMethods->xFileSize(Real(f), size);
}
int Lock(sqlite3_file* f, int level)
{
    return Real(f)->pMethods->xLock(Real(f), level);
}
int Unlock(sqlite3_file* f, int level)
{
    return Real(f)->pMethods->xUnlock(Real(f), level);
}
int CheckReservedLock(sqlite3_file* f, int* out)
{
    return Real(f)->pMethods->xCheckReservedLock(Real(f), out);
}
int FileControl(sqlite3_file* f, int op, void* arg)
{
    return Real(f)->pMethods->xFileControl(Real(f), op, arg);
}
int SectorSize(sqlite3_file* f)
{
    return Real(f)->pMethods->xSectorSize(Real(f));
}
int DeviceCharacteristics(sqlite3_file* f)
{
    return Real(f)->pMethods->xDeviceCharacteristics(Real(f));
}
int ShmMap(sqlite3_file* f, int region, int size, int extend, void volatile** out)
{
    return Real(f)->pMethods->xShmMap(Real(f), region, size, extend, out);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags);
}
void ShmBarrier(sqlite3_file* f)
{
    Real(f)->pMethods->xShmBarrier(Real(f));
}
int ShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag);
}
int Fetch(sqlite3_file* f, sqlite3_int64 off, int n, void** out)
{
    return Real(f)->pMethods->xFetch(Real(f), off, n, out);
}
int Unfetch(sqlite3_file* f, sqlite3_int64 off, void* p)
{
    return Real(f)->pMethods->xUnfetch(Real(f), off, p);
}

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    auto* shim = reinterpret_cast<ShimFile*>(f);
    // SQLite passes a null name for temporary files; Note needs a real string to build its
    // std::string from.
    shim->name = name ? name : "";
    shim->real = reinterpret_cast<sqlite3_file*>(shim + 1);
    // SQLite calls xClose after a failed xOpen if pMethods is set. Both tables are cleared first,
    // so the refusal below leaves nothing to close.
    shim->real->pMethods = nullptr;
    shim->base.pMethods = nullptr;
    if (SyncRecordingVfs* recorder = g_recorder.load(); recorder && recorder->Refuses())
        return SQLITE_CANTOPEN;
    const int rc = g_unix->xOpen(g_unix, name, shim->real, flags, outFlags);
    // The shim's close must still reach a real file that needs closing.
    shim->base.pMethods = shim->real->pMethods ? &g_methods : nullptr;
    return rc;
}

} // namespace

SyncRecordingVfs::SyncRecordingVfs()
{
    if (g_recorder)
        throw std::logic_error("one sync recorder at a time");
    g_unix = sqlite3_vfs_find("unix");
    if (!g_unix)
        throw std::runtime_error("no unix file layer");
    // Version 3 of the table is the one that includes the shared-memory and the fetch entries.
    g_methods = sqlite3_io_methods{3,
                                   &Close,
                                   &Read,
                                   &Write,
                                   &Truncate,
                                   &SyncFile,
                                   &FileSize,
                                   &Lock,
                                   &Unlock,
                                   &CheckReservedLock,
                                   &FileControl,
                                   &SectorSize,
                                   &DeviceCharacteristics,
                                   &ShmMap,
                                   &ShmLock,
                                   &ShmBarrier,
                                   &ShmUnmap,
                                   &Fetch,
                                   &Unfetch};
    // Starting from a copy keeps the unix functions for deleting, access checks, full paths and
    // the rest; just opening is replaced below.
    g_shim = *g_unix;
    g_shim.zName = "sync-recording";
    g_shim.pNext = nullptr;
    // SQLite allocates this many bytes per file in one block: the shim first, then room for the
    // unix file that Open places at shim + 1.
    g_shim.szOsFile = static_cast<int>(sizeof(ShimFile)) + g_unix->szOsFile;
    g_shim.xOpen = &Open;
    // Set before registering, so the first file opened through the shim already finds its
    // recorder. If registering fails it is reset by hand, because a throwing constructor runs no
    // destructor.
    g_recorder = this;
    if (sqlite3_vfs_register(&g_shim, 1) != SQLITE_OK) {
        g_recorder = nullptr;
        throw std::runtime_error("cannot register the sync recorder");
    }
}

SyncRecordingVfs::~SyncRecordingVfs()
{
    sqlite3_vfs_unregister(&g_shim);
    sqlite3_vfs_register(g_unix, 1);
    g_recorder = nullptr;
}

std::vector<SyncRecordingVfs::Sync> SyncRecordingVfs::Syncs() const
{
    std::lock_guard lock(mutex_);
    return syncs_;
}

void SyncRecordingVfs::Clear()
{
    std::lock_guard lock(mutex_);
    syncs_.clear();
}

void SyncRecordingVfs::Note(const char* file)
{
    {
        std::lock_guard lock(mutex_);
        syncs_.push_back({file, std::this_thread::get_id()});
    }
    // Called with the mutex released, so the callback may sleep or call Syncs() without blocking
    // other threads' notes or deadlocking.
    if (onSync_)
        onSync_();
}

} // namespace zantoro::db::test
