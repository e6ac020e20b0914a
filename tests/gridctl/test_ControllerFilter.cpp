/*
 * Checks how a grid controller narrows its records from typed box text, checked popup values and
 * the grid-wide search box, and how the filter boxes follow the mouse. A typical test stores rows
 * with AddRows, attaches a controller, changes a filter input and compares the records that
 * remain. Filter input normally takes effect when the search timer fires, so tests wait for the
 * timer, call its handler or call ApplyFilter directly. Popups are answered by a function given to
 * TdxFormLookup::SetExecHandler, which has to be installed before the popup is shown and whose
 * return value is the dialog result.
 */
#include "GridFixture.h"
#include "support/support_WaitUntil.h"

#include <QListWidget>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace zantoro::test {
namespace {

using ControllerFilter = GridFixture;

// Answers the value popup by checking the given values.
TdxFormLookup::ExecHandler CheckValues(QStringList values, QStringList* shown = nullptr)
{
    // The values are captured by copy because the handler runs after this function has returned.
    // The shown pointer is kept as it is, so the list behind it must outlive the handler.
    return [values, shown](TdxFormLookup& popup) {
        QListWidget* list = popup.ValueList();
        for (int i = 0; i < list->count(); ++i) {
            if (shown)
                *shown << list->item(i)->text();
            // Items not in the list are unchecked explicitly, so checks left from an earlier
            // filter do not survive. The comparison respects case: with Tom in the values, an item
            // tom ends up unchecked.
            list->item(i)->setCheckState(values.contains(list->item(i)->text()) ? Qt::Checked : Qt::Unchecked);
        }
        return int(QDialog::Accepted);
    };
}

TEST_F(ControllerFilter, FilterBoxTypingFiltersAfterTheTypingPause)
{
    AddRows({{"Abner", 1, ""}, {"Tom", 2, ""}, {"Cab", 3, ""}, {"ABBA", 4, ""}});
    TdxDBGridController& c = Attach();
    c.SetSearchTypingDelay(30);
    c.FindProperty("name")->FilterBox()->setText("ab"); // restarts the search timer
    EXPECT_TRUE(c.SearchTimer()->isActive());
    EXPECT_EQ(data.RecordCount(), 4) << "nothing is filtered while typing";
    // The timer going idle is taken as the sign that the filter has run. The 2000 ms limit leaves
    // a slow machine plenty of room beyond the 30 ms pause.
    EXPECT_TRUE(WaitUntil([&] { return !c.SearchTimer()->isActive(); }, std::chrono::milliseconds(2000)));
    EXPECT_TRUE(data.Filtered());
    // The text matches at any position and in any case: at the start of Abner and ABBA and at the
    // end of Cab. Records keep their stored order.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Abner", "Cab", "ABBA"}));
    EXPECT_EQ(c.VisibleRecordCount(), 3);
}

// One round of the table below: the box text and checked values to apply together, and the names
// that must remain, in record order. The name is printed when a round fails.
struct FilterCase {
    const char* name;
    const char* boxText;
    QStringList checked;
    std::vector<std::string> expected;
};

// Checked values are a set of whole cell texts: brackets and commas inside a
// value are ordinary characters, never part of the filter's syntax.
TEST_F(ControllerFilter, BoxTextAndCheckedValuesCombine)
{
    // The names are near twins on purpose. Tom and tom differ only in case, [x] is x in brackets,
    // and the fifth name is exactly what joining Tom and Ann with the filter's separator gives.
    AddRows({{"Tom", 1, ""},
             {"Ann", 2, ""},
             {"Bob", 3, ""},
             {"tom", 4, ""},
             {"Tom],[Ann", 5, ""},
             {"[x]", 6, ""},
             {"x", 7, ""},
             {"", 8, ""}});
    TdxDBGridController& c = Attach();
    const FilterCase cases[] = {
        {"checked values match exactly", "", {"Tom", "Ann"}, {"Tom", "Ann"}},
        {"box text and a checked value", "o", {"Tom"}, {"Tom"}},
        {"box text alone, any case", "O", {}, {"Tom", "Bob", "tom", "Tom],[Ann"}},
        {"nothing: all pass", "", {}, {"Tom", "Ann", "Bob", "tom", "Tom],[Ann", "[x]", "x", ""}},
        {"a bracketed value matches only itself", "", {"[x]"}, {"[x]"}},
        {"a plain value does not match its bracketed twin", "", {"x"}, {"x"}},
        {"the joined form matches only itself", "", {"Tom],[Ann"}, {"Tom],[Ann"}},
        {"an empty value matches the empty cell", "", {""}, {""}},
        {"box text narrows a bracketed value", "[", {"[x]", "x"}, {"[x]"}},
    };
    for (const auto& tc : cases) {
        TdxColumnProperty& p = *c.FindProperty("name");
        // Both inputs are overwritten in every round, since the controller is shared and a
        // leftover from the previous round would narrow this one too.
        p.FilterBox()->setText(tc.boxText);
        p.CheckedValues = tc.checked;
        // Applies the filter at once instead of waiting for the timer that setText restarts.
        c.ApplyFilter();
        EXPECT_EQ(Names(), tc.expected) << tc.name;
        // The filter string alone is ambiguous: checking Tom and Ann gives [Tom],[Ann], and so
        // does checking the single value Tom],[Ann. That is why the matching names are compared as
        // well. The string is left unchecked for an empty list, which this expression would turn
        // into [], the same as one empty value.
        if (!tc.checked.isEmpty()) {
            EXPECT_EQ(p.ValueFilter, "[" + tc.checked.join("],[") + "]") << tc.name;
        }
    }
    EXPECT_TRUE(c.FilterPassed());
}

TEST_F(ControllerFilter, SearchLooksAtVisibleFieldsOnly)
{
    AddRows({{"Tom", 17, "alpha"}, {"Ann", 42, "beta"}});
    TdxDBGridController& c = Attach();
    // The digits occur only in Ann's age, so a match shows that the search covers number fields
    // and not just the name.
    c.SearchBox()->setText("42");
    c.ApplyFilter();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann"}));
    EXPECT_TRUE(c.ColumnProperties()->SearchActive);

    // A field hidden by its Visible flag is not searched, although a grid
    // column still shows it.
    data.FieldByName("note").Visible = false;
    ASSERT_NE(grid->ColumnByFieldName("note"), nullptr);
    // Differs from Tom's note only in case, so it would find Tom if the hidden field were
    // searched.
    c.SearchBox()->setText("ALPHA");
    c.ApplyFilter();
    EXPECT_TRUE(Names().empty());
    EXPECT_TRUE(c.DrawNoDataHint());
    EXPECT_TRUE(c.HintTimer()->isActive());
    data.FieldByName("note").Visible = true;
    // The search text is unchanged, so Tom coming back shows that the empty result above was due
    // to the Visible flag and not to the upper case.
    c.ApplyFilter();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Tom"}));
}

TEST_F(ControllerFilter, FilteringKeepsTheRecordNumberOrJumpsAsTheOptionsSay)
{
    AddRows({{"a1", 1, ""}, {"a2", 2, ""}, {"a3", 3, ""}, {"b", 4, ""}});
    TdxDBGridController& c = Attach();
    int after = 0;
    c.OnAfterFilterGrid = [&](TdxCustomDBGridController&) { ++after; };
    // Record numbers count from 1, so this is a3, neither the first nor the last record. The three
    // outcomes below, 3, 4 and 1, can therefore be told apart.
    data.SetRecNo(3);
    c.ApplyFilter();
    EXPECT_EQ(data.RecNo(), 3);
    c.SetControllerOptions(WithOption(c.ControllerOptions(), coLastRowAfterFilter, true));
    c.ApplyFilter();
    EXPECT_EQ(data.RecNo(), 4);
    // This is added to options that already received coLastRowAfterFilter, and the record still
    // goes to the first row.
    c.SetControllerOptions(WithOption(c.ControllerOptions(), coFirstRowAfterFilter, true));
    c.ApplyFilter();
    EXPECT_EQ(data.RecNo(), 1);
    EXPECT_EQ(after, 3);
    // A filter run must leave the dataset's controls enabled and the grid without a permanently
    // open editor.
    EXPECT_FALSE(data.ControlsDisabled());
    EXPECT_FALSE(grid->Options() & widgets::dgAlwaysShowEditor);
}

TEST_F(ControllerFilter, ValuePopupCollectsShownValuesAndAppliesAfterTheDelay)
{
    AddRows({{"Tom", 1, ""}, {"Ann", 2, ""}, {"Bob", 3, ""}, {"Tom", 4, ""}, {"tom", 5, ""}});
    TdxDBGridController& c = Attach();
    LayoutTitles();
    QStringList shown;
    TdxFormLookup::SetExecHandler(CheckValues({"Tom", "Ann"}, &shown));
    c.ShowColumnValueFilter(&Column("name"));
    // Five records give four values: the second Tom is dropped as a duplicate, tom counts as a
    // value of its own, and the list is sorted, not in record order.
    EXPECT_EQ(shown, (QStringList{"Ann", "Bob", "Tom", "tom"}));
    TdxColumnProperty& p = *c.FindProperty("name");
    // The checks are stored in list order, so Ann comes first although the handler names Tom
    // first.
    EXPECT_EQ(p.CheckedValues, (QStringList{"Ann", "Tom"}));
    EXPECT_TRUE(c.SearchTimer()->isActive());
    // Calls the timer's handler directly, which avoids waiting for the delay.
    c.SearchTimerTimer();
    EXPECT_EQ(Names(), (std::vector<std::string>{"Tom", "Ann", "Tom"}));

    // With values checked the list is kept as it was (not reloaded from the
    // filtered records) and shows the checks.
    QStringList again;
    QStringList checkedShown;
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        for (int i = 0; i < popup.ValueList()->count(); ++i) {
            again << popup.ValueList()->item(i)->text();
            if (popup.ValueList()->item(i)->checkState() == Qt::Checked)
                checkedShown << popup.ValueList()->item(i)->text();
        }
        popup.ClearSelectionButton()->click();
        return int(QDialog::Accepted);
    });
    c.ShowColumnValueFilter(&Column("name"));
    EXPECT_EQ(again, shown);
    EXPECT_EQ(checkedShown, (QStringList{"Ann", "Tom"}));
    EXPECT_TRUE(p.CheckedValues.isEmpty());
    c.SearchTimerTimer();
    // With no value checked the column no longer restricts anything, so all five records return.
    EXPECT_EQ(data.RecordCount(), 5);

    // Cancel changes nothing.
    TdxFormLookup::SetExecHandler([](TdxFormLookup& popup) {
        popup.SelectAllButton()->click();
        return int(QDialog::Rejected);
    });
    c.ShowColumnValueFilter(&Column("name"));
    EXPECT_TRUE(p.CheckedValues.isEmpty());
}

