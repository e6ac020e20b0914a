/*
 * Checks a controller's defaults and clamped settings, and what attaching it to a grid and
 * detaching it does. Attaching wraps the grid in a container that takes its place in the layout or
 * splitter, and hooks the handlers of grid and dataset; detaching has to undo all of it. That must
 * hold whether the test calls SetDBGrid with null, destroys the controller or destroys the window
 * first. Handlers the window set before attaching are kept, run before the controller's own and
 * come back afterwards. Popups are answered by an exec handler, so no dialog waits for a user.
 */
#include "GridFixture.h"

#include "gridctl/ControllerImages.h"

#include <QApplication>
#include <QSplitter>
#include <QTest>

namespace zantoro::test {
namespace {

TEST(ControllerDefaults, NewControllerStartsWithTheHintOptionAndBuiltInGlyphs)
{
    TdxDBGridController c;
    EXPECT_EQ(c.ControllerOptions(), 5038u);
    // With the hint bit masked out, the rest has to equal the default constant.
    EXPECT_EQ(c.ControllerOptions() & ~OptionBit(coShowNoDataHint), kDefaultControllerOptions);
    EXPECT_EQ(GlyphSize(), 13);
    EXPECT_EQ(c.Version(), "v 1.0.3  2024-06-10");
    EXPECT_EQ(c.SearchTypingDelay(), 1100);
    EXPECT_EQ(c.SearchBoxShortCut, QKeySequence(Qt::CTRL | Qt::Key_F));
    EXPECT_EQ(c.ColumnChooserShortCut, QKeySequence(Qt::CTRL | Qt::Key_H));
    EXPECT_EQ(c.ColumnFilterShortCut, QKeySequence(Qt::CTRL | Qt::Key_J));
    EXPECT_FALSE(c.Glyph(TdxGlyph::SortUp).isNull());
    EXPECT_EQ(c.Glyph(TdxGlyph::Find).size(), QSize(13, 13));
    EXPECT_EQ(c.ContainerPanel(), nullptr); // nothing built before a grid is attached
}

TEST(ControllerDefaults, ImageRegistryHoldsAllNamesWithTheirSizes)
{
    const QStringList names = ControllerImageNames();
    ASSERT_EQ(names.size(), 28);
    // Only "search" is 13 pixels square, the size of the glyphs; the other names load at 16.
    for (const QString& n : names)
        EXPECT_EQ(LoadControllerImage(n).size(), n == "search" ? QSize(13, 13) : QSize(16, 16)) << n.toStdString();
    // An unknown name throws rather than giving an empty image, so a misspelt name shows at once.
    EXPECT_THROW(LoadControllerImage("nope"), std::out_of_range);
}

// A setter and getter as member pointers, so that one loop can cover properties of the same type:
// in is set, out is read back.
struct ClampCase {
    const char* name;
    void (TdxCustomDBGridController::*set)(int);
    int (TdxCustomDBGridController::*get)() const;
    int in;
    int out;
};

TEST(ControllerDefaults, SettersClampTheirValues)
{
    using C = TdxCustomDBGridController;
    // The limits themselves are allowed: a search box width of 1000 stays, 5000 falls to 1000 and
    // 50 rises to 100. Negative input does not always end at zero: a group line width of -5 gives
    // 1, a select-all limit of -1 gives 200, and only the title row height goes to 0.
    const ClampCase cases[] = {
        {"SearchBoxWidth low", &C::SetSearchBoxWidth, &C::SearchBoxWidth, 50, 100},
        {"SearchBoxWidth high", &C::SetSearchBoxWidth, &C::SearchBoxWidth, 5000, 1000},
        {"SearchBoxWidth 1000", &C::SetSearchBoxWidth, &C::SearchBoxWidth, 1000, 1000},
        {"SearchBoxWidth 999", &C::SetSearchBoxWidth, &C::SearchBoxWidth, 999, 999},
        {"ColumnSelectAllLimit neg", &C::SetColumnSelectAllLimit, &C::ColumnSelectAllLimit, -1, 200},
        {"ColumnSelectAllLimit high", &C::SetColumnSelectAllLimit, &C::ColumnSelectAllLimit, 20000, 10000},
        {"GroupLineWidth high", &C::SetGroupLineWidth, &C::GroupLineWidth, 20, 10},
        {"GroupLineWidth neg", &C::SetGroupLineWidth, &C::GroupLineWidth, -5, 1},
        {"ColumnTitleRowHeight neg", &C::SetColumnTitleRowHeight, &C::ColumnTitleRowHeight, -3, 0},
    };
    for (const auto& tc : cases) {
        // A new controller for each case, so no value carries over; the setters have to work with
        // no grid attached.
        TdxDBGridController c;
        (c.*tc.set)(tc.in);
        EXPECT_EQ((c.*tc.get)(), tc.out) << tc.name;
    }
}

TEST(ControllerDefaults, FirstWinsOverLastForSortAndFilterJumps)
{
    TdxDBGridController c;
    // First and last exclude each other after a sort and after a filter. With all four bits set,
    // the two "last" bits are dropped on storing, so reading the options back gives a different
    // set than was written.
    c.SetControllerOptions(OptionBit(coFirstRowAfterSort) | OptionBit(coLastRowAfterSort) |
                           OptionBit(coFirstRowAfterFilter) | OptionBit(coLastRowAfterFilter));
    EXPECT_EQ(c.ControllerOptions(), OptionBit(coFirstRowAfterSort) | OptionBit(coFirstRowAfterFilter));
    // Alone, the "last" bit is kept; it only gives way when its "first" partner is set too.
    c.SetControllerOptions(OptionBit(coLastRowAfterSort));
    EXPECT_EQ(c.ControllerOptions(), OptionBit(coLastRowAfterSort));
}

using ControllerAttach = GridFixture;

TEST_F(ControllerAttach, AttachingBuildsAroundTheGridAndDetachingRestoresIt)
{
    AddRows({{"Tom", 30, ""}});
    // Size limits and a second widget in the layout give detaching something to restore: the
    // limits move to the container while attached, and the grid's index must stay ahead of the
    // label's.
    grid->setMinimumSize(120, 80);
    grid->setMaximumSize(2000, 1500);
    QLabel* below = new QLabel("below", window.get());
    layout->addWidget(below);
    ASSERT_EQ(layout->indexOf(grid), 0);

    TdxDBGridController& c = Attach();
    ASSERT_TRUE(c.Active());
    EXPECT_EQ(grid->Controller(), &c);
    ASSERT_NE(c.ContainerPanel(), nullptr);
    EXPECT_EQ(grid->parentWidget(), c.ContainerPanel());
    // The container takes over the grid's index, so the rest of the window's layout does not
    // shift.
    EXPECT_EQ(layout->indexOf(c.ContainerPanel()), 0);
    EXPECT_EQ(c.ContainerPanel()->minimumSize(), QSize(120, 80));
    EXPECT_TRUE(c.TopPanel()->isVisibleTo(window.get()));
    EXPECT_TRUE(c.BottomPanel()->isVisibleTo(window.get()));
    EXPECT_FALSE(c.FooterPanel()->isVisibleTo(window.get())); // no coShowFooter
    EXPECT_EQ(c.SearchBox()->width(), 150);
    EXPECT_EQ(c.SearchBox()->placeholderText(), "Search...");
    EXPECT_EQ(c.EditNavigator()->Hint(widgets::nbInsert), "Add");
    EXPECT_EQ(c.MoveNavigator()->Hint(widgets::nbFirst), "First");
    // The hooks on the grid and on the dataset are checked both ways: set here, empty again after
    // detaching, as the window had none of its own.
    EXPECT_TRUE(grid->OnTitleClick);
    EXPECT_TRUE(data.OnFilterRecord);
    ASSERT_NE(c.ColumnProperties(), nullptr);
    EXPECT_EQ(c.ColumnProperties()->Count(), 3);
    // Memo column gets the ellipsis button (coMemoEditor), the others not.
    EXPECT_EQ(Column("note").ButtonStyle(), widgets::ColumnButtonStyle::Ellipsis);
    EXPECT_EQ(Column("name").ButtonStyle(), widgets::ColumnButtonStyle::Auto);

    // A QPointer turns null when its widget is destroyed. No events are processed before the check
    // below, so detaching has to delete the container at once and not through deleteLater.
    QPointer<QWidget> container = c.ContainerPanel();
    c.SetDBGrid(nullptr);
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(grid->Controller(), nullptr);
    EXPECT_EQ(grid->parentWidget(), window.get());
    EXPECT_EQ(layout->indexOf(grid), 0);
    EXPECT_EQ(layout->indexOf(below), 1);
    EXPECT_EQ(grid->minimumSize(), QSize(120, 80));
    EXPECT_EQ(grid->maximumSize(), QSize(2000, 1500));
    EXPECT_TRUE(container.isNull());
    EXPECT_FALSE(grid->OnTitleClick);
    EXPECT_FALSE(data.OnFilterRecord);
    EXPECT_EQ(c.ColumnProperties(), nullptr);
}

TEST_F(ControllerAttach, GridInASplitterGoesBackToItsPlace)
{
    auto* splitter = new QSplitter(window.get());
    layout->addWidget(splitter);
    // A widget in front of the grid puts it at index 1, so a grid simply appended or put first on
    // its return can be told from one put back, at least for the first place.
    auto* other = new QWidget();
    splitter->addWidget(other);
    // Moves the grid out of the fixture's layout; the splitter becomes its parent.
    splitter->addWidget(grid);
    ASSERT_EQ(splitter->indexOf(grid), 1);
    TdxDBGridController& c = Attach();
    EXPECT_EQ(splitter->indexOf(c.ContainerPanel()), 1);
    c.SetDBGrid(nullptr);
    EXPECT_EQ(splitter->indexOf(grid), 1);
    EXPECT_EQ(grid->parentWidget(), splitter);
}

TEST_F(ControllerAttach, WindowHandlersRunFirstAndComeBackAfterDetaching)
{
    AddRows({{"Tom", 30, ""}});
    std::vector<std::string> calls;
    // Has to be set before Attach, which takes over the handler it finds and calls it first.
    grid->OnKeyDown = [&](widgets::DBGrid&, int&, Qt::KeyboardModifiers) { calls.push_back("window"); };
    TdxDBGridController& c = Attach();
    // Called in place of the popup's modal run; Rejected closes it without a choice, so only the
    // order of calls is observed.
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        calls.push_back(popup.PopupMode() == TdxFormLookup::ChooserMode ? "chooser" : "other");
        return int(QDialog::Rejected);
    });
    // The handler takes the key by reference, so it needs a variable.
    int key = Qt::Key_H;
    grid->OnKeyDown(*grid, key, Qt::ControlModifier);
    EXPECT_EQ(calls, (std::vector<std::string>{"window", "chooser"}));

