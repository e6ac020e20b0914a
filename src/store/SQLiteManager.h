#pragma once

#include "platform/core/FailureAdvice.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <memory>
#include <string>

namespace zantoro {

// One open SQLite database file ("ai_conn.data" or "lumetra.idx"). Opening
// never throws: a failed open leaves the instance not initialized, with a
// user text in GetLastError(). Used on the main thread only.
class TSQLiteManager {
public:
    explicit TSQLiteManager(const std::string& databasePath);
    virtual ~TSQLiteManager();
    TSQLiteManager(const TSQLiteManager&) = delete;
    TSQLiteManager& operator=(const TSQLiteManager&) = delete;

    bool IsInitialized() const { return Initialized; }
    std::string GetLastError() const { return LastError; }
    const std::string& GetDatabasePath() const { return DatabasePath; }
    // The technical text of the opening failure ("class - message").
    const std::string& GetLastErrorRaw() const { return LastErrorRaw; }
    // What the user can do about the opening failure (another program holds
    // the file, the folder cannot be written, ...); None when the technical
    // text is all there is to say.
    FailureKind GetLastFailureKind() const { return LastFailureKind; }

    // A new query on this database's connection, with no SQL set. Callers ask
    // IsInitialized() first; on a failed instance this throws db::DbError.
    std::unique_ptr<db::DbQuery> CreateQuery();
    // The connection, nullptr after a failed open.
    db::DbConnection* GetConnection() const { return Connection.get(); }

    // Runs one statement on a fresh query; nothing when there is no connection.
    void ExecSQL(const std::string& sql);

    // The stored value of key, else def (also without a connection).
    std::string GetSetting(const std::string& key, const std::string& def);
    // INSERT OR REPLACE of key/value with a fresh updated_at; nothing without
    // a connection.
    void SetSetting(const std::string& key, const std::string& value);

    // The user text for an opening failure's technical text.
    std::string FormatDbError(const std::string& raw) const;

private:
    void CreateBaseTables();
    // The user text of an opening failure: what happened and what to do for
    // a failure the user can act on, else FormatDbError's text.
    std::string OpenFailureText(FailureKind kind) const;

    std::unique_ptr<db::DbConnection> Connection;
    std::string DatabasePath;
    bool Initialized = false;
    std::string LastErrorRaw;
    std::string LastError;
    FailureKind LastFailureKind = FailureKind::None;
};

// The process-wide database ("lumetra.idx"), not owned.
void SetGlobalDB(TSQLiteManager* db);
TSQLiteManager* GetGlobalDB();
// GlobalDB is set and initialized. Every routine below returns its neutral
// result when this is false.
bool GlobalDBReady();

std::string GetAppSetting(const std::string& key, const std::string& def);
void SetAppSetting(const std::string& key, const std::string& value);
// Inserts "thread_count"="0", "batch_size"="48", "last_directory"="" unless
// present.
void InitDefaultSettings();

} // namespace zantoro

#include "store/CheckRecords.h"
#include "store/NotificationStore.h"
