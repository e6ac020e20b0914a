/*
 * Tests the text localizer and the helpers that set up a grid controller: hidden bars, centred
 * titles, the filter row, the sort guard and the cleanup. The fixture swaps the base fixture's
 * controller for one built by the set-up recipe, and the tests then drive it through its options
 * and callbacks. Two pieces of state outlive a controller, the Ctrl key probe and the global
 * localizer, so the fixture's teardown resets both. The two plain localizer tests need no grid and
 * use a bare controller.
 */
#include "GridFixture.h"

#include "gridctl/GridSetup.h"
#include "gridctl/GridWidthCache.h"

#include <QPushButton>

namespace zantoro::test {
namespace {

TEST(GridLocalizer, TranslatesExactTextsOnly)
{
    TdxDBGridLocalizer loc;
    TdxDBGridController c;
    const std::pair<const char*, const char*> cases[] = {
        {"Search...", "搜索..."},
        {"No Data Found!", "未找到数据!"},
        {"Cancel", "取消"},
        {"OK", "确定"},
        {"of", "/"},
        {"Sort by descending order", "降序排列"},
        {"search...", "search..."},
        {"Cancel ", "Cancel "},
        {"Unknown", "Unknown"},
    };
    for (const auto& [id, expected] : cases) {
        // The text starts out as its own id, so an id without an exact match, such as "search..."
        // in lower case or "Cancel " with a trailing space, must come back unchanged.
        QString t = QString::fromUtf8(id);
        loc.Translate(c, nullptr, QString::fromUtf8(id), t);
        EXPECT_EQ(t, QString::fromUtf8(expected)) << id;
    }
}

class GridSetupTest : public GridFixture {
protected:
    void TearDown() override
    {
        // The probe is static and a test may install a lambda that refers to its own locals, so it
        // is cleared before any other teardown step can ask for the key.
        TdxIndexManager::SetCtrlKeyProbe(nullptr);
        GridFixture::TearDown();
        FreeGridControllerGlobals();
    }
    // The program's recipe: setup, then no empty-grid hint.
    TdxDBGridController& SetUpController()
    {
        controller = std::make_unique<TdxDBGridController>();
        SetupGridController(grid, controller.get());
        controller->SetControllerOptions(WithOption(controller->ControllerOptions(), coShowNoDataHint, false));
        return *controller;
    }
};

TEST_F(GridSetupTest, SetupHidesBarsCentresTitlesAndLocalisesEveryText)
{
    AddRows({{"Tom", 1, ""}, {"Ann", 2, ""}});
    TdxDBGridController& c = SetUpController();
    EXPECT_TRUE(c.Active());
    // Holds after the recipe has cleared the empty-grid hint, so a change to the defaults or to
    // the set-up shows up here.
    EXPECT_EQ(c.ControllerOptions(), kDefaultControllerOptions);
    EXPECT_FALSE(c.TopPanel()->isVisibleTo(window.get()));
    EXPECT_FALSE(c.BottomPanel()->isVisibleTo(window.get()));
    EXPECT_FALSE(c.EditNavigator()->isVisibleTo(c.TopPanel()));
    for (int i = 0; i < grid->ColumnCount(); ++i)
        EXPECT_EQ(grid->Columns(i).Title().Alignment(), Qt::AlignHCenter);
    EXPECT_NE(FindGridWidthCache(grid), nullptr) << "columns were fitted";
    // Every text is Chinese, those of the first attachment too.
    EXPECT_EQ(c.SearchBox()->placeholderText(), "搜索...");
    EXPECT_EQ(c.ColumnChooserButton()->toolTip(), "列选择器...");
    QString ok;
    LayoutTitles();
    // The handler answers in place of the modal popup: it reads the button's caption and returns
    // Rejected, so no user is needed.
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        ok = popup.OkButton()->text();
        return int(QDialog::Rejected);
    });
    c.ShowColumnValueFilter(&Column("name"));
    EXPECT_EQ(ok, "确定");

    // Re-attaching rebuilds the bars visible, in Chinese.
    c.SetDBGrid(nullptr);
    c.SetDBGrid(grid);
    EXPECT_TRUE(c.TopPanel()->isVisibleTo(window.get()));
    EXPECT_EQ(c.SearchBox()->placeholderText(), "搜索...");
    // Hiding does not survive a new attachment, so it has to be repeated after each one.
    HideControllerBars(&c);
    EXPECT_FALSE(c.TopPanel()->isVisibleTo(window.get()));
}

