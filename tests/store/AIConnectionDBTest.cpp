/*
 * Checks the store of AI connections against a real SQLite file and key file in a temporary
 * folder. Rows get in either through the store or by plain SQL behind its back; results are then
 * read both from the store's list and straight from the table, since the two must agree. Reopening
 * the database stands for a program restart and shows what was really persisted. The path of the
 * key file is state shared by the whole process, so the fixture sets it before the store is used
 * and resets it afterwards.
 */
#include "store/AIConnectionDB.h"
#include "platform/db/DbError.h"
#include "platform/os/KeyProtection.h"
#include "store/SQLiteManager.h"
#include "support/support_KeyFileDamage.h"
#include "support/support_LogCapture.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <set>

using namespace zantoro;

namespace {

// Distinctive enough that finding it in the file's bytes or in a log line can only mean the key
// leaked.
const char* const kSecret = "sk-unit-test-0123456789abcdef";

// The store works through a raw pointer to the database, and both keep their files below dir.
// Members are destroyed in reverse order, so dir must stay declared first and store last.
class AIConnectionDBTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Must come before Reopen: loading may decrypt keys, and that has to use this test's key
        // file and no other. The file itself does not exist yet; the first protected save makes
        // it.
        os::SetKeyFilePath(dir.file("config/key"));
        Reopen();
    }
    void TearDown() override
    {
        store.reset();
        db.reset();
        // The path outlives the fixture object, so it must not go on naming this test's folder.
        os::SetKeyFilePath("");
    }
    // Also serves as the restart inside a test. It destroys the store with the connections it
    // owns, so pointers from Add or FindById are dead afterwards and must be looked up again by
    // id.
    void Reopen()
    {
        store.reset();
        db = std::make_unique<TSQLiteManager>(dir.file("ai_conn.data"));
        ASSERT_TRUE(db->IsInitialized());
        store = std::make_unique<TAIConnectionManager>(db.get());
        // Runs on a new file and on one that already has the table; in the second case the rows
        // must survive, as the tests that reopen rely on it.
        store->EnsureTable();
        store->LoadAll();
    }
    // Bypasses the store, so rows can hold values it would not write itself; the store sees them
    // after LoadAll. extra and extraValues each start with a comma and must list the same number
    // of columns and values. The text is pasted into the SQL, so id and name must not contain a
    // single quote.
    void InsertRaw(const std::string& id, const std::string& name, int sortOrder, const std::string& extra = "",
                   const std::string& extraValues = "")
    {
        db->ExecSQL("INSERT INTO ai_connections (id, name, api_url, api_key, model_name, sort_order" + extra +
                    ") VALUES ('" + id + "', '" + name + "', 'https://u', '', 'm', " + std::to_string(sortOrder) +
                    extraValues + ")");
    }
    std::string Raw(const std::string& column, const std::string& id)
    {
        auto q = db->CreateQuery();
        q->SetSQL("SELECT " + column + " FROM ai_connections WHERE id = :id");
        q->BindText("id", id);
        q->Open();
        return q->Eof() ? "<none>" : q->Field(0).AsString();
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (int i = 0; i < store->Count(); ++i)
            out.push_back(store->GetItem(i)->Name);
        return out;
    }
    // Returns a pointer to the object the store now owns; it is valid until that connection is
    // deleted or the store is replaced. No id is set here, so callers read it from the result.
    // When Save throws, nothing is returned.
    TAIConnection* Add(const std::string& name, int sortOrder, const std::string& key = kSecret)
    {
        auto c = std::make_unique<TAIConnection>();
        c->Name = name;
        c->ApiUrl = "https://api.example.com/v1";
        c->ApiKey = key;
        c->ModelName = "model";
        c->SortOrder = sortOrder;
        // Taken before the move, which leaves c empty.
        TAIConnection* raw = c.get();
        store->Save(std::move(c));
        return raw;
    }

    test::TempDir dir;
    std::unique_ptr<TSQLiteManager> db;
    std::unique_ptr<TAIConnectionManager> store;
};

