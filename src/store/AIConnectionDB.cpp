/*
 * Keeps the AI service connections in memory and in the ai_connections table in step. LoadAll
 * rebuilds Items from the table in sort order, and the other methods write rows and adjust Items
 * to match, so the table must exist before they run, which EnsureTable sees to. API keys are
 * protected on the way into the table and turned back on the way out. A key that cannot be turned
 * back is held in its stored form in unreadableKeys_, by connection id, so that later writes of
 * the row do not lose it.
 */
#include "store/AIConnectionDB.h"

#include "platform/os/KeyProtection.h"
#include "store/DbTransaction.h"
#include "store/SQLiteManager.h"
#include "store/logger.h"

#include <ctime>

namespace zantoro {

namespace {

// True for the empty string as well. Bytes up to 32, the space and control characters, count as
// blank. The loop variable must be unsigned: as signed char, the bytes of Chinese text would be
// negative and pass for blanks.
bool IsBlank(const std::string& s)
{
    for (unsigned char c : s) {
        if (c >= 33)
            return false;
    }
    return true;
}

// Folds only A-Z, so "DeepSeek" equals "DEEPSEEK", while the bytes of non-ASCII characters must
// match exactly.
bool EqualsAsciiNoCase(const std::string& a, const std::string& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto ca = static_cast<unsigned char>(a[i]);
        auto cb = static_cast<unsigned char>(b[i]);
        if (ca >= 'A' && ca <= 'Z')
            ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z')
            cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb)
            return false;
    }
    return true;
}

// "YYYY-MM-DD HH:MM:SS" in UTC, as CURRENT_TIMESTAMP writes it.
bool ParseUtc(const std::string& text, TAIConnection::TDateTime& out)
{
    std::tm tm{};
    int y, mo, d, h = 0, mi = 0, s = 0;
    // The count of converted fields tells the forms apart: 3 is a date alone, which leaves the
    // time at 00:00:00, and 6 is date and time. "2024-05-01 10:30" gives 5 and is refused.
    const int n = std::sscanf(text.c_str(), "%4d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s);
    if (n != 3 && n != 6)
        return false;
    if (mo < 1 || mo > 12 || d < 1 || d > 31 || h > 23 || mi > 59 || s > 60)
        return false;
    // tm counts years from 1900 and months from 0, so 2024-05-01 becomes 124, 4, 1. timegm reads
    // the fields as UTC, where mktime would apply the local time zone.
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    const std::time_t t = timegm(&tm);
    if (t == static_cast<std::time_t>(-1))
        return false;
    // Written only on success. LoadAll ignores the result, so a time that does not parse leaves
    // the connection with the value its constructor gave it.
    out = std::chrono::system_clock::from_time_t(t);
    return true;
}

// Why protected keys do not decrypt, judged from the state of the key file.
std::string UnreadableKeyReason()
{
    const std::string path = os::KeyFilePath();
    switch (os::CheckKeyFile()) {
    case os::KeyFileState::Missing:
        return "本机密钥文件不存在：" + path;
    case os::KeyFileState::Damaged:
        return "本机密钥文件已损坏：" + path;
    // The file itself is in order, so the values must have been protected with another key.
    case os::KeyFileState::Usable:
        break;
    }
    return "密钥与本机密钥文件不匹配（数据文件可能来自其他用户或电脑）：" + path;
}

} // namespace

TAIConnectionManager::TAIConnectionManager(TSQLiteManager* db) : DB(db) {}

TAIConnectionManager::~TAIConnectionManager()
{
    Clear();
}

bool TAIConnectionManager::DBReady() const
{
    return DB && DB->IsInitialized();
}

// Frees the connections, so pointers obtained from FindById, GetDefault or GetItem dangle
// afterwards, also after LoadAll, which starts here. reportedUnreadable_ is deliberately not
// emptied: a reload would otherwise log the same unreadable keys again.
void TAIConnectionManager::Clear()
{
    while (!Items.empty())
        Items.pop_back();
    unreadableKeys_.clear();
    unreadableReason_.clear();
}

