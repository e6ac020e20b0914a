/*
 * Checks ClearLeftoversOf on real files in a temporary folder: which temporary entries it deletes,
 * which it leaves, and when it moves a finished workbook into place. The names carry a process id
 * after ".~", and the fixture supplies the id of a process that has ended, so a killed run can be
 * told from a running one. The tests lay out the folder, make one call with the document's path
 * and the recorded workbook's path, and then look at what is left.
 */
#include "app/workflow/Leftovers.h"

#include "support/support_LogCapture.h"
#include "support/support_TempDir.h"

#include <filesystem>
#include <fstream>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zantoro {
namespace {

namespace fs = std::filesystem;

// The id of a process that has ended.
std::string DeadPid()
{
    const pid_t child = ::fork();
    // _exit skips the exit handlers and the buffered output that the child inherited from the test
    // program.
    if (child == 0)
        ::_exit(0);
    // The wait reaps the child. Left as a zombie, its id would still count as an existing process.
    int status = 0;
    ::waitpid(child, &status, 0);
    return std::to_string(child);
}

class LeftoversTest : public ::testing::Test {
protected:
    std::string File(const std::string& name) const { return dir.file(name); }
    void Write(const std::string& name, const std::string& text) const { std::ofstream(File(name)) << text; }
    void Folder(const std::string& name) const { fs::create_directory(File(name)); }
    // symlink_status does not follow links, so a dangling link still counts as present.
    bool Exists(const std::string& name) const { return fs::exists(fs::symlink_status(File(name))); }

    test::TempDir dir;
    test::LogCapture log;
    const std::string dead = DeadPid();
    const std::string book = "校对结果报告20250102030405.xlsx";
};

TEST_F(LeftoversTest, AKilledRunsTemporaryFilesOfThisDocumentGoOthersStay)
{
    // The parent is a live process whose id differs from the test's own.
    const std::string alive = std::to_string(::getppid());
    const std::string own[] = {
        "." + book + ".~" + dead + "-a1b2c3",                           // the workbook's folder
        "." + book + ".~" + dead + "-7",                                // an earlier version's file
        ".报告_AI检查临时_20250102030405678.docx.~" + dead + "-zz99yy", // the copy's folder
    };
    Folder(own[0]);
    Write(own[0] + "/" + book, "finished");
    Write(own[1], "partial");
    Folder(own[2]);
    // In the second name the digit 2 of 报告2 runs straight into the 14 digits of the time stamp, so
    // matching only the prefix 校对结果报告 would take it for a file of 报告.
    const std::string kept[] = {
        "." + book + ".~" + alive + "-a1b2c3",                           // a running process's
        ".校对结果报告220250102030405.xlsx.~" + dead + "-a1b2c3",        // 报告2's
        ".报告2_AI检查临时_20250102030405678.docx.~" + dead + "-a1b2c3", // 报告2's
        "报告_AI检查临时_20250102030405678.docx",                        // no process to ask
    };
    Folder(kept[0]);
    Folder(kept[1]);
    Folder(kept[2]);
    Write(kept[3], "copy");

    ClearLeftoversOf(File("报告.docx"), File("校对结果报告20250101000000.xlsx"));

    for (const auto& name : own)
        EXPECT_FALSE(Exists(name)) << name;
    for (const auto& name : kept)
        EXPECT_TRUE(Exists(name)) << name;
    // The finished workbook there is not the recorded one: nothing is moved into place.
    EXPECT_FALSE(Exists(book));
    // The count is of the entries in own; the workbook inside the first folder is not counted
    // separately.
    EXPECT_TRUE(log.Contains("已清理上次检查中断时遗留的临时文件 3 个: 报告.docx"));
}

TEST_F(LeftoversTest, ARecordedWorkbookThatNeverTookItsNameIsMovedThere)
{
    // Killed after the record named the workbook, before the move.
    const std::string scratch = "." + book + ".~" + dead + "-q1w2e3";
    Folder(scratch);
    Write(scratch + "/" + book, "finished");

    // Here the recorded path is the very name the scratch folder's workbook was to take, which is
    // what makes it worth moving.
    ClearLeftoversOf(File("报告.docx"), File(book));

    EXPECT_FALSE(Exists(scratch));
    ASSERT_TRUE(Exists(book));
    std::ifstream in(File(book));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "finished");
    EXPECT_TRUE(log.Contains("已找回上次检查中断前写好的检查结果文件: " + File(book)));
}

TEST_F(LeftoversTest, ARecordedWorkbookInPlaceIsNeverReplaced)
{
    Write(book, "the user's edits");
    const std::string scratch = "." + book + ".~" + dead + "-q1w2e3";
    Folder(scratch);
    Write(scratch + "/" + book, "finished");

    ClearLeftoversOf(File("报告.docx"), File(book));

    std::ifstream in(File(book));
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the user's edits");
    EXPECT_FALSE(Exists(scratch));
}

} // namespace
} // namespace zantoro
