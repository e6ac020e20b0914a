#include "WordTestUtil.h"

#include "platform/wordproc/OfficeListener.h"
#include "platform/wordproc/WaitHook.h"
#include "support/support_OleBuilder.h"
#include "support/support_Processes.h"
#include "support/support_WaitUntil.h"

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sys/wait.h>
#include <unistd.h>

namespace zantoro::wordproc::testing {
namespace {

using test::ConversionProcessesOf;
using test::FileLines;
using test::ProcessEnded;
using test::WaitUntil;

bool AllEnded(const std::vector<std::string>& pids)
{
    return std::all_of(pids.begin(), pids.end(), [](const std::string& p) { return ProcessEnded(p); });
}

// A stand-in for the shared LibreOffice and its client. The listener notes
// its profile, the process id of a child it waits for and its own; the client
// waits until its listener has noted itself, then notes each
// request and answers it by copying a package to the target, unless the
// files "crashes" or "hangs" in the folder hold a count: then it ends (a
// LibreOffice that died) or never answers, that many times.
class SharedOfficeTest : public WordTest {
protected:
    void SetUp() override
    {
        WordTest::SetUp();
        SaveResultPackage();
        const auto q = [&](const std::string& file) { return "'" + dir.file(file) + "'"; };
        // Its start is noted last, once everything else is.
        listener = Script("listener-soffice", NoteProfile() + "sleep 60 &\n" + "echo $! >> " + q("children") + "\n" +
                                                  "echo $$ >> " + q("starts") + "\n" + "wait\n");
        client = Script("client-python",
                        "echo $$ >> " + q("clients") + "\n" +
                            // Connected once its listener is up (and has noted itself).
                            "n=$(wc -l < " + q("clients") + ")\n" + "while [ \"$(cat " + q("starts") +
                            " 2>/dev/null | wc -l)\" -lt \"$n\" ]; do sleep 0.01; done\n" +
                            "echo uno\necho ready\ntab=$(printf '\\t')\n" +
                            "while IFS=\"$tab\" read -r source target filter; do\n" + "  echo \"$source\" >> " +
                            q("requests") + "\n" + Countdown("crashes", "exit 1") + Countdown("hangs", "sleep 60") +
                            "  cp " + q("result.docx") + " \"${target#file://}\"\n" + "  echo converted\n" + "done\n");
    }
    void TearDown() override
    {
        OfficeListener::Instance().SetIdleLimit(OfficeListener::kIdleLimit);
        WordTest::TearDown();
    }
    std::string NoteProfile()
    {
        return "for a; do case \"$a\" in -env:UserInstallation=*) echo \"${a#*file://}\" >> '" + dir.file("profiles") +
               "';; esac; done\n";
    }
    std::string Countdown(const std::string& file, const std::string& action)
    {
        const std::string f = "'" + dir.file(file) + "'";
        return "  n=$(cat " + f + " 2>/dev/null || echo 0)\n  if [ \"$n\" -gt 0 ]; then echo $((n-1)) > " + f + "; " +
               action + "; fi\n";
    }
    void Set(const std::string& file, int count) { std::ofstream(dir.file(file)) << count << "\n"; }
    std::string Convert(std::chrono::seconds timeout = std::chrono::seconds(180))
    {
        return OfficeConverter(listener, timeout, client)
            .ConvertToDocx(test::BuildOle({{"WordDocument", test::WordFibStream(false)}}), SourceFormat::Doc,
                           "稿件.doc");
    }
    std::vector<std::string> Lines(const std::string& file) { return FileLines(dir.file(file)); }
    std::vector<std::string> Processes()
    {
        auto all = Lines("starts");
        for (const auto& p : Lines("children"))
            all.push_back(p);
        for (const auto& p : Lines("clients"))
            all.push_back(p);
        return all;
    }

    std::string listener;
    std::string client;
};

TEST_F(SharedOfficeTest, ConversionsShareOneLibreOfficeUntilItIsClosed)
{
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Convert().compare(0, 2, "PK"), 0);
    EXPECT_EQ(Lines("starts").size(), 1u);
    EXPECT_EQ(Lines("requests").size(), 3u);
    EXPECT_NE(OfficeListener::Instance().RunningGroup(), 0);
    EXPECT_EQ(test::ConversionScratchFolders(), 0);

