/*
 * Exercises scratch folders made next to a target file: their creation and naming, moves out of
 * them, and the clean-up of those left by dead processes. The folder name links these parts, since
 * it carries the target's name and the process id, which ParseScratchName reads back and
 * RemoveStaleScratch uses to decide what may go. The fixture gives each test its own temporary
 * folder, so real files, links and permissions are checked. The cutting of UTF-8 text and the
 * Chinese error texts are tested without it.
 */
#include "platform/core/ScratchBeside.h"

#include "platform/core/Exception.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zantoro {
namespace {

namespace fs = std::filesystem;

class ScratchBesideTest : public ::testing::Test {
protected:
    ScratchBesideTest()
    {
        // mkdtemp writes the generated name over the X's, so the pattern has to be a writable
        // array and not a pointer to a literal.
        char pattern[] = "/tmp/zantoro-scratch-test-XXXXXX";
        folder = ::mkdtemp(pattern);
    }
    ~ScratchBesideTest() override { fs::remove_all(folder); }
    std::string File(const std::string& name) const { return folder + "/" + name; }
    static void Write(const std::string& path, const std::string& text) { std::ofstream(path) << text; }
    static std::string Read(const std::string& path)
    {
        std::ifstream in(path);
        return {std::istreambuf_iterator<char>(in), {}};
    }
    std::string folder;
};

// The limit counts bytes, and a character that does not fit whole is dropped. 甲 and 乙 take three
// bytes each, so a limit of 5 keeps only 甲 and a limit of 2 keeps nothing; the emoji takes four,
// so "a😀" needs 5.
TEST(CutUtf8Test, CutsOnACharacterBoundary)
{
    const struct {
        std::string text;
        std::size_t max;
        std::string want;
    } cases[] = {
        {"abc", 5, "abc"}, {"abc", 2, "ab"}, {"甲乙", 6, "甲乙"}, {"甲乙", 5, "甲"}, {"甲乙", 4, "甲"},
        {"甲乙", 3, "甲"}, {"甲乙", 2, ""},  {"a😀", 4, "a"},      {"", 0, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CutUtf8(c.text, c.max), c.want) << c.text << " " << c.max;
}

TEST_F(ScratchBesideTest, TheFolderIsPrivateNamedAfterTheTargetAndGoesWithItsContent)
{
    std::string made;
    {
        // The inner block ends the scratch object's life before the last check; the path is copied
        // out first because it is needed afterwards.
        ScratchBeside scratch(File("结果.xlsx"));
        made = scratch.Folder();
        struct stat st {};
        ASSERT_EQ(::lstat(made.c_str(), &st), 0);
        EXPECT_TRUE(S_ISDIR(st.st_mode));
        // Only the owner may list, enter or change the folder.
        EXPECT_EQ(st.st_mode & 0777, 0700u);
        ScratchName name;
        ASSERT_TRUE(ParseScratchName(fs::path(made).filename().string(), name)) << made;
        EXPECT_EQ(name.target, "结果.xlsx");
        EXPECT_EQ(name.pid, ::getpid());
        Write(scratch.Inside("a"), "x");
    }
    EXPECT_FALSE(fs::exists(made));
}

TEST_F(ScratchBesideTest, ALongTargetNameStillGivesAFolderWithinTheNameLimit)
{
    // 84 characters of three bytes plus ".xl" give 252 + 3 = 255 bytes. The folder name adds a
    // dot, the process id and a suffix, so the target part has to be shortened to fit.
    std::string name;
    for (int i = 0; i < 84; ++i)
        name += "长";
    name += ".xl"; // 255 bytes
    ScratchBeside scratch(File(name));
    const std::string folderName = fs::path(scratch.Folder()).filename().string();
    EXPECT_LE(folderName.size(), kNameMax);
    ScratchName parsed;
    ASSERT_TRUE(ParseScratchName(folderName, parsed));
    // The shortened target is still a prefix of the real name, so it can be matched to its
    // document.
    EXPECT_TRUE(name.starts_with(parsed.target));
}

TEST_F(ScratchBesideTest, MovesReplaceALinkInsteadOfFollowingIt)
{
    const std::string outside = File("outside");
    Write(outside, "keep");
    const std::string target = File("target");
    fs::create_symlink(outside, target);
    ScratchBeside scratch(target);
    Write(scratch.Inside("f"), "new");
    scratch.MoveOver(scratch.Inside("f"), target);
    EXPECT_EQ(Read(outside), "keep");
    // symlink_status looks at the entry itself; following a link here would hide that the target
    // is still one.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(target)));
    EXPECT_EQ(Read(target), "new");

    // An exclusive move refuses any name that exists, a dangling link too.
    const std::string dangling = File("dangling");
    fs::create_symlink(File("nowhere"), dangling);
    Write(scratch.Inside("g"), "g");
    // A refused move leaves the source in place, which is why the same file can be tried again
    // below and finally moved to a free name.
    EXPECT_FALSE(scratch.MoveToFreeName(scratch.Inside("g"), dangling));
    EXPECT_FALSE(scratch.MoveToFreeName(scratch.Inside("g"), target));
    // Had the move followed the dangling link, this file would now exist.
    EXPECT_FALSE(fs::exists(File("nowhere")));
    EXPECT_TRUE(scratch.MoveToFreeName(scratch.Inside("g"), File("free")));
    EXPECT_EQ(Read(File("free")), "g");
}

// A valid entry is a dot, the target, ".~", a process id in digits, a dash and a suffix. An empty
// target, an empty suffix, a letter in the process id or a dot in the suffix makes it invalid.
TEST(ScratchNameTest, ReadsTheNamesOfEveryVersion)
{
    const struct {
        std::string entry;
        bool ok;
        std::string target;
        long pid;
    } cases[] = {
        {".结果.xlsx.~123-aB3xYz", true, "结果.xlsx", 123},
        {".结果.xlsx.~4567-0", true, "结果.xlsx", 4567}, // earlier versions: a counter
        {"结果.xlsx.~123-aB3xYz", false, "", 0},         // not hidden
        {".结果.xlsx.~12a-aB3xYz", false, "", 0},
        {".结果.xlsx.~123-", false, "", 0},
        {".结果.xlsx.~123-ab.c", false, "", 0},
        {".~123-abcdef", false, "", 0},
        {".结果.xlsx", false, "", 0},
    };
    for (const auto& c : cases) {
        ScratchName name;
        EXPECT_EQ(ParseScratchName(c.entry, name), c.ok) << c.entry;
        if (c.ok) {
            EXPECT_EQ(name.target, c.target);
            EXPECT_EQ(name.pid, c.pid);
        }
    }
}

TEST_F(ScratchBesideTest, OnlyLeftoversOfDeadProcessesThatBelongAreRemoved)
{
    // A process id that is surely not running: a child that has ended.
    const pid_t dead = ::fork();
    // _exit ends the child at once, without running the exit handlers or test code inherited from
    // the parent.
    if (dead == 0)
        ::_exit(0);
    // Until it is waited for, an ended child remains as a zombie and its process id still counts
    // as existing.
    int status = 0;
    ::waitpid(dead, &status, 0);
    const std::string d = std::to_string(dead);
    const std::string alive = std::to_string(::getppid());
    fs::create_directory(File(".甲.xlsx.~" + d + "-abcdef"));
    Write(File(".甲.xlsx.~" + d + "-abcdef/甲.xlsx"), "finished");
    Write(File(".甲.xlsx.~" + d + "-3"), "old style");
    fs::create_directory(File(".甲.xlsx.~" + alive + "-abcdef")); // still running
    fs::create_directory(File(".乙.xlsx.~" + d + "-abcdef"));     // another document's
    // A link with a matching name and a dead process id must neither be removed nor followed into
    // the folder it points to.
    fs::create_symlink(File("elsewhere"), File(".甲.xlsx.~" + d + "-zzzzzz"));
    fs::create_directory(File("elsewhere"));
    Write(File("elsewhere/keep"), "k");

    std::vector<std::string> seen;
    const int removed = RemoveStaleScratch(
        folder, [](const std::string& target) { return target == "甲.xlsx"; },
        [&](const std::string& path, const ScratchName& name) {
            seen.push_back(fs::path(path).filename().string() + "|" + name.target);
        });
    // Both the folder and the plain file of the older style are counted, but the callback hears
    // only of the folder.
    EXPECT_EQ(removed, 2);
    EXPECT_EQ(seen, std::vector<std::string>{".甲.xlsx.~" + d + "-abcdef|甲.xlsx"});
    EXPECT_FALSE(fs::exists(File(".甲.xlsx.~" + d + "-abcdef")));
    EXPECT_FALSE(fs::exists(File(".甲.xlsx.~" + d + "-3")));
    EXPECT_TRUE(fs::exists(File(".甲.xlsx.~" + alive + "-abcdef")));
    EXPECT_TRUE(fs::exists(File(".乙.xlsx.~" + d + "-abcdef")));
    EXPECT_TRUE(fs::exists(fs::symlink_status(File(".甲.xlsx.~" + d + "-zzzzzz"))));
    EXPECT_TRUE(fs::exists(File("elsewhere/keep")));
}

TEST(DescribeFileErrorTest, SaysInChineseWhatToDo)
{
    struct Case {
        int err;
        const char* start;
    };
    const Case cases[] = {
        {EACCES, "文档所在的文件夹无法写入"},
        {EROFS, "文档所在的文件夹无法写入"},
        {ENOSPC, "磁盘空间已满"},
        {EIO, "读写文档所在的文件夹时磁盘出错"},
        {EBUSY, "文档所在的文件夹正被另一个程序占用"},
        {ENOMEM, "内存不足"},
        {ENAMETOOLONG, "文件名过长"},
        {ENOENT, "文件夹不存在"},
    };
    // ENAMETOOLONG and ENOENT have sentences of their own here, although FailureKindOfErrno gives
    // None for them.
    for (const Case& c : cases) {
        const std::string text = DescribeFileError(c.err);
        EXPECT_TRUE(text.starts_with(c.start)) << c.err << ": " << text;
        // The system's own text stays after the sentence.
        EXPECT_TRUE(text.ends_with(std::string("（") + std::strerror(c.err) + "）")) << text;
    }
}

} // namespace
} // namespace zantoro
