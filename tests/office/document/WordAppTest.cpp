/*
 * Checks how TWordApp starts, configures, uses and quits a word processor, with a fake application
 * registered under the ProgIDs it tries. FakeWordApplication supplies the factory and one call
 * log, so a test can compare the exact calls made by the constructor, the open methods and Quit.
 * Besides the calls, the tests watch automation::InitCount, which has to return to its old value
 * whether construction succeeds or throws. Fakes and registrations are declared before the
 * TWordApp because its destructor may still call into them.
 */
#include "office/WordApp.h"
#include "FakeAutomation.h"
#include "office/ComAppFactory.h"
#include "platform/automation/ClassRegistry.h"
#include "support/support_LogCapture.h"
#include "support/support_TempDir.h"

#include <fstream>
#include <gtest/gtest.h>

using namespace zantoro;
using namespace zantoro::test;

namespace {

// A fake word-processor application: records its calls, answers Options,
// Documents and Quit, and hands out one document object per Open.
struct FakeWordApplication {
    explicit FakeWordApplication(std::string appName) : name(std::move(appName)) {}
    std::string name;
    std::shared_ptr<CallLog> log = std::make_shared<CallLog>();
    bool failSpelling = false;
    bool failVisible = false;
    bool failQuit = false;
    int created = 0;

    // The handlers capture this, so the fake must outlive each application it creates. failVisible
    // and failQuit are read here, which means they must be set before the TWordApp is constructed;
    // failSpelling is read when Options is fetched.
    automation::ObjectPtr Create()
    {
        ++created;
        auto app = MakeFake(name, log);
        if (failVisible)
            app->Fail("Visible", "不可见失败");
        // A new Options object is made on each access, but it writes to the shared log, so its
        // calls appear in order among those of the application.
        app->On("Options", [this](InvokeKind, const Args&) {
            auto options = MakeFake("Options", log);
            if (failSpelling)
                options->Fail("CheckSpellingAsYouType", "不支持");
            return Variant(options);
        });
        auto documents = MakeFake("Documents", log);
        documents->On("Open", [this](InvokeKind, const Args&) { return Variant(MakeFake("Document", log)); });
        app->Prop("Documents", Variant(documents));
        if (failQuit)
            app->Fail("Quit", "RPC 服务器不可用。");
        else
            app->On("Quit", [](InvokeKind, const Args&) { return Variant(); });
        return app;
    }
    automation::ObjectFactory Factory()
    {
        return [this] { return Create(); };
    }
};

automation::ObjectFactory Unavailable()
{
    // The explicit return type is needed: the body just throws, so the deduced type would be void
    // instead of ObjectPtr.
    return []() -> automation::ObjectPtr { throw automation::ClassNotRegisteredError("没有注册类"); };
}

std::string MakeFile(const TempDir& dir, const std::string& name)
{
    const std::string path = dir.file(name);
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before its path is returned.
    std::ofstream(path) << "x";
    return path;
}

} // namespace

TEST(ComAppFactory, ProgIdTables)
{
    std::string first, second;
    GetComProgIDs(TComAppType::catWord, first, second);
    EXPECT_EQ(first + "|" + second, "KWPS.Application|Word.Application");
    GetComProgIDs(TComAppType::catExcel, first, second);
    EXPECT_EQ(first + "|" + second, "KET.Application|Excel.Application");
    GetComProgIDs(TComAppType::catPowerPoint, first, second);
    EXPECT_EQ(first + "|" + second, "KWPP.Application|PowerPoint.Application");
}