    OfficeListener::Instance().Close();
    EXPECT_EQ(OfficeListener::Instance().RunningGroup(), 0);
    const auto processes = Processes();
    ASSERT_EQ(processes.size(), 3u);
    EXPECT_TRUE(AllEnded(processes)) << "the listener, its child and the client end together";
}

// A conversion whose LibreOffice dies or never answers is tried once more
// in a fresh LibreOffice; when that fails too, the document fails alone
// and the next one gets a LibreOffice again.
TEST_F(SharedOfficeTest, ACrashOrHangIsTriedOnceInAFreshProcess)
{
    struct Case {
        const char* file;
        int count;
        const char* failure; // empty: the retry converts
    } cases[] = {
        {"crashes", 1, ""},
        {"crashes", 2, "无法打开 .doc 文档：LibreOffice 未能转换该文档（文档可能已损坏或设有密码）：稿件.doc"},
        {"hangs", 1, ""},
        {"hangs", 2, "无法打开 .doc 文档：LibreOffice 转换超时（超过 1 秒）：稿件.doc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + std::to_string(c.count));
        OfficeListener::Instance().Close();
        for (const char* f : {"starts", "children", "clients", "requests"})
            std::filesystem::remove(dir.file(f));
        Set(c.file, c.count);
        std::string failure;
        try {
            EXPECT_EQ(Convert(std::chrono::seconds(1)).compare(0, 2, "PK"), 0);
        } catch (const automation::AutomationError& e) {
            failure = e.what();
        }
        EXPECT_EQ(failure, c.failure);
        const auto starts = Lines("starts");
        ASSERT_EQ(starts.size(), 2u) << "one retry, in a new LibreOffice";
        EXPECT_TRUE(ProcessEnded(starts[0]));
        EXPECT_EQ(Lines("requests").size(), 2u);
        EXPECT_EQ(Convert().compare(0, 2, "PK"), 0) << "the next document converts";
    }
}

// A stop during a conversion ends the listener and everything it started
// at once, without a retry: the hook is not asked again.
TEST_F(SharedOfficeTest, AStopEndsTheSharedLibreOfficeAtOnce)
{
    Convert();
    Set("hangs", 1);
    int callsAfterStop = 0;
    bool stopped = false;
    ScopedWaitHook hook([&] {
        if (stopped)
            ++callsAfterStop;
        stopped = stopped || Lines("requests").size() == 2;
        return stopped;
    });
    try {
        Convert();
        FAIL() << "converted";
    } catch (const automation::AutomationError& e) {
        EXPECT_EQ(std::string(e.what()), "文档转换已中止：稿件.doc");
    }
    EXPECT_EQ(callsAfterStop, 0);
    EXPECT_EQ(Lines("starts").size(), 1u);
    EXPECT_TRUE(AllEnded(Processes()));
    EXPECT_EQ(OfficeListener::Instance().RunningGroup(), 0);
    EXPECT_EQ(test::ConversionScratchFolders(), 0);
}

// The shared LibreOffice has the shared profile; a conversion started from
// the wait of one of its conversions converts on its own with a private
// profile; a LibreOffice that had to be killed leaves a new profile to the
// next one.
TEST_F(SharedOfficeTest, TheSharedLibreOfficeKeepsToTheProfileRules)
{
    Convert();
    const std::string once =
        Script("converting-soffice", "for a; do case \"$prev\" in --outdir) out=\"$a\";; esac; prev=\"$a\"; done\n" +
                                         NoteProfile() + "cp '" + dir.file("result.docx") + "' \"$out/source.docx\"\n");
    Set("hangs", 1);
    bool started = false;
    bool done = false;
    {
        // The nested conversion's own wait runs this hook too.
        ScopedWaitHook hook([&] {
            if (!started && Lines("requests").size() == 2) {
                started = true;
                EXPECT_EQ(OfficeConverter(once, std::chrono::seconds(180), client)
                              .ConvertToDocx(test::BuildOle({{"WordDocument", test::WordFibStream(false)}}),
                                             SourceFormat::Doc, "附件.doc")
                              .compare(0, 2, "PK"),
                          0);
                done = true;
            }
            return done;
        });
        EXPECT_THROW(Convert(), automation::AutomationError);
    }
    EXPECT_TRUE(done);
    Convert();
    const auto profiles = Lines("profiles");
    ASSERT_EQ(profiles.size(), 3u);
    const auto shared = std::filesystem::path(profiles[0]).parent_path();
    EXPECT_EQ(shared.parent_path(), std::filesystem::temp_directory_path());
    EXPECT_EQ(std::filesystem::path(profiles[1]).parent_path().filename(), "profile")
        << "inside the nested conversion's scratch folder: " << profiles[1];
    EXPECT_FALSE(std::filesystem::exists(shared)) << "dropped after the stop";
    EXPECT_NE(profiles[2], profiles[0]);
    EXPECT_EQ(std::filesystem::path(profiles[2]).parent_path().parent_path(), std::filesystem::temp_directory_path());
    EXPECT_EQ(Lines("starts").size(), 2u);
}

// Left idle, the shared LibreOffice ends by itself; the next conversion
// starts another.
TEST_F(SharedOfficeTest, AnIdleLibreOfficeEnds)
{
    OfficeListener::Instance().SetIdleLimit(std::chrono::milliseconds(300));
    Convert();
    const auto first = Processes();
    ASSERT_EQ(first.size(), 3u);
    EXPECT_TRUE(WaitUntil([&] { return AllEnded(first) && OfficeListener::Instance().RunningGroup() == 0; }));
    EXPECT_EQ(Convert().compare(0, 2, "PK"), 0);
    EXPECT_EQ(Lines("starts").size(), 2u);
}

// A program killed while its shared LibreOffice runs leaves none of it.
TEST_F(SharedOfficeTest, AKilledProgramLeavesNoLibreOffice)
{
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            Convert();
        } catch (...) {
            std::_Exit(2);
        }
        ::raise(SIGKILL);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the child converted and was killed";
    const auto processes = Processes();
    ASSERT_EQ(processes.size(), 3u);
    EXPECT_TRUE(WaitUntil([&] { return AllEnded(processes); }));
}

// Without the UNO bridge in the Python found, each conversion runs soffice
// once, and that Python is not asked again.
TEST_F(SharedOfficeTest, WithoutTheBridgeEachConversionRunsSofficeOnce)
{
    const std::string noBridge = Script("python-without-uno", "echo $$ >> '" + dir.file("clients") + "'\nexit 3\n");
    const std::string once = Script(
        "converting-soffice", "for a; do case \"$prev\" in --outdir) out=\"$a\";; esac; prev=\"$a\"; done\n"
                              "[ -n \"$out\" ] || exit 1\necho run >> '" +
                                  dir.file("runs") + "'\ncp '" + dir.file("result.docx") + "' \"$out/source.docx\"\n");
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(OfficeConverter(once, std::chrono::seconds(180), noBridge)
                      .ConvertToDocx(test::BuildOle({{"WordDocument", test::WordFibStream(false)}}), SourceFormat::Doc,
                                     "稿件.doc")
                      .compare(0, 2, "PK"),
                  0);
    EXPECT_EQ(Lines("runs").size(), 2u);
    EXPECT_EQ(Lines("clients").size(), 1u);
    EXPECT_EQ(OfficeListener::Instance().RunningGroup(), 0);
}

// The same with LibreOffice itself, where it and the bridge are installed.
class RealSharedOfficeTest : public WordTest {
protected:
    void SetUp() override
    {
        soffice = OfficeConverter().ResolveProgram();
        if (soffice.empty())
            GTEST_SKIP() << "LibreOffice is not installed";
        const std::string python = OfficeConverter().ResolvePython(soffice);
        if (python.empty() || RunProcess(python, {python, "-c", "import uno"}, std::chrono::seconds(60)) != 0)
            GTEST_SKIP() << "Python has no UNO bridge (python3-uno)";
        WordTest::SetUp();
    }
    void TearDown() override
    {
        if (!soffice.empty())
            WordTest::TearDown();
    }
    std::string MakeDoc(const std::string& name, int chapters)
    {
        DocxBuilder b;
        b.AddHeadingStyles(1);
        for (int i = 1; i <= chapters; ++i) {
            b.AddParagraph("第" + std::to_string(i) + "章", "Heading1");
            b.AddParagraph("本章说明项目的背景、目标与实施范围。");
        }
        const std::string docx = dir.file(name + ".docx");
        b.Save(docx);
        return SaveAsDoc(soffice, docx, dir);
    }
    std::string FirstParagraph(const std::string& path)
    {
        return ParagraphText(OpenReadOnly(path).Get("Content").Get("Paragraphs").Get("Item", {1}));
    }
    // The soffice.bin of the running shared LibreOffice, or empty.
    static std::string OfficeBinary(pid_t group)
    {
        for (const auto& e : std::filesystem::directory_iterator("/proc")) {
            std::ifstream stat(e.path() / "stat");
            std::string pid, comm;
            char state = 0;
            long parent = 0, pgrp = 0;
            if (stat >> pid >> comm >> state >> parent >> pgrp && pgrp == group && comm == "(soffice.bin)" &&
                state != 'Z')
                return pid;
        }
        return {};
    }

