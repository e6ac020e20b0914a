/*
 * Checks how secrets are turned into stored text and back with a key that lives in a file. The
 * fixture points the library at a path inside its own temporary folder, and the first successful
 * ProtectSecret call there creates the key that later calls reuse, so the order of calls within a
 * test matters. Between calls some tests damage the stored text, swap the key path, or change the
 * key file's content or mode. The outcome is read from the returned text, the created flag,
 * CheckKeyFile and the file system.
 */
#include "platform/os/KeyProtection.h"
#include "support/support_TempDir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace zantoro::os {
namespace {

class KeyProtectionTest : public ::testing::Test {
protected:
    // The path is state outside the fixture, so it is set before each test body and set again in
    // TearDown; otherwise one test's path would stay in force after it.
    void SetUp() override { SetKeyFilePath(keyFile()); }
    void TearDown() override { SetKeyFilePath(""); }
    // The folders above the key do not exist at first. Tests that write the file by hand create
    // them, the others expect ProtectSecret to do it.
    std::string keyFile() const { return dir.file("cfg/MorvaneTech/LumetraDoc/key"); }

    test::TempDir dir;
};

TEST_F(KeyProtectionTest, RoundTripWithMarkerAndNoClearText)
{
    const std::string secret = "sk-test-abcdef0123456789";
    const std::string stored = ProtectSecret(secret);
    EXPECT_TRUE(IsProtectedValue(stored));
    // A search with rfind from position 0 can match only there, so this is a starts-with test.
    EXPECT_EQ(stored.rfind(kProtectedPrefix, 0), 0u);
    EXPECT_EQ(stored.find(secret), std::string::npos);
    // A fragment is looked for too, so a text that is merely split or partly masked would also
    // fail.
    EXPECT_EQ(stored.find("abcdef"), std::string::npos);
    EXPECT_EQ(UnprotectSecret(stored), secret);
    // A fresh nonce every time: equal keys do not give equal stored texts.
    EXPECT_NE(ProtectSecret(secret), stored);
    EXPECT_EQ(UnprotectSecret(ProtectSecret("密钥")), "密钥");
}

TEST_F(KeyProtectionTest, KeyFileIsMadeOnceOwnerOnly)
{
    ProtectSecret("x");
    struct stat st {};
    ASSERT_EQ(stat(keyFile().c_str(), &st), 0);
    // The mask drops the file type bits that stat reports in the same field and leaves the
    // permissions.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 32);
    // An unchanged write time after the second call shows that the key was read again, not
    // rewritten.
    const auto before = std::filesystem::last_write_time(keyFile());
    const std::string stored = ProtectSecret("y");
    EXPECT_EQ(std::filesystem::last_write_time(keyFile()), before);
    EXPECT_EQ(UnprotectSecret(stored), "y");
}

TEST_F(KeyProtectionTest, ClearTextFromEarlierIsReadUnchanged)
{
    // Text without the marker is taken as clear text and handed back, not reported as a failure.
    EXPECT_EQ(UnprotectSecret("sk-plain"), "sk-plain");
    EXPECT_EQ(UnprotectSecret(""), "");
    EXPECT_EQ(ProtectSecret(""), "");
}

TEST_F(KeyProtectionTest, AnotherUsersValueDoesNotUnprotect)
{
    // Must run before the path changes, so that the value is bound to the first key.
    const std::string stored = ProtectSecret("sk-theirs");
    // Another user's machine: a different key file.
    SetKeyFilePath(dir.file("other/key"));
    EXPECT_EQ(UnprotectSecret(stored), std::nullopt);
    // No key at all yet, and reading never creates one.
    EXPECT_FALSE(std::filesystem::exists(dir.file("other/key")));
}

TEST_F(KeyProtectionTest, DamagedValuesDoNotUnprotect)
{
    std::string stored = ProtectSecret("sk-value");
    std::string flipped = stored;
    // Any letter but 'A' becomes 'A', and 'A' becomes 'B', so the value is sure to differ from the
    // stored one.
    flipped[flipped.size() - 3] = flipped[flipped.size() - 3] == 'A' ? 'B' : 'A';
    // Four kinds of damage: one changed character, the marker with nothing after it, the marker
    // with three asterisks, and a value cut by its last 8 characters.
    for (const std::string& bad : {flipped, std::string(kProtectedPrefix), std::string(kProtectedPrefix) + "***",
                                   stored.substr(0, stored.size() - 8)})
        EXPECT_EQ(UnprotectSecret(bad), std::nullopt) << bad;
}

TEST_F(KeyProtectionTest, UnusableKeyFileRefusesToProtectAndIsKept)
{
    std::filesystem::create_directories(std::filesystem::path(keyFile()).parent_path());
    // The temporary stream is closed at the end of the statement, so the five bytes are on disk
    // before ProtectSecret looks.
    std::ofstream(keyFile()) << "short";
    // Starts as true so that the check below proves the failing call resets the flag.
    bool created = true;
    EXPECT_THROW(ProtectSecret("sk", &created), KeyProtectionError);
    EXPECT_FALSE(created);
    // The damaged file may still be restored: it is never replaced.
    std::ifstream in(keyFile());
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "short");
    // A folder in the key file's place cannot be used either.
    SetKeyFilePath(dir.path().string());
    EXPECT_THROW(ProtectSecret("sk"), KeyProtectionError);
}