TEST(WordApp, PrefersWpsThenWordThenFails)
{
    FakeWordApplication wps("WPS"), word("Word");
    {
        automation::ScopedRegistration a("KWPS.Application", wps.Factory());
        automation::ScopedRegistration b("Word.Application", word.Factory());
        TWordApp app;
        EXPECT_EQ(app.GetIsMicrosoft(), 0);
        EXPECT_EQ(wps.created, 1);
        EXPECT_EQ(word.created, 0);
    }
    {
        automation::ScopedRegistration a("KWPS.Application", Unavailable());
        automation::ScopedRegistration b("Word.Application", word.Factory());
        TWordApp app;
        EXPECT_EQ(app.GetIsMicrosoft(), 1);
        EXPECT_EQ(word.created, 1);
    }
    {
        automation::ScopedRegistration a("KWPS.Application", Unavailable());
        automation::ScopedRegistration b("Word.Application", Unavailable());
        // Both outputs start with recognisable values: on failure the variant must be emptied,
        // while isMs keeps its 7.
        Variant v(1);
        int isMs = 7;
        EXPECT_FALSE(CreateComApp(TComAppType::catWord, v, isMs));
        EXPECT_TRUE(v.IsEmpty());
        EXPECT_EQ(isMs, 7);

        // A constructor that throws gets no destructor call, so it has to undo its own
        // initialisation for the count to match. The capture starts after the direct CreateComApp
        // call, so the one message comes from the constructor.
        const int before = automation::InitCount();
        LogCapture capture;
        try {
            TWordApp app;
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "启动Word/WPS失败，请先安装金山WPS或微软Office软件！");
        }
        EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"文档调用失败，请安装金山WPS或微软OFFICE!"}));
        EXPECT_EQ(automation::InitCount(), before);
    }
}

TEST(WordApp, CreationCallsAndBalancedInitialisation)
{
    FakeWordApplication wps("WPS");
    automation::ScopedRegistration a("KWPS.Application", wps.Factory());
    const int before = automation::InitCount();
    {
        TWordApp app;
        EXPECT_EQ(automation::InitCount(), before + 1);
        // Options is fetched again for each of its three settings, and Documents comes last, once
        // the application is hidden and quiet.
        EXPECT_EQ(wps.log->Trace(),
                  (std::vector<std::string>{"WPS.Visible=False", "WPS.ScreenUpdating=False", "WPS.Options",
                                            "Options.CheckSpellingAsYouType=False", "WPS.Options",
                                            "Options.CheckGrammarAsYouType=False", "WPS.Options",
                                            "Options.Pagination=False", "WPS.DisplayAlerts=0", "WPS.Documents"}));
        wps.log->Clear();
        // The second Quit must find the application already released and send nothing.
        app.Quit();
        app.Quit();
        EXPECT_EQ(wps.log->Trace(), (std::vector<std::string>{"WPS.Quit()"}));
        EXPECT_FALSE(app.IsRunning());
    }
    EXPECT_EQ(automation::InitCount(), before);
}

TEST(WordApp, OptionFailureIsSwallowedAndSkipsTheRest)
{
    FakeWordApplication wps("WPS");
    wps.failSpelling = true;
    automation::ScopedRegistration a("KWPS.Application", wps.Factory());
    LogCapture capture;
    TWordApp app;
    // The failing spelling switch is the first of a group that is abandoned together, so grammar,
    // pagination and alerts are skipped without a log entry. Documents lies outside that group and
    // is still fetched, which leaves the object usable.
    EXPECT_EQ(wps.log->Count("CheckGrammarAsYouType"), 0);
    EXPECT_EQ(wps.log->Count("Pagination"), 0);
    EXPECT_EQ(wps.log->Count("DisplayAlerts"), 0);
    EXPECT_EQ(wps.log->Count("Documents"), 1);
    EXPECT_TRUE(capture.Messages().empty());
}

TEST(WordApp, VisibleFailureEndsCreationAndQuitsTheApplication)
{
    FakeWordApplication wps("WPS");
    wps.failVisible = true;
    automation::ScopedRegistration a("KWPS.Application", wps.Factory());
    const int before = automation::InitCount();
    // Visible is not among the tolerated settings. The application is already running when it
    // fails, so it must be quit before the error leaves the constructor, or the process would stay
    // behind.
    EXPECT_THROW(TWordApp(), automation::AutomationError);
    EXPECT_EQ(wps.log->Count("Quit"), 1);
    EXPECT_EQ(automation::InitCount(), before);
}