void TAIConnectionManager::EnsureTable()
{
    if (!DBReady())
        return;
    // UNIQUE compares names byte for byte, so "Test" and "test" could both be stored; NameExists
    // is the stricter check, ignoring ASCII case.
    DB->ExecSQL("CREATE TABLE IF NOT EXISTS ai_connections (id TEXT PRIMARY KEY, name TEXT NOT NULL UNIQUE, provider "
                "TEXT NOT NULL DEFAULT 'Custom', api_url TEXT NOT NULL, api_key TEXT NOT NULL, model_name TEXT NOT "
                "NULL, context_length INTEGER DEFAULT 128, rpm INTEGER DEFAULT 0, description TEXT DEFAULT '', "
                "is_default INTEGER DEFAULT 0, sort_order INTEGER DEFAULT 0, task_text_limit INTEGER DEFAULT 0, "
                "created_at DATETIME DEFAULT CURRENT_TIMESTAMP, updated_at DATETIME DEFAULT CURRENT_TIMESTAMP)");
}

void TAIConnectionManager::LoadAll()
{
    Clear();
    if (!DBReady())
        return;
    auto q = DB->CreateQuery();
    // Connections sharing a sort_order come in name order. The resulting index in Items is the
    // position that Renumber later writes back.
    q->SetSQL("SELECT * FROM ai_connections ORDER BY sort_order, name");
    for (q->Open(); !q->Eof(); q->Next()) {
        auto conn = std::make_unique<TAIConnection>();
        conn->Id = q->FieldByName("id").AsString();
        conn->Name = q->FieldByName("name").AsString();
        conn->Provider = StrToProvider(q->FieldByName("provider").AsString());
        conn->ApiUrl = q->FieldByName("api_url").AsString();
        const std::string storedKey = q->FieldByName("api_key").AsString();
        if (auto clear = os::UnprotectSecret(storedKey)) {
            conn->ApiKey = std::move(*clear);
        } else {
            // No key for this session; the stored value is kept until a new
            // key is saved, so restoring the key file brings it back.
            conn->ApiKey.clear();
            unreadableKeys_[conn->Id] = storedKey;
        }
        conn->ModelName = q->FieldByName("model_name").AsString();
        conn->ContextLength = q->FieldByName("context_length").AsInteger();
        // The column has a default but may still hold NULL, which counts as 0 here.
        conn->Rpm = static_cast<int>(q->FieldByName("rpm").TryAsInt64().value_or(0));
        conn->TaskTextLimit = q->FieldByName("task_text_limit").AsInteger();
        conn->Description = q->FieldByName("description").AsString();
        conn->IsDefault = q->FieldByName("is_default").TryAsInt64().value_or(0) == 1;
        conn->SortOrder = q->FieldByName("sort_order").AsInteger();
        ParseUtc(q->FieldByName("created_at").AsString(), conn->CreatedAt);
        ParseUtc(q->FieldByName("updated_at").AsString(), conn->UpdatedAt);
        Items.push_back(std::move(conn));
    }
    if (unreadableKeys_.empty())
        return;
    unreadableReason_ = UnreadableKeyReason();
    std::string names;
    for (const auto& item : Items) {
        // The insert runs only for unreadable ids and succeeds only the first time an id is seen,
        // so each connection is reported once in the life of this manager.
        if (unreadableKeys_.count(item->Id) && reportedUnreadable_.insert(item->Id).second)
            names += (names.empty() ? "\"" : "、\"") + item->Name + "\"";
    }
    // Everything unreadable was reported by an earlier load; the reason has still been refreshed
    // above for UnreadableKeyNotice.
    if (names.empty())
        return;
    LogError("!! 以下连接的API密钥无法解密，已按空密钥载入，请在连接管理中重新输入：" + names + "（" +
             unreadableReason_ + "）");
}

// Empty when the key of this connection is not among the unreadable ones, so the result also
// serves as the test.
std::string TAIConnectionManager::UnreadableKeyNotice(const std::string& id) const
{
    if (!unreadableKeys_.count(id))
        return {};
    return "API密钥无法解密（" + unreadableReason_ + "），请在连接管理中重新输入API密钥";
}

