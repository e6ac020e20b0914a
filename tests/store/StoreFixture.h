#pragma once

#include "platform/os/KeyProtection.h"
#include "store/SQLiteManager.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace zantoro::test {

// A "lumetra.idx" in a temporary folder, opened as the program does at start
// and set as GlobalDB; cleared again afterwards. The key file for protected
// values lives in the same folder.
class StoreFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        os::SetKeyFilePath(dir.file("config/key"));
        OpenGlobal();
    }
    void TearDown() override
    {
        SetGlobalDB(nullptr);
        db.reset();
        os::SetKeyFilePath("");
    }

    void OpenGlobal()
    {
        SetGlobalDB(nullptr);
        db = std::make_unique<TSQLiteManager>(dir.file("lumetra.idx"));
        ASSERT_TRUE(db->IsInitialized()) << db->GetLastError();
        SetGlobalDB(db.get());
        CreateCheckTables();
        InitDefaultSettings();
    }

    // One value of a one-row select on GlobalDB.
    std::string Scalar(const std::string& sql)
    {
        auto q = db->CreateQuery();
        q->SetSQL(sql);
        q->Open();
        return q->Eof() ? std::string("<none>") : q->Field(0).AsString();
    }
    int Count(const std::string& table) { return std::stoi(Scalar("SELECT COUNT(*) FROM " + table)); }

    TempDir dir;
    std::unique_ptr<TSQLiteManager> db;
};

} // namespace zantoro::test