TEST_F(GridSetupTest, ShowingTheFilterRowTwiceChangesNothing)
{
    AddRows({{"Tom", 1, ""}});
    TdxDBGridController& c = SetUpController();
    int passes = 0;
    c.OnAfterAggregation = [&](TdxCustomDBGridController&) { ++passes; };
    SetShowColumnFilter(&c, true);
    // The filter row is already on after the set-up, so turning it on again must not cost an
    // aggregation pass; the real change below costs exactly one.
    EXPECT_EQ(passes, 0);
    SetShowColumnFilter(&c, false);
    EXPECT_EQ(passes, 1);
    EXPECT_FALSE(HasOption(c.ControllerOptions(), coShowColumnFilter));
    SetAllowColumnSorting(&c, false);
    // The option has the opposite sense of the helper's argument: disallowing sorting sets the
    // lock.
    EXPECT_TRUE(HasOption(c.ControllerOptions(), coLockColumnSorting));
    // Null arguments do nothing.
    SetupGridController(nullptr, &c);
    SetShowColumnFilter(nullptr, true);
    HideControllerBars(nullptr);
    CenterColumnTitles(nullptr);
    AttachGridLocalizer(nullptr);
}

TEST_F(GridSetupTest, IndexManagerVetoesWithCtrlClosedOrEmpty)
{
    TdxDBGridController& c = SetUpController();
    bool ctrl = false;
    TdxIndexManager::SetCtrlKeyProbe([&] { return ctrl; });
    // Calls the sort handler directly, with the flag preset to true, so a false result can come
    // only from the handler's veto.
    auto allowed = [&] {
        bool allow = true;
        c.OnBeforeSortColumn(c, &Column("name"), allow);
        return allow;
    };
    ASSERT_TRUE(c.OnBeforeSortColumn);
    EXPECT_FALSE(allowed()) << "no records";
    AddRows({{"Tom", 1, ""}});
    EXPECT_TRUE(allowed());
    ctrl = true;
    EXPECT_FALSE(allowed()) << "Ctrl held";
    // Ctrl is released first, so the closed data alone accounts for the next veto.
    ctrl = false;
    data.Close();
    EXPECT_FALSE(allowed()) << "closed";
}

TEST_F(GridSetupTest, FreeingTheControllerFreesItsIndexManager)
{
    AddRows({{"Tom", 1, ""}});
    TdxDBGridController& c = SetUpController();
    QPointer<TdxIndexManager> manager = c.findChild<TdxIndexManager*>();
    ASSERT_FALSE(manager.isNull());
    EXPECT_EQ(manager->Controller(), &c);
    c.SetDBGrid(nullptr);
    // The reference c dangles from here on; the QPointer turns null by itself when the manager is
    // destroyed.
    controller.reset();
    EXPECT_TRUE(manager.isNull());
}

TEST_F(GridSetupTest, WindowsSortHandlerReplacesTheGuard)
{
    AddRows({{"Tom", 1, ""}, {"Ann", 2, ""}});
    TdxDBGridController& c = SetUpController();
    std::string asked;
    // Assigning the callback drops the guard that the set-up installed; one handler is active at a
    // time.
    c.OnBeforeSortColumn = [&](TdxCustomDBGridController&, widgets::GridColumn* col, bool& allow) {
        asked = col->FieldName();
        allow = false;
    };
    ClickCaption("age");
    EXPECT_EQ(asked, "age");
    EXPECT_EQ(c.FindProperty("age")->SortOrder, 1) << "the controller's arrows never change";
    EXPECT_EQ(Names(), (std::vector<std::string>{"Tom", "Ann"}));
}

TEST(GridSetupGlobals, LocalizerLivesUntilProgramEnd)
{
    TdxDBGridController c;
    AttachGridLocalizer(&c);
    ASSERT_NE(GridLocalizer(), nullptr);
    EXPECT_EQ(c.Localize(nullptr, "Select All"), "全选");
    // The controller outlives the localizer here, so its next lookup must fall back to the source
    // text.
    FreeGridControllerGlobals();
    EXPECT_EQ(GridLocalizer(), nullptr);
    EXPECT_EQ(c.Localize(nullptr, "Select All"), "Select All") << "a freed localizer is not reached";
}

} // namespace
} // namespace zantoro::test
