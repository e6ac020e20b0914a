#include "CheckRunFixture.h"
#include "app/FileSelector.h"
#include "app/ProgressBarWithTextUnit.h"

#include <QApplication>
#include <QFontDatabase>
#include <QImage>
#include <QPixmap>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

// Grabs the main window at 1280 x 800 while a run is in its AI phase, once
// with the log page and once with the progress page, into the build folder.
TEST(ScreenshotTest, MainWindowDuringARun)
{
    if (!QFontDatabase::families().contains(QStringLiteral("WenQuanYi Micro Hei")))
        GTEST_SKIP() << "the Chinese font fonts-wqy-microhei is not installed";
    AppSandbox sandbox;
    RegisterOfficeApplications();
    ChatServer server([](const ChatRequest& r, int) {
        ChatReply reply = AnswerChunk(r);
        if (!RequestCids(r).empty())
            reply.delay = std::chrono::milliseconds(400);
        return reply;
    });
    const std::string connId = SaveConnection(sandbox, server.BaseUrl());
    const std::string doc = sandbox.Dir().file("年度工作报告（终稿）.docx");
    WriteDoc(doc, DocSpec{std::vector<int>(12, 5000), true});
    widgets::MessageBoxScript boxes;
    TForm1 form;
    form.FormCreate();
    SetAppSetting("batch_size_" + connId, "8");
    SetAppSetting("thread_count_" + connId, "2");
    form.LoadBatchSizeCombo();
    form.LoadThreadCountCombo();
    form.setWindowState(Qt::WindowNoState);
    form.show();
    // Set after showing: the offscreen screen (800 x 800) is smaller, and a
    // window is fitted to its screen when first shown.
    form.resize(1280, 800);
    QFont font(QStringLiteral("WenQuanYi Micro Hei"));
    font.setPixelSize(13);
    QApplication::setFont(font);

    const QString dir = QCoreApplication::applicationDirPath();
    std::vector<QString> saved;
    QTimer grabber;
    grabber.setInterval(100);
    QObject::connect(&grabber, &QTimer::timeout, [&] {
        auto* ai = form.findChild<TProgressBarWithText*>(QStringLiteral("pbThreadProgress"));
        if (!form.Checking() || form.PanelText(4) != QStringLiteral("段落: -") || ai->Position() == 0)
            return; // not yet waiting for the AI with some answers in
        auto* pages = form.findChild<QTabWidget*>(QStringLiteral("pageControl1"));
        if (saved.empty()) {
            const QString path = dir + QStringLiteral("/main_window_log_during_run.png");
            ASSERT_TRUE(form.grab().save(path));
            saved.push_back(path);
            pages->setCurrentIndex(1);
        } else if (saved.size() == 1) {
            const QString path = dir + QStringLiteral("/main_window_progress_during_run.png");
            ASSERT_TRUE(form.grab().save(path));
            saved.push_back(path);
            pages->setCurrentIndex(0);
            grabber.stop();
        }
    });
    grabber.start();
    form.FileSelector()->SetDialogFiles({QString::fromStdString(doc)});
    form.findChild<QPushButton*>(QStringLiteral("btnCheck"))->click();
    ASSERT_EQ(saved.size(), 2u);
    for (const QString& path : saved) {
        const QImage img(path);
        EXPECT_EQ(img.size(), QSize(1280, 800) * img.devicePixelRatio()) << path.toStdString();
        std::cout << "screenshot: " << path.toStdString() << "\n";
    }
}

} // namespace
} // namespace zantoro::test