// May replace unreadableReason_ but must not change unreadableKeys_: WriteRow holds an iterator
// into that map across this call.
std::string TAIConnectionManager::ProtectKey(const std::string& clear)
{
    bool created = false;
    std::string stored = os::ProtectSecret(clear, &created);
    if (created) {
        // Keys protected with a key file that is gone stay unreadable with the
        // new one; the user must hear of it now, not at the next start.
        Log("已新建本机密钥文件：" + os::KeyFilePath() +
            (unreadableKeys_.empty() ? std::string() : "；此前保存的API密钥无法用它解密，需在连接管理中重新输入"));
        if (!unreadableKeys_.empty())
            unreadableReason_ = "原本机密钥文件已不存在，现已新建：" + os::KeyFilePath();
    }
    return stored;
}

// Inserts or updates the row by Id and returns true for an insert. It leaves Items to the callers,
// who must also have checked DBReady, but it may reset TaskTextLimit in conn.
bool TAIConnectionManager::WriteRow(TAIConnection& conn)
{
    auto q = DB->CreateQuery();
    q->SetSQL("SELECT api_url, model_name, context_length FROM ai_connections WHERE id = :id");
    q->BindText("id", conn.Id);
    q->Open();
    const bool isNew = q->Eof();
    if (!isNew) {
        // The limit belongs to one combination of address, model and context length. Changing the
        // context length from 128 to 64 resets it to 0, while a new name or key leaves it alone.
        if (q->Field(0).AsString() != conn.ApiUrl || q->Field(1).AsString() != conn.ModelName ||
            q->Field(2).AsInteger() != conn.ContextLength)
            conn.TaskTextLimit = 0;
    }
    q->Close();

    std::string storedKey;
    auto unreadable = unreadableKeys_.find(conn.Id);
    // An empty ApiKey here means that no new key was entered. The stored text is written back
    // unchanged; protecting the empty key instead would destroy the old one when, say, only the
    // name was edited.
    const bool keepUnreadable = unreadable != unreadableKeys_.end() && conn.ApiKey.empty();
    storedKey = keepUnreadable ? unreadable->second : ProtectKey(conn.ApiKey);

    // Both statements name the same twelve parameters, so one set of binds serves either. A new
    // column needs its place in both and a bind below. Only the insert sets created_at.
    q->SetSQL(isNew ? "INSERT INTO ai_connections (id, name, provider, api_url, api_key, model_name, context_length, "
                      "rpm, description, is_default, sort_order, task_text_limit, created_at, updated_at) VALUES (:id, "
                      ":name, :provider, :api_url, :api_key, :model_name, :context_length, :rpm, :description, "
                      ":is_default, :sort_order, :task_text_limit, CURRENT_TIMESTAMP, CURRENT_TIMESTAMP)"
                    : "UPDATE ai_connections SET name = :name, provider = :provider, api_url = :api_url, api_key = "
                      ":api_key, model_name = :model_name, context_length = :context_length, rpm = :rpm, description "
                      "= :description, is_default = :is_default, sort_order = :sort_order, task_text_limit = "
                      ":task_text_limit, updated_at = CURRENT_TIMESTAMP WHERE id = :id");
    q->BindText("id", conn.Id);
    q->BindText("name", conn.Name);
    q->BindText("provider", ProviderToStr(conn.Provider));
    q->BindText("api_url", conn.ApiUrl);
    q->BindText("api_key", storedKey);
    q->BindText("model_name", conn.ModelName);
    q->BindInt32("context_length", conn.ContextLength);
    q->BindInt32("rpm", conn.Rpm);
    q->BindText("description", conn.Description);
    q->BindInt32("is_default", conn.IsDefault ? 1 : 0);
    q->BindInt32("sort_order", conn.SortOrder);
    q->BindInt32("task_text_limit", conn.TaskTextLimit);
    q->ExecSQL();
    // Comes after ExecSQL, so that a throwing write does not forget the old stored key.
    if (!keepUnreadable && unreadable != unreadableKeys_.end())
        unreadableKeys_.erase(unreadable);
    return isNew;
}

// Takes ownership. A connection that does not enter Items is freed on return, so the caller must
// not go on using a raw pointer to it.
void TAIConnectionManager::Save(std::unique_ptr<TAIConnection> conn)
{
    if (!conn || !DBReady())
        return;
    const bool isNew = WriteRow(*conn);
    if (isNew && !FindById(conn->Id))
        Items.push_back(std::move(conn));
}

