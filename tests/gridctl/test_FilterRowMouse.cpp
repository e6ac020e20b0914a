// Mouse and keyboard reach the widgets through the platform's own event
// queue here, with the paint events that follow, as on a real desktop.
#define QTEST_QPA_MOUSE_HANDLING
#include "GridFixture.h"
#include "gridctl/GridSetup.h"

#include <QTest>

namespace zantoro::test {
namespace {

class FilterRowMouse : public GridFixture {
protected:
    void SetUp() override
    {
        GridFixture::SetUp();
        AddRows({{"Abner", 1, ""}, {"Tom", 2, ""}, {"Cab", 3, ""}});
        Attach();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
        QTest::qWait(50); // the first paint lays out the title rectangles
    }

    // A point inside a column's filter row, in the window's coordinates.
    QPoint FilterRowPoint(const std::string& field)
    {
        const QRect r = grid->TitleRect(Column(field).Index());
        const QPoint inGrid(r.left() + r.width() / 2, r.top() + r.height() - grid->DefaultRowHeight() / 2);
        return grid->mapTo(window.get(), inGrid);
    }

    QPoint CaptionPoint(const std::string& field)
    {
        const QRect r = grid->TitleRect(Column(field).Index());
        return grid->mapTo(window.get(), QPoint(r.left() + r.width() / 3, r.top() + 4));
    }

    // Moves the mouse as a hand does: a few steps, paints between them.
    void MoveTo(QPoint to)
    {
        QWindow* w = window->windowHandle();
        for (int step = 1; step <= 4; ++step) {
            const QPoint p = from_ + (to - from_) * step / 4;
            QTest::mouseMove(w, p, 15);
            QTest::qWait(15);
        }
        from_ = to;
    }

    QPoint from_{5, 5};
};

struct HoverCase {
    const char* name;
    bool overCaption; // the mouse rests on the caption above the filter row
    int restMs;       // time between the mouse's arrival and the click
};

void PrintTo(const HoverCase& c, std::ostream* os)
{
    *os << c.name;
}

class FilterRowHover : public FilterRowMouse, public ::testing::WithParamInterface<HoverCase> {};

TEST_P(FilterRowHover, MoveClickAndTypeAtHumanSpeed)
{
    const HoverCase& tc = GetParam();
    TdxColumnProperty& name = *controller->FindProperty("name");
    TdxColumnSearchEditor* box = name.FilterBox();
    if (tc.overCaption)
        MoveTo(CaptionPoint("name"));
    MoveTo(FilterRowPoint("name"));
    QTest::qWait(tc.restMs); // the grid repaints its titles meanwhile
    ASSERT_TRUE(box->isVisible()) << "the box under the mouse stays shown after the titles repaint";
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, Qt::NoModifier, FilterRowPoint("name"), 80);
    QTest::qWait(30);
    EXPECT_TRUE(box->hasFocus());
    ASSERT_TRUE(QApplication::focusWidget());
    QTest::keyClicks(QApplication::focusWidget(), "ab", Qt::NoModifier, 60);
    EXPECT_EQ(box->text(), QStringLiteral("ab"));
    EXPECT_TRUE(controller->SearchTimer()->isActive()) << "typing restarts the filter delay";
    QTest::qWait(100);
    EXPECT_TRUE(box->isVisible()) << "a focused box keeps showing while the grid repaints";
}

INSTANTIATE_TEST_SUITE_P(Mouse, FilterRowHover,
                         ::testing::Values(HoverCase{"QuickClick", false, 0}, HoverCase{"RestThenClick", false, 300},
                                           HoverCase{"FromCaptionThenClick", true, 400}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST_F(FilterRowMouse, MovingToAnotherColumnSwapsTheBoxes)
{
    TdxColumnSearchEditor* nameBox = controller->FindProperty("name")->FilterBox();
    TdxColumnSearchEditor* ageBox = controller->FindProperty("age")->FilterBox();
    MoveTo(FilterRowPoint("name"));
    QTest::qWait(250);
    EXPECT_TRUE(nameBox->isVisible());
    // Along the caption row to the next column: its box shows, the other goes.
    MoveTo(CaptionPoint("name"));
    MoveTo(CaptionPoint("age"));
    QTest::qWait(250);
    EXPECT_TRUE(ageBox->isVisible());
    EXPECT_FALSE(nameBox->isVisible());
}

TEST_F(FilterRowMouse, CtrlFShowsAndFocusesTheSearchBox)
{
    // The program's grids run with the controller's bars hidden.
    HideControllerBars(controller.get());
    grid->setFocus();
    QTest::qWait(30);
    ASSERT_FALSE(controller->SearchBox()->isVisible());
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    QTest::qWait(30);
    EXPECT_TRUE(controller->SearchBox()->isVisible());
    EXPECT_TRUE(controller->SearchBox()->hasFocus());
    QTest::keyClicks(QApplication::focusWidget(), "to");
    EXPECT_EQ(controller->SearchBox()->text(), QStringLiteral("to"));
}

} // namespace
} // namespace zantoro::test
