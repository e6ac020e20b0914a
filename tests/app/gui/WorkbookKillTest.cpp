// A check killed while its result workbook is written: the next run leaves
// one workbook for the check and nothing temporary beside the document.
#include "CheckRunFixture.h"
#include "app/FileSelector.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/spreadsheet/reader/XlsxReader.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <algorithm>
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

namespace fs = std::filesystem;

// Carries the document's path to the child process. WorkbookKillTest sets it on the child alone,
// so in an ordinary run of the whole test program WorkbookKillChild skips itself instead of
// killing the program.
constexpr const char* kChildDocVar = "ZANTORO_WORKBOOK_KILL_CHILD_DOC";

// Passes every call to the spreadsheet and dies the moment a workbook's
// SaveAs has returned: the file is complete, nothing after it has run.
class DieAfterSave : public automation::Object {
public:
    explicit DieAfterSave(automation::ObjectPtr inner) : inner_(std::move(inner)) {}
    automation::Variant Invoke(automation::InvokeKind kind, const std::string& member,
                               const automation::Args& args) override
    {
        // Objects handed out by earlier calls are wrappers and may come back as arguments. They
        // are replaced by what they wrap, so the spreadsheet meets its own objects; other
        // arguments pass unchanged and in order.
        automation::Args plain;
        for (const auto& a : args) {
            if (a.IsObject())
                if (const auto* proxy = dynamic_cast<const DieAfterSave*>(a.ToObject().get())) {
                    plain.emplace_back(proxy->inner_);
                    continue;
                }
            plain.push_back(a);
        }
        automation::Variant result = inner_->Invoke(kind, member, plain);
        // SIGKILL cannot be caught, so no destructor, handler or cleanup of the child runs after
        // this point.
        if (Is(member, "SaveAs"))
            ::raise(SIGKILL);
        // Wrapping each returned object keeps the whole chain of calls under watch. Without it
        // only calls made directly on the application would pass through here, and a SaveAs on a
        // workbook object would go unnoticed.
        if (result.IsObject())
            return automation::Variant(std::make_shared<DieAfterSave>(result.ToObject()));
        return result;
    }

private:
    automation::ObjectPtr inner_;
};

TEST(WorkbookKillChild, RunCheck)
{
    const char* doc = std::getenv(kChildDocVar);
    if (!doc)
        GTEST_SKIP() << "runs only as the child of WorkbookKillTest";
    RegisterOfficeApplications();
    // Comes after RegisterOfficeApplications, so that the wrapped application is the later
    // registration under the spreadsheet's id.
    automation::ScopedRegistration dying(spreadsheet::kSpreadsheetProgId, [] {
        return automation::ObjectPtr(std::make_shared<DieAfterSave>(spreadsheet::CreateSpreadsheetApplication()));
    });
    widgets::MessageBoxScript boxes;
    TForm1 form;
    form.FormCreate();
    // The process is expected to die inside this call. If no SaveAs happens the child ends
    // normally, and the parent's check for CrashExit fails.
    CheckFiles(form, {doc});
}

// Names directly inside the folder, without "data" and "config". They are sorted because
// directory_iterator gives no fixed order and the caller compares whole lists.
std::vector<std::string> FolderEntries(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name != "data" && name != "config")
            names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
}

TEST(WorkbookKillTest, AKillRightAfterTheWorkbookIsSavedLeavesOneWorkbookAfterTheRerun)
{
    AppSandbox sandbox;
    RegisterOfficeApplications();
    ChatServer server([](const ChatRequest& r, int) { return AnswerChunk(r); });
    SaveConnection(sandbox, server.BaseUrl());
    const std::string doc = sandbox.Dir().file("写表时被杀.docx");
    WriteDoc(doc, DocSpec{{3000, 3000, 3000}, false});

    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(kChildDocVar), QString::fromStdString(doc));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=WorkbookKillChild.RunCheck")});
    ASSERT_TRUE(child.waitForStarted(10000));
    ASSERT_TRUE(child.waitForFinished(120000));
    // Qt reports a death by signal as CrashExit. Any other ending would mean that the workbook was
    // not interrupted, and the rerun below would prove nothing.
    ASSERT_EQ(child.exitStatus(), QProcess::CrashExit);

    // The same check again: every chapter was judged, only the workbook is due.
    server.ClearRequests();
    widgets::MessageBoxScript boxes;
    // The dying spreadsheet was registered in the child process only; this form works with the
    // applications registered at the start of the test.
    auto form = std::make_unique<TForm1>();
    form->FormCreate();
    CheckFiles(*form, {doc});
    EXPECT_TRUE(boxes.Requests().empty());
    // The child's requests were cleared, so a chapter id found here can only come from the rerun.
    for (const auto& r : server.Requests())
        EXPECT_TRUE(RequestCids(r).empty()) << "a chapter was sent again";
    EXPECT_EQ(QueryText("SELECT status FROM doc_check_records"), "completed");
    const std::string book = QueryText("SELECT result_file_path FROM doc_check_records");
    ASSERT_FALSE(book.empty());
    // Row 1 holds the headings, so the findings of the three chapters stand in rows 2 to 4 and C4
    // is the third one's text.
    EXPECT_EQ(XlsxFile(book).Sheets().at(0).Cell("C4")->text, FindingOri(3));
    // One workbook, the recorded one, and no temporary file or folder.
    std::vector<std::string> expected{fs::path(book).filename().string(), "写表时被杀.docx"};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(sandbox.Dir().path()), expected);
    form.reset();
}

} // namespace
} // namespace zantoro::test
