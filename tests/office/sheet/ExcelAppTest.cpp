/*
 * Checks the life cycle of TExcelApp: which application it starts, the settings it sends, and how
 * it cleans up after errors. RecordedSpreadsheet supplies a recorded application for exact call
 * lists, while FakeSpreadsheet supplies one that fails at a chosen member. Where startup is
 * tested, automation::InitCount is compared before and after, since each start must be balanced by
 * a release.
 */
#include "office/ExcelApp.h"
#include "SpreadsheetFixture.h"
#include "office/WorkBook.h"
#include "platform/automation/AutomationError.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "support/support_LogCapture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

using namespace zantoro;
using automation::Args;
using automation::AutomationError;
using automation::InvokeKind;
using automation::ScopedRegistration;
using automation::Variant;
using ::testing::ElementsAre;

namespace {

// An application that records its calls and fails the member named failOn.
class FakeApp : public automation::Object {
public:
    FakeApp(std::vector<std::string>* calls, std::string failOn) : calls_(calls), failOn_(std::move(failOn)) {}
    Variant Invoke(InvokeKind, const std::string& member, const Args&) override
    {
        // The call is recorded before it may fail, so a failing member still shows up in the list.
        calls_->push_back(member);
        if (member == failOn_)
            throw AutomationError(member + " 失败");
        // The application also plays its own workbook collection, so a later Add arrives in this
        // same method and can be made to fail.
        if (member == "Workbooks")
            return Variant(shared_from_this());
        return {};
    }

private:
    std::vector<std::string>* calls_;
    std::string failOn_;
};

struct FakeSpreadsheet {
    // The factory hands out the address of calls, so the list is declared first and is destroyed
    // after both registrations. An application made here must not outlive this object.
    std::vector<std::string> calls;
    ScopedRegistration wps;
    ScopedRegistration excel{"Excel.Application", nullptr};
    explicit FakeSpreadsheet(const std::string& failOn)
        : wps("KET.Application", [this, failOn] { return std::make_shared<FakeApp>(&calls, failOn); })
    {
    }
};

} // namespace

TEST(ExcelApp, WithoutAnySpreadsheetLogsOnceAndRaises)
{
    // A null factory makes the ProgID behave as not installed.
    ScopedRegistration noWps("KET.Application", nullptr);
    ScopedRegistration noExcel("Excel.Application", nullptr);
    test::LogCapture log;
    const int initBefore = automation::InitCount();
    try {
        TExcelApp app;
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "启动Excel/WPS表格失败，请先安装金山WPS或微软Office软件！");
    }
    EXPECT_THAT(log.Messages(), ElementsAre("请安装金山WPS或者微软Excel之一后再运行"));
    EXPECT_EQ(automation::InitCount(), initBefore);
}

TEST(ExcelApp, StartsHiddenAndQuietAndQuitsWhenDestroyed)
{
    test::RecordedSpreadsheet sheet;
    const int initBefore = automation::InitCount();
    {
        TExcelApp app;
        EXPECT_TRUE(app.IsRunning());
        EXPECT_EQ(automation::InitCount(), initBefore + 1);
        EXPECT_THAT(*sheet.calls, ElementsAre("Put Visible()=False", "Put ScreenUpdating()=False",
                                              "Put DisplayAlerts()=False", "Get Workbooks()"));
        // Dropping the startup calls leaves just what the destructor sends.
        sheet.calls->clear();
    }
    EXPECT_THAT(*sheet.calls, ElementsAre("Call Quit()"));
    EXPECT_EQ(automation::InitCount(), initBefore);
}

TEST(ExcelApp, FallsBackToExcelWhenWpsIsMissing)
{
    ScopedRegistration noWps("KET.Application", nullptr);
    ScopedRegistration excel("Excel.Application", spreadsheet::CreateSpreadsheetApplication);
    TExcelApp app;
    auto book = app.AddWorkbook();
    ASSERT_NE(book, nullptr);
    EXPECT_NE(book->GetSheet(1), nullptr);
}

TEST(ExcelApp, QuitTwiceCallsTheApplicationOnce)
{
    test::RecordedSpreadsheet sheet;
    TExcelApp app;
    sheet.calls->clear();
    app.Quit();
    app.Quit();
    EXPECT_FALSE(app.IsRunning());
    EXPECT_THAT(*sheet.calls, ElementsAre("Call Quit()"));
}

TEST(ExcelApp, FailedStartupSettingQuitsTheStartedApplication)
{
    // Unlike the option group of TWordApp, none of these four steps may fail quietly. With Visible
    // failing, the list is Visible, Quit: the application already exists and has to be closed
    // before the error goes on.
    for (const char* failing : {"Visible", "ScreenUpdating", "DisplayAlerts", "Workbooks"}) {
        FakeSpreadsheet fake(failing);
        const int initBefore = automation::InitCount();
        EXPECT_THROW(TExcelApp app, AutomationError) << failing;
        ASSERT_FALSE(fake.calls.empty());
        EXPECT_EQ(fake.calls.back(), "Quit") << failing;
        EXPECT_EQ(automation::InitCount(), initBefore) << failing;
    }
}

TEST(ExcelApp, QuitErrorsReachTheCallerButNotTheDestructor)
{
    FakeSpreadsheet fake("Quit");
    // Holding the object by pointer lets the test run the destructor at a chosen point. An
    // exception leaving it would end the program, so the Quit error has to stop there.
    auto app = std::make_unique<TExcelApp>();
    EXPECT_THROW(app->Quit(), AutomationError);
    EXPECT_NO_THROW(app.reset());
}

TEST(ExcelApp, AddWorkbookFailureNamesTheCause)
{
    // Startup does not call Add, so construction succeeds and the error arises in AddWorkbook,
    // which puts its own text before the cause.
    FakeSpreadsheet fake("Add");
    TExcelApp app;
    try {
        app.AddWorkbook();
        FAIL() << "no error";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "创建新工作簿失败：Add 失败");
    }
}
