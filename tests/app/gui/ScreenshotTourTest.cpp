#include "RunScene.h"
#include "store/NotificationStore.h"
#include "support/support_DarkPalette.h"
#include "support/support_ScopedEnv.h"
#include "windows/fmAbout.h"
#include "windows/fmNotification.h"
#include "windows/fmRecommend.h"
#include "windows/fmWeChat.h"
#include "windows/frmConnectionManager.h"
#include "windows/frmRecordMgr.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QImage>
#include <QListWidget>
#include <QScreen>
#include <QStyleFactory>
#include <QTabWidget>
#include <QTest>
#include <QTimer>

#include <fstream>
#include <functional>

#include <gtest/gtest.h>

namespace zantoro::test {
namespace {

// Every window of the program, light and dark, as it opens on the screen it
// runs on: each lies within the screen's available area, and its picture is
// saved (into $ZANTORO_SHOTS_DIR, else beside the test program) to be looked
// at. Run under a real X server at a laptop's screen size to see the frames.
class ScreenshotTour : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        if (!QFontDatabase::families().contains(QStringLiteral("WenQuanYi Micro Hei")))
            GTEST_SKIP() << "the Chinese font fonts-wqy-microhei is not installed";
        savedFont_ = QApplication::font();
        QFont font(QStringLiteral("WenQuanYi Micro Hei"));
        font.setPixelSize(13);
        QApplication::setFont(font);
        if (GetParam())
            dark_ = std::make_unique<ScopedDarkPalette>();
        else
            QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        const char* dir = std::getenv("ZANTORO_SHOTS_DIR");
        dir_ = dir ? QString::fromLocal8Bit(dir) : QCoreApplication::applicationDirPath();
        QDir().mkpath(dir_);
    }
    void TearDown() override
    {
        dark_.reset();
        QApplication::setFont(savedFont_);
    }

    // Saves what the screen shows of the window (with its frame where the
    // platform can grab the screen) and checks that it fits the screen.
    void Shoot(QWidget& window, const QString& name)
    {
        QScreen* screen = window.screen();
        ASSERT_NE(screen, nullptr);
        const QRect available = screen->availableGeometry();
        EXPECT_TRUE(available.contains(window.frameGeometry()))
            << name.toStdString() << ": " << window.frameGeometry().width() << "x" << window.frameGeometry().height()
            << " on " << available.width() << "x" << available.height();
        QPixmap shot = screen->grabWindow(0);
        if (shot.isNull() || QGuiApplication::platformName() == QStringLiteral("offscreen"))
            shot = window.grab();
        const QString path = QStringLiteral("%1/%2-%3-%4x%5.png")
                                 .arg(dir_, name, GetParam() ? QStringLiteral("dark") : QStringLiteral("light"))
                                 .arg(screen->geometry().width())
                                 .arg(screen->geometry().height());
        ASSERT_FALSE(shot.isNull()) << name.toStdString();
        ASSERT_TRUE(shot.save(path)) << path.toStdString();
        std::cout << "screenshot: " << path.toStdString() << "\n";
    }

    void ShowAndShoot(QWidget& window, const QString& name)
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QTest::qWait(400); // the window manager frames and places it
        Shoot(window, name);
        window.close();
    }

    QString dir_;

private:
    QFont savedFont_;
    std::unique_ptr<ScopedDarkPalette> dark_;
};

TEST_P(ScreenshotTour, EveryWindow)
{
    RunScene scene;
    const std::string services = scene.Sandbox().Dir().file("services.ini");
    std::ofstream(services) << "[about]\nfeedback_email=feedback@example.org\n"
                               "share_link=https://share.example.org/s/zantoro\nshare_code=4821\n";
    ScopedEnv servicesFile("ZANTORO_SERVICES_FILE", services.c_str());
    TForm1& form = scene.Form();
    form.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

    // The main window while the AI answers, on both pages.
    EXPECT_EQ(scene.RunAndShoot([&](int shot) {
        Shoot(form, shot == 0 ? QStringLiteral("main-log") : QStringLiteral("main-progress"));
    }),
              2);

    InsertNotification(1, "Zantoro 新版本发布", "新增按章节续查、结果表格优化等功能。", "https://example.org/news/1",
                       "2026-12-20 10:00:00");
    InsertNotification(2, "免费大模型申请教程", "手把手教你申请免费的大模型 API。", "https://example.org/news/2",
                       "2026-12-22 09:30:00");

    {
        TfrmConnectionManager window(&form);
        window.SetManager(form.Connections());
        ShowAndShoot(window, QStringLiteral("connections"));
    }
    {
        TfrmRecordMgr window(&form);
        ShowAndShoot(window, QStringLiteral("records"));
    }
    {
        TfmNotification window(nullptr);
        ShowAndShoot(window, QStringLiteral("notifications"));
    }
    {
        TfmAbout window(nullptr);
        ShowAndShoot(window, QStringLiteral("about"));
    }
    {
        TfmWeChat window(nullptr);
        ShowAndShoot(window, QStringLiteral("wechat"));
    }
    {
        TfmRecommend window(nullptr);
        ShowAndShoot(window, QStringLiteral("share"));
    }
}

INSTANTIATE_TEST_SUITE_P(Palettes, ScreenshotTour, ::testing::Values(false, true),
                         [](const auto& p) { return std::string(p.param ? "Dark" : "Light"); });

} // namespace
} // namespace zantoro::test