TEST_F(AIConnectionDBTest, LoadsInStoreOrderWithDefaultsAndFallbacks)
{
    // Three odd values in one row: a provider code in lower case, a default flag other than 0 or
    // 1, and text in a numeric column, which is read as 0.
    InsertRaw("{B}", "b", 1, ", provider, is_default, rpm", ", 'deepseek', 2, 'fast'");
    // An unreadable date must not keep the row from loading.
    InsertRaw("{C}", "c", 0, ", created_at", ", 'not a date'");
    InsertRaw("{A}", "a", 1, ", provider, created_at", ", 'Nonsense', '2024-05-06 07:08:09'");
    store->LoadAll();
    // "c" has order 0 and leads. "a" and "b" tie at 1, and "a" comes first although it was
    // inserted last, so insertion order does not decide a tie.
    EXPECT_EQ(Names(), (std::vector<std::string>{"c", "a", "b"}));
    TAIConnection* b = store->FindById("{B}");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Provider, TAIProvider::apDeepSeek);
    EXPECT_FALSE(b->IsDefault); // only 1 means default
    EXPECT_EQ(b->Rpm, 0);
    EXPECT_EQ(store->FindById("{A}")->Provider, TAIProvider::apCustom);
    // This is 07:08:09 on that day in UTC: the stored text is read as UTC whatever the machine's
    // time zone.
    EXPECT_EQ(std::chrono::system_clock::to_time_t(store->FindById("{A}")->CreatedAt), 1714979289);
    EXPECT_EQ(store->GetDefault()->Id, "{C}");  // no default: the first item
    EXPECT_EQ(store->FindById("{b}"), nullptr); // ids compare case-sensitively
    EXPECT_EQ(store->GetItem(3), nullptr);
    EXPECT_EQ(store->GetItem(-1), nullptr);

    // The next Save writes the code back in its own spelling.
    store->Save(b);
    EXPECT_EQ(Raw("provider", "{B}"), "DeepSeek");

    db->ExecSQL("DELETE FROM ai_connections");
    store->LoadAll();
    EXPECT_EQ(store->GetDefault(), nullptr);
}

TEST_F(AIConnectionDBTest, SaveInsertsThenUpdatesAndResetsTaskLimitOnModelChanges)
{
    // Add hands over ownership and inserts; the Save below takes a plain pointer to an object the
    // store already holds and updates its row, so the count stays 1.
    TAIConnection* c = Add("conn", 0);
    EXPECT_EQ(store->Count(), 1);
    store->Save(c);
    EXPECT_EQ(store->Count(), 1);

    // The cases run in order on the same connection and their changes add up. A limit belongs to a
    // model, address and context length, so changing one of these clears it, even when only the
    // letter case of the model name differs.
    struct Case {
        const char* what;
        void (*change)(TAIConnection&);
        bool resets;
    } cases[] = {
        {"name", [](TAIConnection& x) { x.Name += "2"; }, false},
        {"description", [](TAIConnection& x) { x.Description += "d"; }, false},
        {"key", [](TAIConnection& x) { x.ApiKey += "x"; }, false},
        {"model case", [](TAIConnection& x) { x.ModelName = "MODEL"; }, true},
        {"url", [](TAIConnection& x) { x.ApiUrl += "/"; }, true},
        {"context", [](TAIConnection& x) { x.ContextLength += 1; }, true},
    };
    for (const auto& k : cases) {
        // The limit is saved on its own first, so that the second Save differs from the stored row
        // just by the change under test.
        c->TaskTextLimit = 1234;
        store->Save(c);
        k.change(*c);
        store->Save(c);
        EXPECT_EQ(c->TaskTextLimit, k.resets ? 0 : 1234) << k.what;
        EXPECT_EQ(Raw("task_text_limit", c->Id), k.resets ? "0" : "1234") << k.what;
    }
    // Destroys the object c points to; from here on the connection is read from the new store.
    Reopen();
    ASSERT_EQ(store->Count(), 1);
    EXPECT_EQ(store->GetItem(0)->ModelName, "MODEL");
    EXPECT_EQ(store->GetItem(0)->ApiKey, std::string(kSecret) + "x");
}

TEST_F(AIConnectionDBTest, ByteIdenticalNameRaisesAndAddsNothing)
{
    Add("same", 0);
    EXPECT_THROW(Add("same", 1), db::DbError);
    // The refused object must not stay in the list when its insert fails.
    EXPECT_EQ(store->Count(), 1);
    EXPECT_NO_THROW(Add("Same", 1)); // the table compares bytes
}