    c.SetDBGrid(nullptr);
    calls.clear();
    grid->OnKeyDown(*grid, key, Qt::ControlModifier);
    EXPECT_EQ(calls, (std::vector<std::string>{"window"}));
}

TEST_F(ControllerAttach, ShortcutsReachTheValueFilterOfTheSelectedColumn)
{
    AddRows({{"Tom", 30, ""}, {"Ann", 20, ""}});
    TdxDBGridController& c = Attach();
    // Gives each column property its title rectangle without waiting for a paint; the popup's
    // anchor is checked against it below.
    LayoutTitles();
    grid->SetSelectedIndex(Column("age").Index());
    std::string field;
    int mode = -1;
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        field = popup.FieldName;
        mode = popup.PopupMode();
        return int(QDialog::Rejected);
    });
    // Goes through the grid's real key events, unlike a direct call of OnKeyDown, so the whole
    // route to the popup is covered.
    QTest::keyClick(grid, Qt::Key_J, Qt::ControlModifier);
    EXPECT_EQ(field, "age");
    EXPECT_EQ(mode, TdxFormLookup::ValueFilterMode);
    // There is no mouse click to take a zone and a place from, so the shortcut has to set both
    // from the selected column.
    EXPECT_EQ(c.TitleZone(), 1);
    EXPECT_EQ(c.PopupAnchorRect(), grid->TitleRect(Column("age").Index()));

    // Ctrl+F with the top panel shown focuses the search box. Only the
    // active window's widgets can hold the focus, so activate it first.
    window->activateWindow();
    // The window system activates windows asynchronously, so the focus checks have to wait for it.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    grid->setFocus();
    ASSERT_FALSE(c.SearchBox()->hasFocus());
    QTest::keyClick(grid, Qt::Key_F, Qt::ControlModifier);
    EXPECT_TRUE(c.SearchBox()->hasFocus());
    EXPECT_EQ(QApplication::focusWidget(), c.SearchBox());
}

