// The connection test as the user meets it: an answer that never ends can
// be cancelled while the windows stay responsive, and a plain-HTTP address
// to a remote host is called out.
#include "CheckRunFixture.h"
#include "app/LogMemo.h"

#include <QApplication>
#include <QDialog>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

using namespace std::chrono_literals;

class ConnectionTestTest : public LoopbackFormTest {
protected:
    void SetUp() override
    {
        RegisterOfficeApplications();
        StartService();
        NewForm();
        conn.ApiUrl = server->BaseUrl();
        conn.ApiKey = "sk-loopback";
        conn.ModelName = "m";
    }
    std::vector<std::string> LogTexts() { return LogLinesOf(*form); }

    TAIConnection conn;
};

TEST_F(ConnectionTestTest, ATricklingAnswerIsCancelledFromItsWindow)
{
    ChatReply trickle;
    trickle.chunks = [](std::size_t) { return std::string(" "); };
    trickle.chunkInterval = 50ms;
    server->SetHandler([trickle](const ChatRequest&, int) { return trickle; });

    // While the test waits, timers run (the window repaints and answers) and
    // the waiting window offers its "取消".
    bool clicked = false;
    bool titleFits = false;
    QTimer watcher;
    watcher.setInterval(20);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        auto* dialog = qApp->findChild<QDialog*>(QStringLiteral("dlgConnectionTest"));
        if (!dialog) {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == QStringLiteral("dlgConnectionTest"))
                    dialog = qobject_cast<QDialog*>(w);
        }
        if (!clicked && dialog && dialog->isVisible() && server->StreamedBytes() > 0) {
            clicked = true;
            // Wide enough that a window manager's title bar shows its title whole.
            titleFits = dialog->width() >= dialog->fontMetrics().horizontalAdvance(dialog->windowTitle()) + 200;
            dialog->findChild<QPushButton*>(QStringLiteral("btnCancelConnectionTest"))->click();
        }
    });
    watcher.start();
    std::string error;
    const bool ok = form->TestConnection(conn, error);
    watcher.stop();
    EXPECT_TRUE(clicked);
    EXPECT_TRUE(titleFits);
    EXPECT_FALSE(ok);
    EXPECT_EQ(error, "连接测试已取消");
    EXPECT_EQ(server->RequestCount(), 1);

    // The next test runs as ever.
    server->SetHandler([](const ChatRequest& r, int) { return AnswerChunk(r); });
    EXPECT_TRUE(form->TestConnection(conn, error));
    EXPECT_TRUE(error.empty());
}

TEST_F(ConnectionTestTest, PlainHttpToARemoteHostIsLoggedAsUnencrypted)
{
    std::string error;
    EXPECT_TRUE(form->TestConnection(conn, error));
    for (const std::string& line : LogTexts())
        EXPECT_EQ(line.find("明文"), std::string::npos) << "a loopback address is local: " << line;

    // A remote name that does not resolve: the warning comes before the
    // attempt, which then fails.
    conn.ApiUrl = "http://api.example.invalid/v1";
    EXPECT_FALSE(form->TestConnection(conn, error));
    const auto texts = LogTexts();
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](const std::string& l) {
                               return l.find("API密钥和文档内容将以明文在网络上传输") != std::string::npos;
                           }),
              texts.end());
}

} // namespace
} // namespace zantoro::test