TEST_F(AIConnectionDBTest, NameExists)
{
    // The check ignores the case of Latin letters, unlike the table, which accepts "same" beside
    // "Same". It compares whole names, so "中文" does not match "中文名". The second argument is the id
    // to leave out, which lets a connection keep its own name while it is edited.
    TAIConnection* a = Add("DeepSeek主", 0);
    Add("中文名", 1);
    EXPECT_TRUE(store->NameExists("deepseek主", ""));
    EXPECT_TRUE(store->NameExists("DEEPSEEK主", "{OTHER}"));
    EXPECT_FALSE(store->NameExists("deepseek主", a->Id));
    EXPECT_TRUE(store->NameExists("中文名", a->Id));
    EXPECT_FALSE(store->NameExists("中文", ""));
    EXPECT_FALSE(store->NameExists("deepseek", ""));
}

TEST_F(AIConnectionDBTest, ApiKeyIsNeverStoredOrLoggedInClearText)
{
    // Starts before the first save so that the lines logged by it are searched too.
    test::LogCapture capture;
    TAIConnection* c = Add("k", 0);
    const std::string id = c->Id;
    const std::string stored = Raw("api_key", id);
    EXPECT_TRUE(os::IsProtectedValue(stored));
    EXPECT_EQ(stored.find(kSecret), std::string::npos);
    // An update, a change of default and a move follow, because each of these paths could write or
    // log the key on its own.
    store->Save(c);
    store->SetDefault(c->Id);
    store->MoveUp(c->Id);
    Reopen();
    ASSERT_NE(store->FindById(id), nullptr);
    EXPECT_EQ(store->FindById(id)->ApiKey, kSecret);
    // Nothing in the file's bytes and nothing in the log carries the key.
    db.reset();
    store.reset();
    // Read after the database is closed, so that what was saved has reached the file.
    std::ifstream in(dir.file("ai_conn.data"), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(bytes.find(kSecret), std::string::npos);
    for (const auto& line : capture.Lines())
        EXPECT_EQ(line.find(kSecret), std::string::npos) << line;
}

TEST_F(AIConnectionDBTest, ClearTextKeyFromEarlierIsReadAndProtectedOnSave)
{
    InsertRaw("{OLD}", "old", 0);
    // The row was inserted with an empty key; being the only one, it needs no WHERE.
    db->ExecSQL("UPDATE ai_connections SET api_key = 'sk-legacy-plain'");
    store->LoadAll();
    TAIConnection* c = store->FindById("{OLD}");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ApiKey, "sk-legacy-plain");
    // The key was not changed, yet this save must replace the clear text by a protected value. The
    // reopen below proves that the value decrypts to the same key.
    store->Save(c);
    EXPECT_NE(Raw("api_key", "{OLD}"), "sk-legacy-plain");
    EXPECT_TRUE(os::IsProtectedValue(Raw("api_key", "{OLD}")));
    Reopen();
    EXPECT_EQ(store->FindById("{OLD}")->ApiKey, "sk-legacy-plain");
}

TEST_F(AIConnectionDBTest, KeyOfAnotherUserLoadsEmptyAndStaysStoredUntilReplaced)
{
    TAIConnection* c = Add("copied", 0);
    const std::string id = c->Id;
    const std::string stored = Raw("api_key", id);
    // The file moves to another user, who has another key file.
    os::SetKeyFilePath(dir.file("other-user/key"));
    Reopen();
    // The old pointer died in Reopen.
    c = store->FindById(id);
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->ApiKey, "");
    std::string error;
    EXPECT_FALSE(store->TestConnection(*c, error));
    EXPECT_EQ(error, "API地址、API密钥和模型名不能为空");

    c->Description = "edited";
    store->Save(c);
    // An empty key in memory means "unreadable" here, not "cleared". Saving another field must
    // leave the stored value byte for byte, or the key would be lost to the user who can still
    // decrypt it.
    EXPECT_EQ(Raw("api_key", id), stored);
    EXPECT_EQ(Raw("description", id), "edited");

    c->ApiKey = "sk-new-own";
    store->Save(c);
    EXPECT_NE(Raw("api_key", id), stored);
    Reopen();
    EXPECT_EQ(store->FindById(id)->ApiKey, "sk-new-own");
}