TEST_F(ControllerAttach, DatasetWithoutFieldsLeavesTheControllerInactive)
{
    // Has no field definitions and is never opened. The controller still registers with the grid,
    // but builds no panels and hooks no handlers.
    db::MemDataset empty;
    db::DataSource src(&empty);
    grid->SetDataSource(&src);
    TdxDBGridController& c = Attach();
    EXPECT_EQ(grid->Controller(), &c);
    EXPECT_FALSE(c.Active());
    EXPECT_EQ(c.ContainerPanel(), nullptr);
    EXPECT_FALSE(grid->OnTitleClick);
    EXPECT_FALSE(c.FilterRecord());
    c.ApplyFilter(); // does nothing, no crash
    // Detach and bind the fixture's source again before the local dataset and source go out of
    // scope, since the grid lives on until TearDown.
    c.SetDBGrid(nullptr);
    grid->SetDataSource(&source);
}

TEST_F(ControllerAttach, DestroyingTheControllerGivesTheGridBackItsHandlers)
{
    bool windowClick = false;
    grid->OnTitleClick = [&](widgets::DBGrid&, widgets::GridColumn&) { windowClick = true; };
    Attach();
    // The destructor has to undo the attachment just as SetDBGrid with null does.
    controller.reset();
    EXPECT_EQ(grid->Controller(), nullptr);
    EXPECT_EQ(grid->parentWidget(), window.get());
    ASSERT_TRUE(grid->OnTitleClick);
    // The handler exists either way, so calling it is what proves that it is the window's own.
    grid->OnTitleClick(*grid, Column("name"));
    EXPECT_TRUE(windowClick);
}