TEST_F(ControllerFilter, SelectAllLimitAndPopupWidth)
{
    for (int i = 0; i < 250; ++i)
        AddRows({{"v" + std::to_string(1000 + i), i, ""}});
    // Brings the list to 251 values and makes one of them far wider than the popup may grow.
    AddRows({{std::string(120, 'W'), 999, ""}});
    TdxDBGridController& c = Attach();
    LayoutTitles();
    bool selectAll = true;
    int width = 0;
    int height = 0;
    int count = 0;
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        selectAll = popup.SelectAllButton()->isEnabled();
        width = popup.width();
        height = popup.height();
        count = popup.ValueList()->count();
        // Rejecting leaves no filter behind, so the second popup still sees every record.
        return int(QDialog::Rejected);
    });
    c.ShowColumnValueFilter(&Column("name"));
    EXPECT_EQ(count, 251);
    EXPECT_FALSE(selectAll);
    EXPECT_EQ(width, 400) << "the widest value widens the popup up to 400";
    EXPECT_EQ(height, 355);

    // Above the 251 distinct ages, which are 0 to 249 and 999, so the button becomes available.
    c.SetColumnSelectAllLimit(300);
    c.ShowColumnValueFilter(&Column("age"));
    EXPECT_TRUE(selectAll);
    EXPECT_EQ(width, 250) << "short values keep the starting width";
}