// A key file that is missing, damaged or not the one the keys were protected
// with: the keys are reported once at load, per connection on request, and no
// key file appears without the log saying so; a damaged one is never replaced.
TEST_F(AIConnectionDBTest, KeysThatCannotBeDecryptedAreReportedNeverSilentlyEmptied)
{
    int n = 0;
    for (const test::KeyFileDamage& c : test::KeyFileDamages()) {
        SCOPED_TRACE(c.what);
        // A folder of its own for each case, so the first Add below makes a new key file that the
        // earlier damage has not touched.
        const std::string keyFile = dir.file("case" + std::to_string(++n) + "/key");
        os::SetKeyFilePath(keyFile);
        db->ExecSQL("DELETE FROM ai_connections");
        const std::string a = Add("甲", 0)->Id;
        const std::string b = Add("乙", 1)->Id;
        // Goes into the table behind the store and is picked up by the LoadAll below. Its key is
        // clear text and needs no key file, so it must load and stay out of the report.
        InsertRaw("{PLAIN}", "plain", 2);
        db->ExecSQL("UPDATE ai_connections SET api_key = 'sk-legacy-plain' WHERE id = '{PLAIN}'");
        c.apply(keyFile);
        // Taken after the damage and before loading, to show later that neither loading nor a
        // refused save touched the file. The size is asked for only when the file exists, because
        // file_size throws otherwise.
        const bool existed = std::filesystem::exists(keyFile);
        const auto before = existed ? std::filesystem::file_size(keyFile) : 0;

        test::LogCapture capture;
        store->LoadAll();
        std::vector<std::string> reports;
        for (const auto& m : capture.Messages())
            if (m.find("无法解密") != std::string::npos)
                reports.push_back(m);
        // One message must name both connections, not one message each.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("\"甲\"、\"乙\""), std::string::npos) << reports[0];
        EXPECT_EQ(reports[0].find("plain"), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find(c.reason), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find(keyFile), std::string::npos) << reports[0];
        // A reload (the connection manager opens and closes) names them no more.
        capture.Clear();
        store->LoadAll();
        EXPECT_FALSE(capture.Contains("无法解密")) << "named again at a reload";
        EXPECT_EQ(store->FindById(a)->ApiKey, "");
        EXPECT_NE(store->UnreadableKeyNotice(a).find(c.reason), std::string::npos);
        EXPECT_NE(store->UnreadableKeyNotice(b), "");
        EXPECT_EQ(store->UnreadableKeyNotice("{PLAIN}"), "");
        EXPECT_EQ(std::filesystem::exists(keyFile), existed) << "loading made or removed a key file";

        capture.Clear();
        TAIConnection* plain = store->FindById("{PLAIN}");
        plain->Description = "edited";
        // Saving the clear text key has to protect it, which needs a usable key file. A damaged
        // file makes the save throw, a missing one is created anew, and in the remaining case the
        // file present is used.
        if (c.kind == test::KeyFileDamage::Damaged) {
            EXPECT_THROW(store->Save(plain), os::KeyProtectionError);
            EXPECT_EQ(std::filesystem::file_size(keyFile), before) << "the damaged key file was replaced";
        } else {
            store->Save(plain);
            EXPECT_TRUE(os::IsProtectedValue(Raw("api_key", "{PLAIN}")));
        }
        if (c.kind == test::KeyFileDamage::Missing) {
            EXPECT_TRUE(std::filesystem::exists(keyFile));
            EXPECT_TRUE(capture.Contains("已新建本机密钥文件：" + keyFile)) << "a key file made silently";
            EXPECT_TRUE(capture.Contains("此前保存的API密钥无法用它解密"));
            // The other keys stay unreadable, and their notice now says why.
            EXPECT_NE(store->UnreadableKeyNotice(a).find("原本机密钥文件已不存在，现已新建"), std::string::npos);
        } else {
            EXPECT_FALSE(capture.Contains("已新建本机密钥文件"));
        }
        for (const auto& line : capture.Lines())
            EXPECT_EQ(line.find("sk-legacy-plain"), std::string::npos);
    }
}

TEST_F(AIConnectionDBTest, TheFirstKeyFileIsAnnouncedToo)
{
    test::LogCapture capture;
    const std::string keyFile = dir.file("config/key");
    // Opening the database and loading an empty table must not make a key file; the save of the
    // first key does.
    ASSERT_FALSE(std::filesystem::exists(keyFile));
    Add("first", 0);
    EXPECT_TRUE(capture.Contains("已新建本机密钥文件：" + keyFile));
    // No key was saved before, so the warning that earlier keys cannot be decrypted would be false
    // here.
    EXPECT_FALSE(capture.Contains("此前保存的API密钥"));
    capture.Clear();
    Add("second", 1);
    EXPECT_FALSE(capture.Contains("已新建本机密钥文件"));
}