    std::string soffice;
};

TEST_F(RealSharedOfficeTest, OneLibreOfficeServesTheDocumentsAndALostOneIsReplaced)
{
    const std::string path = MakeDoc("small", 3);
    ASSERT_FALSE(path.empty());
    EXPECT_EQ(FirstParagraph(path), "第1章\r");
    const pid_t group = OfficeListener::Instance().RunningGroup();
    ASSERT_NE(group, 0);
    EXPECT_EQ(FirstParagraph(path), "第1章\r");
    EXPECT_EQ(OfficeListener::Instance().RunningGroup(), group);

    const std::string office = OfficeBinary(group);
    ASSERT_FALSE(office.empty());
    ::kill(std::stoi(office), SIGKILL);
    ASSERT_TRUE(WaitUntil([&] { return ProcessEnded(office); }));
    EXPECT_EQ(FirstParagraph(path), "第1章\r");
    EXPECT_NE(OfficeListener::Instance().RunningGroup(), 0);
    EXPECT_NE(OfficeListener::Instance().RunningGroup(), group);
    EXPECT_TRUE(ProcessEnded(std::to_string(group)));
}

// Stopped in the middle of a conversion by the running LibreOffice: on
// return no process of this program's conversions is alive.
TEST_F(RealSharedOfficeTest, AStopDuringAConversionLeavesNoLibreOffice)
{
    const std::string small = MakeDoc("small", 3);
    const std::string big = MakeDoc("big", 800);
    ASSERT_FALSE(small.empty());
    ASSERT_FALSE(big.empty());
    EXPECT_EQ(FirstParagraph(small), "第1章\r");
    ASSERT_NE(OfficeListener::Instance().RunningGroup(), 0);
    int calls = 0;
    ScopedWaitHook hook([&] { return ++calls >= 3; });
    try {
        FirstParagraph(big);
        FAIL() << "converted before the stop";
    } catch (const automation::AutomationError& e) {
        EXPECT_NE(std::string(e.what()).find("文档转换已中止"), std::string::npos) << e.what();
    }
    EXPECT_EQ(calls, 3);
    EXPECT_EQ(ConversionProcessesOf(::getpid()), std::vector<std::string>());
    EXPECT_EQ(OfficeListener::Instance().RunningGroup(), 0);
}

// A program killed during a conversion leaves no process of its profile,
// scratch folders or pipe.
TEST_F(RealSharedOfficeTest, AProgramKilledDuringAConversionLeavesNoLibreOffice)
{
    const std::string small = MakeDoc("small", 3);
    const std::string big = MakeDoc("big", 800);
    ASSERT_FALSE(small.empty());
    ASSERT_FALSE(big.empty());
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        try {
            FirstParagraph(small);
            int calls = 0;
            ScopedWaitHook hook([&] {
                if (++calls == 3)
                    ::raise(SIGKILL);
                return false;
            });
            FirstParagraph(big);
        } catch (...) {
        }
        std::_Exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "killed during the conversion";
    EXPECT_TRUE(WaitUntil([&] { return ConversionProcessesOf(child).empty(); }));
    EXPECT_EQ(ConversionProcessesOf(child), std::vector<std::string>());
}

} // namespace
} // namespace zantoro::wordproc::testing
