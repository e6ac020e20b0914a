/*
 * Exercises the captioned progress bar through its public setters and getters, its static width
 * calculation and its rendered pixels. Pixel checks grab the widget into an image, so they need no
 * visible window. The repaint check does need a shown bar and a running event loop, because Qt
 * delivers paint events later, when events are processed.
 */
#include "app/ProgressBarWithTextUnit.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>

#include <gtest/gtest.h>

namespace zantoro {
namespace {

class PaintCounter : public QObject {
public:
    int paints = 0;
    // Returning false lets the event go on to the bar, so counting does not stop the painting.
    bool eventFilter(QObject*, QEvent* e) override
    {
        if (e->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

TEST(ProgressBarTest, StartsEmptyWithTheDefaultColours)
{
    TProgressBarWithText bar;
    EXPECT_EQ(bar.Position(), 0);
    EXPECT_TRUE(bar.BarText().isEmpty());
    EXPECT_EQ(bar.BarColor(), QColor(0x50, 0xB0, 0x00));
    EXPECT_EQ(bar.TextColor(), QColor(Qt::black));
    EXPECT_EQ(bar.size(), QSize(200, 20));
}

TEST(ProgressBarTest, PositionIsClamped)
{
    TProgressBarWithText bar;
    bar.SetPosition(-5);
    EXPECT_EQ(bar.Position(), 0);
    bar.SetPosition(250);
    EXPECT_EQ(bar.Position(), 100);
    bar.SetPosition(42);
    EXPECT_EQ(bar.Position(), 42);
}

TEST(ProgressBarTest, FilledWidthRoundsHalfToEven)
{
    struct Case {
        int width, position, filled;
    };
    // Exact halves go to the even neighbour: 150 px at 1 % is 1.5 and gives 2, while 150 px at 3 %
    // is 4.5 and gives 4.
    for (const Case c : {Case{200, 50, 100}, Case{200, 1, 2}, Case{150, 1, 2}, Case{150, 3, 4}, Case{150, 0, 0},
                         Case{150, 100, 150}, Case{250, 1, 2}, Case{350, 1, 4}}) {
        EXPECT_EQ(TProgressBarWithText::FilledWidth(c.width, c.position), c.filled)
            << c.width << " px at " << c.position << " %";
    }
}

TEST(ProgressBarTest, PaintsTheFilledPartAndTheCaptionAtTheRight)
{
    TProgressBarWithText bar;
    bar.resize(200, 20);
    bar.SetBgColor(QColor(Qt::white));
    bar.SetPosition(50);
    QImage img = bar.grab().toImage();
    const qreal dpr = img.devicePixelRatio();
    // Takes widget coordinates and scales them, since the grabbed image is larger than the widget
    // when the device pixel ratio exceeds 1.
    auto at = [&](int x, int y) { return img.pixelColor(int(x * dpr), int(y * dpr)); };
    EXPECT_EQ(at(50, 10), QColor(0x50, 0xB0, 0x00));
    // Half of 200 px puts the edge at x = 100; 99 and 101 lie on either side of it.
    EXPECT_EQ(at(99, 10), QColor(0x50, 0xB0, 0x00));
    EXPECT_EQ(at(101, 10), QColor(Qt::white));
    EXPECT_EQ(at(150, 10), QColor(Qt::white));

    // A caption puts dark pixels near the right end only.
    bar.SetBarText(QStringLiteral("12/30"));
    img = bar.grab().toImage();
    auto darkIn = [&](int x0, int x1) {
        int n = 0;
        for (int x = x0; x < x1; ++x)
            for (int y = 2; y < 18; ++y)
                if (at(x, y).lightness() < 80)
                    ++n;
        return n;
    };
    EXPECT_GT(darkIn(150, 197), 0);
    EXPECT_EQ(darkIn(101, 140), 0);
}

TEST(ProgressBarTest, RepaintsOnlyWhenAValueChanges)
{
    TProgressBarWithText bar;
    bar.show();
    PaintCounter counter;
    bar.installEventFilter(&counter);
    QApplication::processEvents();
    // Drops the paints caused by showing the bar.
    counter.paints = 0;
    bar.SetBarText(QStringLiteral("1/2"));
    QApplication::processEvents();
    const int afterChange = counter.paints;
    EXPECT_GE(afterChange, 1);
    // All three calls pass the value already held; 0 is the starting position.
    bar.SetBarText(QStringLiteral("1/2"));
    bar.SetPosition(0);
    bar.SetBarColor(bar.BarColor());
    QApplication::processEvents();
    EXPECT_EQ(counter.paints, afterChange);
}

} // namespace
} // namespace zantoro