TEST_F(AIConnectionDBTest, SetDefaultAndDelete)
{
    TAIConnection* a = Add("a", 0);
    TAIConnection* b = Add("b", 1);
    // Copies, because the id inside b is gone once b is deleted.
    const std::string aId = a->Id, bId = b->Id;
    store->SetDefault(bId);
    EXPECT_EQ(store->GetDefault()->Id, bId);
    EXPECT_FALSE(a->IsDefault);
    EXPECT_EQ(Raw("is_default", bId), "1");

    // An unknown id still clears the old default, so both flags read 0 and GetDefault falls back
    // to the first item.
    store->SetDefault("{NOT-STORED}");
    EXPECT_EQ(Raw("is_default", aId) + Raw("is_default", bId), "00");
    EXPECT_EQ(store->GetDefault()->Id, aId);

    store->Delete("{NOT-STORED}");
    EXPECT_EQ(store->Count(), 2);
    store->Delete(b->Id); // the id of the very item that is freed
    EXPECT_EQ(store->Count(), 1);
    EXPECT_EQ(store->FindById(bId), nullptr);
    EXPECT_EQ(Raw("name", bId), "<none>");
}

TEST_F(AIConnectionDBTest, MoveUpAndDown)
{
    Add("A", 0);
    Add("B", 1);
    Add("C", 2);
    const std::string a = store->GetItem(0)->Id, b = store->GetItem(1)->Id, c = store->GetItem(2)->Id;
    // Moving the first item up, the last one down or an unknown id changes nothing and does not
    // throw.
    store->MoveUp(a);
    store->MoveDown(c);
    store->MoveUp("{NOT-STORED}");
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Raw("sort_order", a), "0");

    // A and B trade places and stored orders: A goes from 0 to 1, B from 1 to 0.
    store->MoveDown(a);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "A", "C"}));
    EXPECT_EQ(Raw("sort_order", a), "1");
    EXPECT_EQ(Raw("sort_order", b), "0");
    store->MoveUp(c);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C", "A"}));
    store->LoadAll();
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "C", "A"}));
}

// The order the store shows is the order the next load gives: orders stay
// distinct, also where a delete let a new connection (which takes the count)
// share a value with an old one, or where an older file holds equal values.
TEST_F(AIConnectionDBTest, DeleteAddMoveReloadKeepsTheOrder)
{
    Add("A", 0);
    Add("B", 1);
    Add("C", 2);
    store->Delete(store->GetItem(0)->Id);
    // Two connections are left, so Z is saved with order 2, the value C was given at the start.
    Add("Z", store->Count());
    const std::string z = store->GetItem(2)->Id;
    store->MoveUp(z);
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "Z", "C"}));
    store->LoadAll();
    EXPECT_EQ(Names(), (std::vector<std::string>{"B", "Z", "C"}));
    // A set drops equal values, so it holds three entries only if the three orders differ.
    std::set<std::string> orders;
    for (int i = 0; i < store->Count(); ++i)
        orders.insert(Raw("sort_order", store->GetItem(i)->Id));
    EXPECT_EQ(orders.size(), 3u) << "orders shared by two connections";

    db->ExecSQL("DELETE FROM ai_connections");
    // Both rows have order 1. Merely swapping the two values would change nothing, so the move has
    // to give them different ones.
    InsertRaw("{X}", "x", 1);
    InsertRaw("{Y}", "y", 1);
    store->LoadAll();
    store->MoveDown("{X}");
    EXPECT_EQ(Names(), (std::vector<std::string>{"y", "x"}));
    store->LoadAll();
    EXPECT_EQ(Names(), (std::vector<std::string>{"y", "x"}));
}