// When conn is itself an element of Items, writing the row is all there is to do, since memory
// already has the new values.
void TAIConnectionManager::Save(TAIConnection* conn)
{
    if (!conn || !DBReady())
        return;
    const bool isNew = WriteRow(*conn);
    // A connection the caller still owns: the store keeps its own copy.
    if (isNew && !FindById(conn->Id)) {
        // The copy constructor keeps Id and IsDefault, which Clone would change; the copy must
        // carry the Id of the row just written.
        auto copy = std::make_unique<TAIConnection>(*conn);
        Items.push_back(std::move(copy));
    }
}

void TAIConnectionManager::Delete(const std::string& id)
{
    if (!DBReady())
        return;
    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): id may belong to an item freed below
    const std::string target = id;
    // Remembers where the connection stood, so that a failure can put it back there.
    std::size_t first = Items.size();
    for (std::size_t i = 0; i < Items.size(); ++i) {
        if (Items[i]->Id == target) {
            first = i;
            break;
        }
    }
    // The delete and the renumbering of the rest are one change: a failure
    // leaves the table and memory as they were.
    TDbTransaction tx(DB);
    auto q = DB->CreateQuery();
    q->SetSQL("DELETE FROM ai_connections WHERE id = :id");
    q->BindText("id", target);
    q->ExecSQL();
    // Removed connections are parked here, not freed, so the same objects can return to Items if
    // the commit fails.
    std::vector<std::unique_ptr<TAIConnection>> removed;
    // Runs backwards because erase shifts only the elements already visited.
    for (auto i = Items.size(); i-- > 0;) {
        if (Items[i]->Id == target) {
            removed.push_back(std::move(Items[i]));
            Items.erase(Items.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
    // Taken after the removal, so the indexes fit the shortened list. The catch block must
    // therefore restore the orders before it inserts the removed connection again.
    std::vector<int> orders;
    for (const auto& item : Items)
        orders.push_back(item->SortOrder);
    try {
        Renumber();
        tx.Commit();
    } catch (...) {
        for (std::size_t i = 0; i < Items.size(); ++i)
            Items[i]->SortOrder = orders[i];
        for (auto& item : removed)
            Items.insert(Items.begin() + static_cast<std::ptrdiff_t>(std::min(first, Items.size())), std::move(item));
        throw;
    }
    // Only after the commit, as a failed delete still needs the stored key.
    unreadableKeys_.erase(target);
}

TAIConnection* TAIConnectionManager::FindById(const std::string& id) const
{
    for (const auto& item : Items) {
        if (item->Id == id)
            return item.get();
    }
    return nullptr;
}

// Falls back to the first connection in sort order when none is flagged; null only when there are
// none. Items keeps ownership.
TAIConnection* TAIConnectionManager::GetDefault() const
{
    for (const auto& item : Items) {
        if (item->IsDefault)
            return item.get();
    }
    return Items.empty() ? nullptr : Items.front().get();
}

void TAIConnectionManager::SetDefault(const std::string& id)
{
    if (!DBReady())
        return;
    // Clearing comes first: in the reverse order it would wipe the new flag too.
    auto q = DB->CreateQuery();
    q->SetSQL("UPDATE ai_connections SET is_default = 0, updated_at = CURRENT_TIMESTAMP");
    q->ExecSQL();
    q->SetSQL("UPDATE ai_connections SET is_default = 1, updated_at = CURRENT_TIMESTAMP WHERE id = :id");
    q->BindText("id", id);
    q->ExecSQL();
    // An id that matches nothing leaves no connection flagged, and GetDefault then answers the
    // first one.
    for (const auto& item : Items)
        item->IsDefault = item->Id == id;
}

// excludeId lets a connection being edited keep its own name; when empty, all names are compared.
bool TAIConnectionManager::NameExists(const std::string& name, const std::string& excludeId) const
{
    for (const auto& item : Items) {
        if (!excludeId.empty() && item->Id == excludeId)
            continue;
        if (EqualsAsciiNoCase(item->Name, name))
            return true;
    }
    return false;
}

TAIConnection* TAIConnectionManager::GetItem(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return Items[static_cast<std::size_t>(index)].get();
}

// Changes the table only; the caller sets SortOrder in memory.
void TAIConnectionManager::WriteSortOrder(const std::string& id, int sortOrder)
{
    auto q = DB->CreateQuery();
    q->SetSQL("UPDATE ai_connections SET sort_order = :sort_order, updated_at = CURRENT_TIMESTAMP WHERE id = :id");
    q->BindInt32("sort_order", sortOrder);
    q->BindText("id", id);
    q->ExecSQL();
}

// Makes each SortOrder equal to the index, writing only rows that differ: orders 0, 2, 3 left by a
// delete become 0, 1, 2 with two updates. A throw midway leaves memory partly renumbered, so
// callers save the orders first and hold a transaction.
void TAIConnectionManager::Renumber()
{
    for (std::size_t i = 0; i < Items.size(); ++i) {
        const int position = static_cast<int>(i);
        if (Items[i]->SortOrder != position) {
            WriteSortOrder(Items[i]->Id, position);
            Items[i]->SortOrder = position;
        }
    }
}

void TAIConnectionManager::Swap(std::size_t moved, std::size_t other)
{
    // Both rows change in one transaction: a failing second update cannot
    // leave half an exchange in the table. The orders become the positions,
    // so two connections that shared a value (a new one takes the count
    // after a delete) move apart for good instead of only in memory.
    std::vector<int> orders;
    for (const auto& item : Items)
        orders.push_back(item->SortOrder);
    TDbTransaction tx(DB);
    // Tells the catch block whether the pointers have changed places; swapping them back after an
    // earlier failure would itself reorder the list.
    bool exchanged = false;
    try {
        // Items is still in the old order here, so each id gets the other's index: with moved 2
        // and other 1, the connection at 2 is stored as 1 and the one at 1 as 2.
        WriteSortOrder(Items[moved]->Id, static_cast<int>(other));
        WriteSortOrder(Items[other]->Id, static_cast<int>(moved));
        std::swap(Items[moved], Items[other]);
        exchanged = true;
        Items[moved]->SortOrder = static_cast<int>(moved);
        Items[other]->SortOrder = static_cast<int>(other);
        // The exchanged pair already matches; this corrects any other connections whose orders
        // have gaps or repeats.
        Renumber();
        tx.Commit();
    } catch (...) {
        // Memory follows the table, which took nothing.
        if (exchanged)
            std::swap(Items[moved], Items[other]);
        // The orders were recorded by index before the exchange, so they fit only once the
        // pointers are back in place.
        for (std::size_t i = 0; i < Items.size(); ++i)
            Items[i]->SortOrder = orders[i];
        throw;
    }
}

void TAIConnectionManager::MoveUp(const std::string& id)
{
    if (!DBReady() || Items.size() < 2)
        return;
    // Starts at 1 because the first connection has nowhere to go; an unknown id changes nothing.
    for (std::size_t i = 1; i < Items.size(); ++i) {
        if (Items[i]->Id == id) {
            Swap(i, i - 1);
            return;
        }
    }
}

void TAIConnectionManager::MoveDown(const std::string& id)
{
    if (!DBReady() || Items.size() < 2)
        return;
    // Stops before the last connection, which has no successor to change places with.
    for (std::size_t i = 0; i + 1 < Items.size(); ++i) {
        if (Items[i]->Id == id) {
            Swap(i, i + 1);
            return;
        }
    }
}

// With a callback set, both result and message are its own, and blank fields reach it unchecked.
// Without one the answer is false, and the message names blank fields before the absent callback.
bool TAIConnectionManager::TestConnection(TAIConnection& conn, std::string& errorMessage)
{
    errorMessage.clear();
    if (OnTestConnection)
        return OnTestConnection(conn, errorMessage);
    if (IsBlank(conn.ApiUrl) || IsBlank(conn.ApiKey) || IsBlank(conn.ModelName))
        errorMessage = "API地址、API密钥和模型名不能为空";
    else
        errorMessage = "测试连接功能未配置（未注入OnTestConnection回调）";
    return false;
}

} // namespace zantoro
