/*
 * Checks a registry-like store that keeps named values under backslash-separated keys in one file.
 * A key has to be opened before its values can be read or written, and opening another key
 * switches where the calls go. What one instance writes must be visible to a later instance on the
 * same file.
 */
#include "platform/os/UserRegistry.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>

namespace zantoro::os {
namespace {

const char* const kKey = "Software\\MorvaneTech\\LumetraDoc";

TEST(UserRegistryTest, ValuesPersistAcrossInstances)
{
    test::TempDir dir;
    const std::string file = dir.file("registry.ini");
    {
        // The inner block ends this instance before the next one is made, so the values below can
        // come only from the file.
        UserRegistry reg(file);
        // Opening read-only fails for a key that does not exist, while passing true to OpenKey
        // creates it.
        EXPECT_FALSE(reg.OpenKeyReadOnly(kKey));
        ASSERT_TRUE(reg.OpenKey(kKey, true));
        EXPECT_FALSE(reg.ValueExists("Try"));
        reg.WriteInteger("Try", 20250307);
        reg.WriteInteger("Miss", -2);
        reg.WriteString("Name", "中文 值");
        reg.CloseKey();
    }
    UserRegistry reg(file);
    EXPECT_TRUE(reg.KeyExists(kKey));
    EXPECT_FALSE(reg.KeyExists("Software\\Other"));
    ASSERT_TRUE(reg.OpenKeyReadOnly(kKey));
    EXPECT_TRUE(reg.ValueExists("Try"));
    EXPECT_EQ(reg.ReadInteger("Try"), 20250307);
    EXPECT_EQ(reg.ReadInteger("Miss"), -2);
    EXPECT_EQ(reg.ReadString("Name"), "中文 值");
    // An absent string reads as empty, unlike an absent integer, which throws.
    EXPECT_EQ(reg.ReadString("Absent"), "");
    // Keys are separate: the same value name under another key is another value.
    ASSERT_TRUE(reg.OpenKey("Software\\MorvaneTech", true));
    EXPECT_FALSE(reg.ValueExists("Try"));
}

TEST(UserRegistryTest, MissingOrNonIntegerValuesRaise)
{
    test::TempDir dir;
    UserRegistry reg(dir.file("r.ini"));
    EXPECT_THROW(reg.ReadInteger("Try"), RegistryError); // no open key
    ASSERT_TRUE(reg.OpenKey(kKey, true));
    EXPECT_THROW(reg.ReadInteger("Try"), RegistryError);
    // The value now exists but is no integer, which must throw just as absence does.
    reg.WriteString("Try", "soon");
    EXPECT_THROW(reg.ReadInteger("Try"), RegistryError);
    EXPECT_TRUE(reg.DeleteValue("Try"));
    EXPECT_FALSE(reg.ValueExists("Try"));
    EXPECT_FALSE(reg.DeleteValue("Try"));
}

} // namespace
} // namespace zantoro::os
