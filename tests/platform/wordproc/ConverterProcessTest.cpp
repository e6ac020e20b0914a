#include "WordTestUtil.h"

#include "platform/wordproc/WaitHook.h"
#include "support/support_OleBuilder.h"
#include "support/support_Processes.h"
#include "support/support_WaitUntil.h"

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zantoro::wordproc::testing {
namespace {

using test::ConversionScratchFolders;
using test::FileLines;
using test::ProcessEnded;

// Stand-ins for soffice, run once per conversion: one writes a package and
// notes the profile it was given, one starts a child and waits for it
// (noting both process ids).
class ConverterProcessTest : public WordTest {
protected:
    void SetUp() override
    {
        WordTest::SetUp();
        SaveResultPackage();
        converting = Script("converting-soffice",
                            "for a; do case \"$prev\" in --outdir) out=\"$a\";; esac; prev=\"$a\"; done\n"
                            "for a; do case \"$a\" in -env:UserInstallation=*) echo \"${a#*file://}\" >> '" +
                                dir.file("profiles") +
                                "';; esac; done\n"
                                "cp '" +
                                dir.file("result.docx") + "' \"$out/source.docx\"\n");
        hanging =
            Script("hanging-soffice", "for a; do case \"$a\" in -env:UserInstallation=*) echo \"${a#*file://}\" >> '" +
                                          dir.file("profiles") + "';; esac; done\necho $$ >> '" + dir.file("pids") +
                                          "'\nsleep 60 &\necho $! >> '" + dir.file("pids") + "'\nwait\n");
    }
    std::string Convert(const std::string& program)
    {
        return OfficeConverter(program, std::chrono::seconds(180), "")
            .ConvertToDocx(test::BuildOle({{"WordDocument", test::WordFibStream(false)}}), SourceFormat::Doc,
                           "稿件.doc");
    }
    std::vector<std::string> Profiles() { return FileLines(dir.file("profiles")); }

    std::string converting;
    std::string hanging;
};

// The wait runs the thread's hook; when it asks to stop, the converter and
// its child end, the scratch folder goes and the open fails as stopped.
TEST_F(ConverterProcessTest, AStoppedConversionEndsTheConverterAndItsChildren)
{
    int calls = 0;
    ScopedWaitHook hook([&] {
        ++calls;
        return FileLines(dir.file("pids")).size() == 2;
    });
    try {
        Convert(hanging);
        FAIL() << "converted";
    } catch (const automation::AutomationError& e) {
        EXPECT_EQ(std::string(e.what()), "文档转换已中止：稿件.doc");
    }
    EXPECT_GE(calls, 1);
    const auto pids = FileLines(dir.file("pids"));
    ASSERT_EQ(pids.size(), 2u);
    for (const auto& pid : pids)
        EXPECT_TRUE(ProcessEnded(pid)) << "process " << pid << " still runs";
    EXPECT_EQ(ConversionScratchFolders(), 0) << "the scratch folder is removed";
}

// Without a hook on this thread (another thread's hook does not count) a
// conversion just waits for the converter.
TEST_F(ConverterProcessTest, AHookServesOnlyItsOwnThread)
{
    int calls = 0;
    ScopedWaitHook hook([&] {
        ++calls;
        return true;
    });
    std::string bytes;
    std::thread other([&] { bytes = Convert(converting); });
    other.join();
    EXPECT_EQ(bytes.compare(0, 2, "PK"), 0);
    EXPECT_EQ(calls, 0);
}

// One profile serves every conversion of a run; a conversion that had to be
// killed drops it, and the next one starts from a fresh profile.
TEST_F(ConverterProcessTest, ConversionsShareOneProfileUntilOneIsKilled)
{
    Convert(converting);
    Convert(converting);
    auto profiles = Profiles();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_EQ(profiles[0], profiles[1]);
    const auto shared = std::filesystem::path(profiles[0]).parent_path();
    EXPECT_TRUE(std::filesystem::is_directory(shared)) << "kept between conversions";
    EXPECT_EQ(shared.parent_path(), std::filesystem::temp_directory_path());

    {
        ScopedWaitHook hook([&] { return FileLines(dir.file("pids")).size() == 2; });
        EXPECT_THROW(Convert(hanging), automation::AutomationError);
    }
    EXPECT_FALSE(std::filesystem::exists(shared)) << "a killed LibreOffice may leave its profile locked";
    Convert(converting);
    profiles = Profiles();
    ASSERT_EQ(profiles.size(), 4u);
    EXPECT_EQ(profiles[2], profiles[0]) << "the killed one had the shared profile";
    EXPECT_NE(profiles[3], profiles[0]);
}

// While one conversion has the shared profile, a conversion started from
// its wait (events processed meanwhile) takes a private one.
TEST_F(ConverterProcessTest, AConversionStartedDuringAnotherUsesAPrivateProfile)
{
    bool started = false;
    bool done = false;
    ScopedWaitHook hook([&] {
        // The nested conversion's own wait runs this hook too.
        if (!started && FileLines(dir.file("pids")).size() == 2) {
            started = true;
            Convert(converting);
            done = true;
        }
        return done;
    });
    EXPECT_THROW(Convert(hanging), automation::AutomationError);
    EXPECT_TRUE(done);
    const auto profiles = Profiles();
    ASSERT_EQ(profiles.size(), 2u);
    EXPECT_NE(profiles[0], profiles[1]);
    EXPECT_EQ(std::filesystem::path(profiles[1]).parent_path().filename(), "profile")
        << "inside the nested conversion's scratch folder: " << profiles[1];
    EXPECT_EQ(ConversionScratchFolders(), 0);
}

// The shared profile is removed when the program ends.
TEST_F(ConverterProcessTest, TheSharedProfileIsRemovedAtExit)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            Convert(converting);
        } catch (...) {
            std::_Exit(2);
        }
        std::exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    ASSERT_EQ(WEXITSTATUS(status), 0);
    const auto profiles = Profiles();
    ASSERT_EQ(profiles.size(), 1u);
    const auto shared = std::filesystem::path(profiles[0]).parent_path();
    EXPECT_EQ(shared.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_FALSE(std::filesystem::exists(shared));
}

// A program killed while a conversion runs leaves neither the converter
// nor its children behind.
TEST_F(ConverterProcessTest, AKilledProgramLeavesNoConverter)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ScopedWaitHook hook([&] {
            if (FileLines(dir.file("pids")).size() == 2)
                ::raise(SIGKILL);
            return false;
        });
        try {
            Convert(hanging);
        } catch (...) {
        }
        std::_Exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "killed during the conversion";
    const auto pids = FileLines(dir.file("pids"));
    ASSERT_EQ(pids.size(), 2u);
    EXPECT_TRUE(test::WaitUntil([&] { return ProcessEnded(pids[0]) && ProcessEnded(pids[1]); }));
}

} // namespace
} // namespace zantoro::wordproc::testing
