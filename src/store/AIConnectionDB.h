#pragma once

#include "store/AIConnection.h"

#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace zantoro {

class TSQLiteManager;

// The connection test the main window injects: true when the service
// answered; on false, errorMessage says why.
using TTestConnectionEvent = std::function<bool(TAIConnection& conn, std::string& errorMessage)>;

// The AI connections of "ai_conn.data", in memory in store order, each change
// written through at once. Owns its items: pointers handed out stay valid
// until the item is deleted or the next LoadAll/Clear, so callers keep ids
// across a reload. Main thread only.
class TAIConnectionManager {
public:
    explicit TAIConnectionManager(TSQLiteManager* db);
    virtual ~TAIConnectionManager();
    TAIConnectionManager(const TAIConnectionManager&) = delete;
    TAIConnectionManager& operator=(const TAIConnectionManager&) = delete;

    void EnsureTable();
    void LoadAll();
    // Inserts or updates conn's row. A new connection not yet in the store
    // becomes the store's: pass ownership with the unique_ptr overload; the
    // pointer overload is for the store's own items.
    void Save(std::unique_ptr<TAIConnection> conn);
    void Save(TAIConnection* conn);
    void Delete(const std::string& id);
    TAIConnection* FindById(const std::string& id) const;
    TAIConnection* GetDefault() const;
    void SetDefault(const std::string& id);
    int Count() const { return static_cast<int>(Items.size()); }
    bool NameExists(const std::string& name, const std::string& excludeId) const;
    TAIConnection* GetItem(int index) const;
    void MoveUp(const std::string& id);
    void MoveDown(const std::string& id);
    bool TestConnection(TAIConnection& conn, std::string& errorMessage);
    void Clear();

    // Why the stored key of connection id could not be decrypted at the last
    // load, as a sentence for the user; empty when the key was read. Such a
    // connection holds an empty ApiKey until a new key is saved.
    std::string UnreadableKeyNotice(const std::string& id) const;

    void SetOnTestConnection(TTestConnectionEvent handler) { OnTestConnection = std::move(handler); }

private:
    bool DBReady() const;
    // Writes conn's row; true when it was a new row.
    bool WriteRow(TAIConnection& conn);
    std::string ProtectKey(const std::string& clear);
    void WriteSortOrder(const std::string& id, int sortOrder);
    // Gives every item its position as sort order (the orders stay distinct,
    // so the stored order is the order shown), writing only what differs.
    void Renumber();
    void Swap(std::size_t moved, std::size_t other);

    TSQLiteManager* DB;
    std::vector<std::unique_ptr<TAIConnection>> Items;
    TTestConnectionEvent OnTestConnection;
    // Stored api_key values that could not be unprotected (key file missing
    // or damaged, a file from another user), by connection id: such a
    // connection loads with an empty key and its stored value is written back
    // unchanged until a new key is entered.
    std::map<std::string, std::string> unreadableKeys_;
    // Why they could not be unprotected, for the notices.
    std::string unreadableReason_;
    // Connections whose unreadable key the log has named already. The store
    // reloads whenever the connection manager opens or closes; the notice is
    // news once per run (and again only for a connection not yet named).
    std::set<std::string> reportedUnreadable_;
};

} // namespace zantoro
