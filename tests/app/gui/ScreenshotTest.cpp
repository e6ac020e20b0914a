#include "RunScene.h"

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
    RunScene scene;
    TForm1& form = scene.Form();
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
    scene.RunAndShoot([&](int shot) {
        const QString path = dir + (shot == 0 ? QStringLiteral("/main_window_log_during_run.png")
                                              : QStringLiteral("/main_window_progress_during_run.png"));
        ASSERT_TRUE(form.grab().save(path));
        saved.push_back(path);
    });
    ASSERT_EQ(saved.size(), 2u);
    for (const QString& path : saved) {
        const QImage img(path);
        EXPECT_EQ(img.size(), QSize(1280, 800) * img.devicePixelRatio()) << path.toStdString();
        std::cout << "screenshot: " << path.toStdString() << "\n";
    }
}

} // namespace
} // namespace zantoro::test