// A statement that fails half way through a move or a delete leaves table
// and memory as they were.
TEST_F(AIConnectionDBTest, AFailingSecondUpdateLeavesNoHalfChange)
{
    Add("A", 0);
    Add("B", 1);
    Add("C", 2);
    const std::string a = store->GetItem(0)->Id, b = store->GetItem(1)->Id;
    // Refuses any update of B's order while updates of other rows pass. ABORT undoes just the
    // failing statement, so a change already made to A is taken back only if the store rolls back
    // the whole move.
    db->ExecSQL("CREATE TRIGGER refuse_b BEFORE UPDATE OF sort_order ON ai_connections WHEN OLD.id = '" + b +
                "' BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(store->MoveDown(a), db::DbError);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Raw("sort_order", a) + Raw("sort_order", b), "01");
    // The list order alone would not show a SortOrder that was changed in memory before the
    // failure.
    EXPECT_EQ(store->GetItem(0)->SortOrder, 0);
    EXPECT_EQ(store->GetItem(1)->SortOrder, 1);

    // Deleting A renumbers B, which the trigger refuses: A stays.
    EXPECT_THROW(store->Delete(a), db::DbError);
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(Raw("name", a), "A");
    EXPECT_EQ(store->GetItem(2)->SortOrder, 2);
    store->LoadAll();
    EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
}

TEST_F(AIConnectionDBTest, WithoutReadyDatabaseNothingHappens)
{
    Add("kept", 0);
    const std::string kept = store->GetItem(0)->Id;
    // SQLite does not create missing folders, so opening fails; the check further down makes sure
    // no folder was made either.
    TSQLiteManager failed(dir.file("missing/folder/ai_conn.data"));
    ASSERT_FALSE(failed.IsInitialized());
    TAIConnectionManager none(&failed);
    // Each operation must stop before it asks the failed database for a
    // query, which would throw.
    EXPECT_NO_THROW(none.EnsureTable());
    EXPECT_NO_THROW(none.LoadAll());
    EXPECT_EQ(none.Count(), 0);
    auto c = std::make_unique<TAIConnection>();
    c->Name = "n";
    c->ApiKey = kSecret;
    // The store takes the object even though it cannot save it, and must not list it.
    EXPECT_NO_THROW(none.Save(std::move(c)));
    EXPECT_EQ(none.Count(), 0);
    EXPECT_NO_THROW(none.SetDefault(kept));
    EXPECT_NO_THROW(none.Delete(kept));
    EXPECT_FALSE(std::filesystem::exists(dir.file("missing")));
    // No database at all is the second way of not being ready and must be just as quiet.
    TAIConnectionManager nullDb(nullptr);
    EXPECT_NO_THROW(nullDb.EnsureTable());
    EXPECT_NO_THROW(nullDb.LoadAll());
    EXPECT_NO_THROW(nullDb.SetDefault(kept));
    EXPECT_NO_THROW(nullDb.Delete(kept));
    EXPECT_EQ(nullDb.Count(), 0);
    // The ready store saw none of it.
    EXPECT_EQ(Raw("name", kept), "kept");
    EXPECT_EQ(Raw("is_default", kept), "0");
}

TEST_F(AIConnectionDBTest, TestConnectionUsesCallbackOrExplains)
{
    TAIConnection c;
    // Old text, so that a call which forgets to set the message is noticed.
    std::string error = "stale";
    c.ApiUrl = "https://u";
    c.ApiKey = "k";
    // Spaces, tabs and line breaks alone count as empty.
    c.ModelName = " \t\r\n";
    EXPECT_FALSE(store->TestConnection(c, error));
    EXPECT_EQ(error, "API地址、API密钥和模型名不能为空");
    // With all three fields filled, the check gets as far as the missing callback.
    c.ModelName = "m";
    EXPECT_FALSE(store->TestConnection(c, error));
    EXPECT_EQ(error, "测试连接功能未配置（未注入OnTestConnection回调）");

    TAIConnection* seen = nullptr;
    store->SetOnTestConnection([&](TAIConnection& conn, std::string& message) {
        seen = &conn;
        message = "回调";
        return true;
    });
    error = "stale";
    EXPECT_TRUE(store->TestConnection(c, error));
    // The callback gets the caller's own object, not a copy.
    EXPECT_EQ(seen, &c);
    EXPECT_EQ(error, "回调");
    // An exception from the callback reaches the caller instead of becoming a failed test. The
    // return type is spelled out because a body that only throws would be deduced as void.
    store->SetOnTestConnection([](TAIConnection&, std::string&) -> bool { throw std::runtime_error("boom"); });
    EXPECT_THROW(store->TestConnection(c, error), std::runtime_error);
}

} // namespace
