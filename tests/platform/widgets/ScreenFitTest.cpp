/*
 * Tests the fitting of windows to a screen at two levels. PlaceOnScreen is pure geometry and runs
 * through a table of sizes, frames and screen areas; FitToScreen is applied to real dialogs on the
 * primary screen, one too large and one that fits.
 */
#include "platform/widgets/ScreenFit.h"

#include <QApplication>
#include <QDialog>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>

namespace zantoro::widgets {
namespace {

struct PlaceCase {
    const char* name;
    QSize client;
    QMargins frame;
    QRect available;
    bool fitted;
    QSize expectedClient;
    QRect expectedFrame;
};

// GoogleTest finds this by its name and prints the case's name in failure messages instead of raw
// bytes.
void PrintTo(const PlaceCase& c, std::ostream* os)
{
    *os << c.name;
}

class PlaceOnScreenTest : public ::testing::TestWithParam<PlaceCase> {};

TEST_P(PlaceOnScreenTest, ShrinksAndCentresOnlyWhatDoesNotFit)
{
    const PlaceCase& c = GetParam();
    const ScreenPlacement p = PlaceOnScreen(c.client, c.frame, c.available);
    EXPECT_EQ(p.fitted, c.fitted);
    EXPECT_EQ(p.client, c.expectedClient);
    // The frame is compared only for fitted cases; the others leave expectedFrame empty.
    if (c.fitted) {
        EXPECT_EQ(p.frame, c.expectedFrame);
        EXPECT_TRUE(c.available.contains(p.frame));
    }
}

// Left, top, right, bottom: the frame adds 2 to the width and 30 to the height. For "TooWide",
// 1280 - 2 gives a client width of 1278, the height 749 + 30 = 779 fits, and the top is (800 -
// 779) / 2, rounded down to 10.
const QMargins kFrame(1, 29, 1, 1);

INSTANTIATE_TEST_SUITE_P(
    Screens, PlaceOnScreenTest,
    ::testing::Values(
        // The record manager's design size on a 1280 x 800 screen with a
        // 32-pixel panel at the top: too high by 36 pixels.
        PlaceCase{
            "TooHighFor1280x800", {1200, 775}, kFrame, {0, 32, 1280, 768}, true, {1200, 738}, {39, 32, 1202, 768}},
        // The same on a 1366 x 768 laptop with its panel at the bottom.
        PlaceCase{"TooHighFor1366x768", {1200, 775}, kFrame, {0, 0, 1366, 740}, true, {1200, 710}, {82, 0, 1202, 740}},
        // The main window's design width is wider than 1280.
        PlaceCase{"TooWide", {1376, 749}, kFrame, {0, 0, 1280, 800}, true, {1278, 749}, {0, 10, 1280, 779}},
        PlaceCase{"Fits", {975, 574}, kFrame, {0, 0, 1280, 800}, false, {975, 574}, {}},
        PlaceCase{"ExactlyFits", {1278, 770}, kFrame, {0, 0, 1280, 800}, false, {1278, 770}, {}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(FitToScreen, AFixedSizeDialogLargerThanTheScreenIsShrunkAndCentred)
{
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    const QRect available = screen->availableGeometry();
    QDialog dialog;
    dialog.setFixedSize(available.width() + 200, available.height() + 175);
    // Called before show, on a dialog whose fixed size would otherwise keep it larger than the
    // screen.
    FitToScreen(dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_LE(dialog.width(), available.width());
    EXPECT_LE(dialog.height(), available.height());
    EXPECT_TRUE(available.contains(dialog.frameGeometry())) << "the whole window on the screen";
    const QPoint centre = dialog.frameGeometry().center();
    EXPECT_LE(std::abs(centre.x() - available.center().x()), 20);
    EXPECT_LE(std::abs(centre.y() - available.center().y()), 20);
}

TEST(FitToScreen, AWindowThatFitsKeepsItsSize)
{
    QDialog dialog;
    dialog.setFixedSize(300, 200);
    FitToScreen(dialog);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(dialog.size(), QSize(300, 200));
}

} // namespace
} // namespace zantoro::widgets