TEST_F(ControllerFilter, FilterBoxesShowUnderTheMouseAndHideOnScroll)
{
    AddRows({{"Tom", 1, ""}});
    TdxDBGridController& c = Attach();
    LayoutTitles();
    TdxColumnProperty& name = *c.FindProperty("name");
    TdxColumnProperty& age = *c.FindProperty("age");
    const QRect rn = name.TitleRect;
    const QRect ra = age.TitleRect;
    c.UpdateFilterEditors(rn.center().x(), rn.center().y());
    EXPECT_TRUE(name.FilterBox()->isVisibleTo(c.ContainerPanel()));
    EXPECT_FALSE(age.FilterBox()->isVisibleTo(c.ContainerPanel()));
    c.UpdateFilterEditors(ra.center().x(), ra.center().y());
    EXPECT_FALSE(name.FilterBox()->isVisibleTo(c.ContainerPanel()));
    EXPECT_TRUE(age.FilterBox()->isVisibleTo(c.ContainerPanel()));
    // Leaving the title row keeps the last box.
    c.UpdateFilterEditors(ra.center().x(), ra.bottom() + 50);
    EXPECT_TRUE(age.FilterBox()->isVisibleTo(c.ContainerPanel()));
    c.HideColumnFilterEditors(true);
    EXPECT_FALSE(age.FilterBox()->isVisibleTo(c.ContainerPanel()));

    // Scrolling sideways hides a shown box, focused or not.
    for (int i = 0; i < grid->ColumnCount(); ++i)
        grid->Columns(i).SetWidth(600);
    // Lets the pending layout work run, so that the scroll bar has a range before it is moved.
    QApplication::processEvents();
    // The rectangle was taken before the columns were widened. The first column still starts at
    // the same place, so its old centre lies inside the wider title.
    c.UpdateFilterEditors(rn.center().x(), rn.center().y());
    ASSERT_TRUE(name.FilterBox()->isVisibleTo(c.ContainerPanel()));
    ASSERT_GT(grid->horizontalScrollBar()->maximum(), 0);
    grid->horizontalScrollBar()->setValue(100);
    EXPECT_FALSE(name.FilterBox()->isVisibleTo(c.ContainerPanel()));
}

TEST_F(ControllerFilter, PostingWhileFilteredRefreshesLater)
{
    AddRows({{"Tom", 1, ""}, {"Ann", 2, ""}});
    TdxDBGridController& c = Attach();
    c.FindProperty("name")->FilterBox()->setText("o");
    c.ApplyFilter();
    ASSERT_TRUE(c.FilterPassed());
    EXPECT_FALSE(c.RefreshTimer()->isActive());
    data.Edit();
    data.FieldByName("age").SetAsInteger(5);
    data.Post();
    // Posting only starts the timer; the records are refreshed when its handler runs, here called
    // by hand.
    EXPECT_TRUE(c.RefreshTimer()->isActive());
    c.RefreshTimerTimer();
    EXPECT_FALSE(c.RefreshTimer()->isActive());
    EXPECT_EQ(c.VisibleRecordCount(), 1);
}

} // namespace
} // namespace zantoro::test
