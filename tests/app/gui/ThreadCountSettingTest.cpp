// The thread-count setting as the window and the check read it: a
// hand-edited value outside 1..32 is held to that range, one that is no
// number means automatic.
#include "CheckRunFixture.h"
#include "app/FileSelector.h"
#include "app/LogMemo.h"
#include "store/CheckRecords.h"

#include <QComboBox>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

TEST(ThreadCountSettingTest, HandEditedValuesAreHeldTo1To32)
{
    // A stored 0 means automatic, while -1 is raised to 1 and 33 lowered to 32. The automatic log
    // texts stop at the colon, so the number picked is left open.
    const struct {
        std::string stored;
        QString combo;
        std::string logLine;
    } cases[] = {
        {"-1", QStringLiteral("1"), "按用户设置确定最大并发数：1"},
        {"0", QStringLiteral("自动"), "自动确定最大并发数："},
        {"33", QStringLiteral("32"), "按用户设置确定最大并发数：32"},
        {"abc", QStringLiteral("自动"), "自动确定最大并发数："},
    };
    RegisterOfficeApplications();
    ChatServer server([](const ChatRequest& r, int) { return AnswerChunk(r); });
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        AppSandbox sandbox;
        const std::string connId = SaveConnection(sandbox, server.BaseUrl());
        {
            // The value must be stored before the form is created. The global pointer is cleared
            // before the block closes the database, so it is not left pointing at a destroyed
            // object.
            TSQLiteManager db(sandbox.DataDir() + "lumetra.idx");
            SetGlobalDB(&db);
            CreateCheckTables();
            SetAppSetting("thread_count_" + connId, c.stored);
            SetGlobalDB(nullptr);
        }
        const std::string doc = sandbox.Dir().file("并发.docx");
        WriteDoc(doc, DocSpec{});
        widgets::MessageBoxScript boxes;
        TForm1 form;
        form.FormCreate();
        EXPECT_EQ(form.findChild<QComboBox*>(QStringLiteral("cmbThreadCount"))->currentText(), c.combo);

        form.FileSelector()->SetDialogFiles({QString::fromStdString(doc)});
        // The log and the record are read right after the click, so the run has to be over when
        // click() returns.
        form.findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
        bool logged = false;
        // The first 26 bytes of a line are skipped before the compare. The size test comes first
        // because substr throws if its start lies past the end.
        for (const std::string& l : form.findChild<TLogMemo*>(QStringLiteral("memoLog"))->Lines())
            logged |= l.size() > 26 && l.substr(26).starts_with(c.logLine);
        EXPECT_TRUE(logged);
        EXPECT_EQ(QueryText("SELECT status FROM doc_check_records"), "completed");
    }
}

} // namespace
} // namespace zantoro::test
