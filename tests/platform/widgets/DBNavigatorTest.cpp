/*
 * Checks that a DBNavigator moves and edits the fixture's dataset, and that its buttons follow the
 * cursor position, the edit state and whether the dataset is open.
 */
#include "GridFixture.h"

#include "platform/widgets/DBNavigator.h"

#include <QToolButton>

namespace zantoro::widgets::test {
namespace {

TEST_F(GridTest, NavigatorMovesTheCursorAndEnablesButtonsByPosition)
{
    for (int i = 1; i <= 3; ++i)
        Add(i, "r");
    DBNavigator nav;
    nav.SetDataSource(&source);
    std::vector<NavigateBtn> clicked;
    nav.OnClick = [&](DBNavigator&, NavigateBtn b) { clicked.push_back(b); };

    // A real button click and the Click calls below must both reach OnClick, so all three land in
    // the same list.
    nav.findChild<QToolButton*>("nbFirst")->click();
    EXPECT_EQ(data.RecNo(), 1);
    EXPECT_FALSE(nav.Button(nbPrior)->isEnabled());
    EXPECT_TRUE(nav.Button(nbNext)->isEnabled());
    nav.Click(nbNext);
    nav.Click(nbLast);
    EXPECT_EQ(data.RecNo(), 3);
    EXPECT_FALSE(nav.Button(nbLast)->isEnabled());
    EXPECT_TRUE(nav.Button(nbFirst)->isEnabled());
    EXPECT_EQ(clicked, (std::vector<NavigateBtn>{nbFirst, nbNext, nbLast}));

    nav.Click(nbEdit);
    EXPECT_TRUE(nav.Button(nbPost)->isEnabled());
    EXPECT_FALSE(nav.Button(nbNext)->isEnabled());
    nav.Click(nbCancel);
    nav.Click(nbDelete);
    EXPECT_EQ(data.RecordCount(), 2);

    // The visible set is a bit mask with one bit per button, while hints are matched by position,
    // the second one belonging to nbPrior.
    nav.SetVisibleButtons((1u << nbFirst) | (1u << nbRefresh));
    EXPECT_TRUE(nav.Button(nbNext)->isHidden());
    nav.SetHints({"首页", "上一页"});
    EXPECT_EQ(nav.Hint(nbPrior), "上一页");

    data.Close();
    EXPECT_FALSE(nav.Button(nbFirst)->isEnabled());
}

} // namespace
} // namespace zantoro::widgets::test