TEST(WordApp, QuitFailureIsLoggedAndSwallowed)
{
    FakeWordApplication wps("WPS");
    wps.failQuit = true;
    automation::ScopedRegistration a("KWPS.Application", wps.Factory());
    // The capture encloses the inner block because the message is written by the destructor at the
    // end of that block.
    LogCapture capture;
    {
        TWordApp app;
    }
    EXPECT_EQ(capture.Messages(),
              (std::vector<std::string>{"TWordApp.Quit: 退出Word/WPS时出错（可忽略）: RPC 服务器不可用。"}));
}

TEST(WordApp, OpenDocumentArgumentsAndReadOnlyFlag)
{
    FakeWordApplication wps("WPS");
    automation::ScopedRegistration a("KWPS.Application", wps.Factory());
    TempDir dir;
    const std::string path = MakeFile(dir, "报告.docx");
    TWordApp app;
    wps.log->Clear();
    LogCapture capture;
    auto ro = app.OpenDocumentReadOnly(path);
    EXPECT_TRUE(ro->ReadOnly);
    EXPECT_TRUE(capture.Messages().empty());
    auto rw = app.OpenDocument(path);
    EXPECT_FALSE(rw->ReadOnly);
    EXPECT_EQ(capture.Messages(), (std::vector<std::string>{"正在打开文档：" + path}));
    // Read-only is the third argument of Open, so the second is passed as omitted to keep its
    // position; the writable form passes the path alone. No Documents access appears, as that
    // object was fetched during creation and the log was cleared since.
    EXPECT_EQ(wps.log->Trace(), (std::vector<std::string>{"Documents.Open(\"" + path + "\",<omitted>,True)",
                                                          "Documents.Open(\"" + path + "\")"}));
}

TEST(WordApp, MissingFileRaisesBeforeAnyCallOrLog)
{
    FakeWordApplication wps("WPS");
    automation::ScopedRegistration a("KWPS.Application", wps.Factory());
    TempDir dir;
    TWordApp app;
    wps.log->Clear();
    LogCapture capture;
    const std::string missing = dir.file("无.docx");
    // Both open methods must share the path check and its message, so the loop runs the same
    // expectation with readOnly 0 and 1.
    for (int readOnly = 0; readOnly < 2; ++readOnly) {
        try {
            if (readOnly)
                app.OpenDocumentReadOnly(missing);
            else
                app.OpenDocument(missing);
            ADD_FAILURE();
        } catch (const Exception& e) {
            EXPECT_EQ(std::string(e.what()), "文档路径不存在，无法打开：" + missing);
        }
    }
    EXPECT_THROW(app.OpenDocument(dir.path().string()), Exception); // a folder is no document
    EXPECT_TRUE(capture.Messages().empty());
    EXPECT_TRUE(wps.log->Calls().empty());
}

TEST(WordApp, OpenFailurePropagates)
{
    FakeWordApplication wps("WPS");
    automation::ScopedRegistration a("KWPS.Application", wps.Factory());
    TempDir dir;
    // The file has to exist, or the path check would throw before Open is reached.
    const std::string path = MakeFile(dir, "坏.docx");
    // This second registration takes over the same ProgID while b lives. It builds the usual
    // application, then replaces its Documents by one whose Open fails; the cast holds because
    // Create returns an object from MakeFake.
    automation::ScopedRegistration b("KWPS.Application", [&] {
        auto obj = wps.Create();
        auto documents = MakeFake("Documents", wps.log);
        documents->Fail("Open", "文件已损坏");
        std::static_pointer_cast<FakeObject>(obj)->Prop("Documents", Variant(documents));
        return obj;
    });
    TWordApp broken;
    EXPECT_THROW(broken.OpenDocumentReadOnly(path), automation::AutomationError);
}