TEST_F(KeyProtectionTest, KeyFileStateTellsMissingFromDamaged)
{
    struct Case {
        const char* what;
        std::string content; // written as the key file; "-" for no file
        KeyFileState expected;
    };
    const Case cases[] = {
        {"no key file", "-", KeyFileState::Missing},
        {"truncated", std::string(10, 'k'), KeyFileState::Damaged},
        {"longer than a key", std::string(100, 'k'), KeyFileState::Damaged},
        {"empty", "", KeyFileState::Damaged},
        {"a key's size", std::string(32, 'k'), KeyFileState::Usable},
    };
    std::filesystem::create_directories(std::filesystem::path(keyFile()).parent_path());
    for (const Case& c : cases) {
        // Removing a file that is not there is no error, so the first round needs no special case.
        std::filesystem::remove(keyFile());
        // The "empty" case still opens the stream and so leaves a file of zero bytes, which must
        // count as damaged, not missing.
        if (c.content != "-")
            std::ofstream(keyFile(), std::ios::binary) << c.content;
        EXPECT_EQ(CheckKeyFile(), c.expected) << c.what;
    }
    std::filesystem::remove(keyFile());
    bool created = false;
    ProtectSecret("sk", &created);
    EXPECT_TRUE(created);
    ProtectSecret("sk", &created);
    EXPECT_FALSE(created) << "only the first call makes the key file";
    EXPECT_EQ(CheckKeyFile(), KeyFileState::Usable);
}

// A writer that dies while it makes the key file leaves no short key file
// behind: the key appears whole or not at all.
TEST_F(KeyProtectionTest, KeyFileAppearsWholeEvenWhenItsWriterDies)
{
    // The child inherits the key path, so both processes work on the same file.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The file size limit kills the writer (SIGXFSZ) part-way through.
        const rlimit limit{10, 10};
        // Ten bytes are allowed but the key needs 32, so the write cannot finish.
        setrlimit(RLIMIT_FSIZE, &limit);
        ProtectSecret("sk");
        // Leaves without running destructors or exit handlers, so a surviving child neither
        // continues the test run nor cleans up what belongs to the parent.
        _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A normal exit would mean the limit was never hit and the checks below prove nothing.
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGXFSZ) << "status " << status;
    EXPECT_EQ(CheckKeyFile(), KeyFileState::Missing);
    bool created = false;
    // Whatever the dead writer left elsewhere must not hinder the next attempt.
    const std::string stored = ProtectSecret("sk", &created);
    EXPECT_TRUE(created);
    EXPECT_EQ(std::filesystem::file_size(keyFile()), 32u);
    EXPECT_EQ(UnprotectSecret(stored), "sk");
}

TEST_F(KeyProtectionTest, KeyFileOthersCouldReadIsNarrowed)
{
    ProtectSecret("x");
    chmod(keyFile().c_str(), 0644);
    // This call finds an existing key with mode 0644 and has to narrow it to 0600 while still
    // using it.
    const std::string stored = ProtectSecret("z");
    struct stat st {};
    ASSERT_EQ(stat(keyFile().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(UnprotectSecret(stored), "z");
}

} // namespace
} // namespace zantoro::os
