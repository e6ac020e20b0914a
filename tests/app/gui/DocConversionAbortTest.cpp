#include "CheckRunFixture.h"
#include "app/FileSelector.h"
#include "app/LogMemo.h"
#include "support/support_OleBuilder.h"
#include "support/support_Processes.h"
#include "support/support_ScopedEnv.h"

#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

// "中止" pressed while LibreOffice converts a .doc: the window kept
// processing events during the conversion, the converter and its child are
// gone, no scratch folder is left, and the document ends as aborted without
// a record, a request or a workbook.
TEST(DocConversionAbortTest, AbortDuringADocConversionEndsTheConversionAndTheDocument)
{
    RegisterOfficeApplications();
    AppSandbox sandbox;
    widgets::MessageBoxScript boxes;
    ChatServer server([](const ChatRequest& r, int) { return AnswerChunk(r); });
    SaveConnection(sandbox, server.BaseUrl());
    const std::string docPath = sandbox.Dir().file("旧稿.doc");
    std::ofstream(docPath, std::ios::binary) << BuildOle({{"WordDocument", WordFibStream(false)}});

    // A soffice that starts a child and waits for it, found first in PATH.
    const auto bin = sandbox.Dir().path() / "bin";
    std::filesystem::create_directory(bin);
    const std::string pids = sandbox.Dir().file("pids");
    std::ofstream(bin / "soffice") << "#!/bin/sh\necho $$ >> '" << pids << "'\nsleep 60 &\necho $! >> '" << pids
                                   << "'\nwait\n";
    std::filesystem::permissions(bin / "soffice", std::filesystem::perms::owner_all);
    const char* oldPath = std::getenv("PATH");
    const std::string path = bin.string() + ":" + (oldPath ? oldPath : "");
    ScopedEnv pathEnv("PATH", path.c_str());

    auto form = std::make_unique<TForm1>();
    form->FormCreate();
    boxes.Answer(QStringLiteral("确定")); // the abort confirmation
    int ticksWhileConverting = 0;
    QTimer timer;
    timer.setInterval(20);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (FileLines(pids).size() != 2)
            return;
        if (++ticksWhileConverting == 5)
            form->findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
    });
    timer.start();
    CheckFiles(*form, {docPath});
    timer.stop();

    EXPECT_GE(ticksWhileConverting, 5) << "timer events ran during the conversion";
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("中止检查"));
    const auto converterPids = FileLines(pids);
    ASSERT_EQ(converterPids.size(), 2u);
    for (const auto& pid : converterPids)
        EXPECT_TRUE(ProcessEnded(pid)) << "process " << pid << " still runs";
    EXPECT_EQ(ConversionScratchFolders(), 0) << "the scratch folder is removed";
    const std::vector<std::string> lines = LogLinesOf(*form);
    auto logHas = [&](const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
    EXPECT_TRUE(logHas("文档转换已中止：" + docPath));
    EXPECT_TRUE(logHas("文档AI检查已中止，无新检查结果，不生成新的检查结果文件: " + docPath));
    EXPECT_TRUE(logHas("所有文档AI检查结束")) << "the run ends normally";
    EXPECT_EQ(QueryText("SELECT COUNT(*) FROM doc_check_records"), "0");
    for (const auto& r : server.Requests())
        EXPECT_TRUE(IsConnectionTest(r)) << "no chunk was sent";
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("btnCheck"))->text(), QStringLiteral("检查"));
}

} // namespace
} // namespace zantoro::test