TEST_F(ControllerAttach, WindowGoingFirstLeavesTheControllerDetached)
{
    AddRows({{"Tom", 30, ""}});
    TdxDBGridController& c = Attach();
    // Destroys the grid and container under a living controller, which has to notice and drop its
    // pointer to the grid.
    window.reset();
    EXPECT_EQ(c.DBGrid(), nullptr);
    EXPECT_FALSE(c.Active());
    // The dataset outlives the window, so its filter handler has to be taken back even though the
    // grid is gone.
    EXPECT_FALSE(data.OnFilterRecord);
    c.SetDBGrid(nullptr); // nothing left to do
}

TEST_F(ControllerAttach, OptionChangesWhileActiveReapplyEditorsAndRefresh)
{
    AddRows({{"Tom", 30, ""}, {"Ann", 20, ""}});
    TdxDBGridController& c = Attach();
    int passes = 0;
    // Counts the record passes: a real change of options causes exactly one, so the count is 1
    // after the memo option, 2 after the footer and still 2 after setting the same value again.
    c.OnAfterAggregation = [&](TdxCustomDBGridController&) { ++passes; };
    c.SetControllerOptions(WithOption(c.ControllerOptions(), coMemoEditor, false));
    EXPECT_EQ(Column("note").ButtonStyle(), widgets::ColumnButtonStyle::Auto);
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(c.VisibleRecordCount(), 2);
    c.SetControllerOptions(WithOption(c.ControllerOptions(), coShowFooter, true));
    EXPECT_TRUE(c.FooterPanel()->isVisibleTo(window.get()));
    c.SetControllerOptions(c.ControllerOptions()); // same set: nothing
    EXPECT_EQ(passes, 2);
}

} // namespace
} // namespace zantoro::test
