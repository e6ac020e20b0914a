/*
 * Checks sorting by title clicks, by the popup's buttons and by direct calls, both in the
 * controller's own bookkeeping and in the dataset's record order. SortOrder is 2 for ascending, 0
 * for descending and 1 for a column that is not sorted; SortIndex is the key's position from 0, or
 * -1 when the column is no key. Tests that look at the bookkeeping alone turn UseDatasetSorting
 * off. The others cover a memory dataset, a query and a class the controller does not know, which
 * differ in what order they can carry out.
 */
#include "GridFixture.h"

#include "platform/db/DbConnection.h"
#include "platform/db/QueryDataset.h"
#include "support/support_TempDir.h"

namespace zantoro::test {
namespace {

using ControllerSorting = GridFixture;

// Holds the five strings handed to OnSortColumn, in the order of its parameters.
struct SortEvent {
    std::string index, asc, desc, name, order;
};

TEST_F(ControllerSorting, CaptionClicksAlternateAscendingAndDescending)
{
    AddRows({{"Tom", 30, ""}, {"Ann", 20, ""}});
    TdxDBGridController& c = Attach();
    // With dataset sorting on, the memory dataset would force the second click back to ascending
    // and the orders would no longer alternate.
    c.UseDatasetSorting = false;
    TdxColumnProperty* p = c.FindProperty("name");
    ASSERT_NE(p, nullptr);
    std::vector<int> orders;
    for (int i = 0; i < 3; ++i) {
        ClickCaption("name");
        orders.push_back(p->SortOrder);
    }
    EXPECT_EQ(orders, (std::vector<int>{2, 0, 2}));
    EXPECT_EQ(p->SortIndex, 0);
}

TEST_F(ControllerSorting, PlainClickReplacesCtrlClickAddsKeys)
{
    AddRows({{"Tom", 30, ""}});
    TdxDBGridController& c = Attach();
    c.UseDatasetSorting = false;
    TdxColumnProperty& a = *c.FindProperty("name");
    TdxColumnProperty& b = *c.FindProperty("age");

    ClickCaption("name");
    ClickCaption("age");
    // The plain click on age made it the sole key and returned name to its unsorted state.
    EXPECT_EQ(a.SortIndex, -1);
    EXPECT_EQ(a.SortOrder, 1);
    EXPECT_EQ(b.SortIndex, 0);

    // Drops age again, so name starts afresh as ascending. The first Ctrl click then adds age as
    // an ascending second key, and the next one turns it to descending.
    ClickCaption("name");
    ClickCaption("age", Qt::ControlModifier);
    ClickCaption("age", Qt::ControlModifier);
    EXPECT_EQ(a.SortIndex, 0);
    EXPECT_EQ(a.SortOrder, 2);
    EXPECT_EQ(b.SortIndex, 1);
    EXPECT_EQ(b.SortOrder, 0);
    // Held by reference, so the check after the last click reads the rebuilt strings.
    const TdxColumnPropertyList& list = *c.ColumnProperties();
    EXPECT_EQ(list.SortKeyCount, 2);
    // This list carries no directions. They appear in the ORDER BY text and the index name, and in
    // the separate lists of ascending and descending fields.
    EXPECT_EQ(list.IndexFieldNames, "name; age");
    EXPECT_EQ(list.SQLOrderBy, "name ASC, age DESC");
    EXPECT_EQ(list.IndexName, "name_ASC_age_DESC");
    EXPECT_EQ(list.AscFieldNames, "name");
    EXPECT_EQ(list.DescFieldNames, "age");

    // Ctrl + click on an existing key only flips its order.
    ClickCaption("name", Qt::ControlModifier);
    EXPECT_EQ(a.SortIndex, 0);
    EXPECT_EQ(a.SortOrder, 0);
    EXPECT_EQ(list.SQLOrderBy, "name DESC, age DESC");
}

TEST_F(ControllerSorting, OnlyTheCaptionZoneOfSortableColumnsSorts)
{
    AddRows({{"Tom", 30, "x"}});
    TdxDBGridController& c = Attach();
    c.UseDatasetSorting = false;
    int sorts = 0;
    c.OnAfterSortColumn = [&](TdxCustomDBGridController&, widgets::GridColumn*, const std::string&, const std::string&,
                              const std::string&, const std::string&, const std::string&) { ++sorts; };
    LayoutTitles();
    const QRect r = grid->TitleRect(Column("name").Index());
    const int h = grid->DefaultRowHeight();
    // The points below lie just under the first row's height, so they hit the filter row only if
    // the title is taller than that.
    ASSERT_GT(r.height(), h) << "the filter row makes the title taller than one row";

    // The find glyph of the filter row (zone 4) and the rest of the filter row.
    for (QPoint pt : {QPoint(r.left() + 2, r.top() + h + 2), QPoint(r.left() + 40, r.top() + h + 2)}) {
        // The title click is given a column but no position. The mouse press has to come first,
        // because it determines the zone that the click goes by.
        c.GridMouseDown(*grid, Qt::LeftButton, Qt::NoModifier, pt.x(), pt.y());
        EXPECT_NE(c.TitleZone(), 2);
        c.GridTitleClick(*grid, Column("name"));
    }
    EXPECT_EQ(sorts, 0);
    // A memo column is not sortable.
    ClickCaption("note");
    EXPECT_EQ(sorts, 0);
    EXPECT_EQ(c.FindProperty("note")->SortOrder, 1);
    // The caption sorts.
    ClickCaption("name");
    // The same counter that stayed at 0 now moves, which shows that the earlier clicks were
    // refused and the handler does work.
    EXPECT_EQ(sorts, 1);
    // With sorting locked nothing sorts.
    c.SetControllerOptions(WithOption(c.ControllerOptions(), coLockColumnSorting, true));
    ClickCaption("age");
    EXPECT_EQ(sorts, 1);
}

TEST_F(ControllerSorting, VetoChangesNothingAndFiresNothing)
{
    AddRows({{"Tom", 30, ""}, {"Ann", 20, ""}});
    TdxDBGridController& c = Attach();
    int events = 0;
    int passes = 0;
    c.OnBeforeSortColumn = [](TdxCustomDBGridController&, widgets::GridColumn*, bool& allow) { allow = false; };
    // A generic lambda accepts whatever arguments the event passes, as only the number of calls
    // matters.
    c.OnSortColumn = [&](auto&&...) { ++events; };
    c.OnAfterSortColumn = [&](auto&&...) { ++events; };
    c.OnAfterAggregation = [&](TdxCustomDBGridController&) { ++passes; };
    ClickCaption("name");
    EXPECT_EQ(c.FindProperty("name")->SortOrder, 1);
    EXPECT_EQ(c.ColumnProperties()->SortKeyCount, 0);
    EXPECT_EQ(events, 0);
    EXPECT_EQ(passes, 0);
    // Tom before Ann is the stored order; an ascending sort would have swapped them.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Tom", "Ann"}));
}

TEST_F(ControllerSorting, MemoryDatasetSortsAscendingByItsIndexFieldList)
{
    AddRows({{"Tom", 30, ""}, {"Ann", 20, ""}, {"Bob", 25, ""}});
    TdxDBGridController& c = Attach();
    std::vector<SortEvent> events;
    c.OnSortColumn = [&](TdxCustomDBGridController&, widgets::GridColumn*, const std::string& index,
                         const std::string& asc, const std::string& desc, const std::string& name,
                         const std::string& order) {
        events.push_back({index, asc, desc, name, order});
    };
    ClickCaption("name");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob", "Tom"}));
    EXPECT_EQ(data.IndexFieldNames(), "name");
    ClickCaption("name");
    // An index field list cannot say descending: the column stays ascending.
    EXPECT_EQ(c.FindProperty("name")->SortOrder, 2);
    // The second click asked for descending, which would give Tom, Bob, Ann. The unchanged order
    // agrees with the SortOrder of 2 checked above.
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob", "Tom"}));
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].order, "name DESC"); // the strings were built before the order was reset
    EXPECT_EQ(c.VisibleRecordCount(), 3);
}

TEST_F(ControllerSorting, PopupSortButtonsAppendKeysWithAFixedOrder)
{
    AddRows({{"Tom", 30, ""}, {"Ann", 20, ""}});
    TdxDBGridController& c = Attach();
    c.UseDatasetSorting = false;
    LayoutTitles();
    // Makes name the first key, so that the popup's button has an existing sort to add to.
    ClickCaption("name");
    bool rejected = false;
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        popup.SortDescButton()->click();
        // The sort button closes the popup as rejected, so the value checks are not taken over as
        // a filter.
        rejected = popup.result() == QDialog::Rejected;
        return popup.result();
    });
    c.ShowColumnValueFilter(&Column("age"));
    EXPECT_TRUE(rejected);
    // The button adds age behind name without a Ctrl key, where a plain caption click would have
    // replaced name.
    EXPECT_EQ(c.FindProperty("age")->SortIndex, 1);
    EXPECT_EQ(c.FindProperty("age")->SortOrder, 0);
    EXPECT_EQ(c.FindProperty("name")->SortIndex, 0);
    EXPECT_TRUE(c.FindProperty("age")->CheckedValues.isEmpty());
}

// A dataset of a class the controller does not know, without an index
// field list.
class PlainDataset : public db::Dataset {
public:
    std::string ClassName() const override { return "TPlainDataset"; }

protected:
    void DoOpen() override
    {
        // Opening again must not add the field a second time.
        if (!HasFields())
            AddField("name", db::ftString, 20);
        // Each opening starts from an empty store, so there are two rows however often the dataset
        // is opened.
        ClearRows();
        for (const char* n : {"Tom", "Ann"})
            AppendStoredRow({QVariant(QString::fromUtf8(n))});
    }
};

TEST_F(ControllerSorting, UnknownDatasetClassStillFiresEventsAndRefreshes)
{
    PlainDataset plain;
    plain.Open();
    db::DataSource src(&plain);
    grid->SetDataSource(&src);
    TdxDBGridController& c = Attach();
    ASSERT_TRUE(c.Active());
    int events = 0;
    int passes = 0;
    c.OnSortColumn = [&](auto&&...) { ++events; };
    c.OnAfterSortColumn = [&](auto&&...) { ++events; };
    c.OnAfterAggregation = [&](TdxCustomDBGridController&) { ++passes; };
    ClickCaption("name");
    EXPECT_EQ(events, 2);
    // The refresh after a sort still runs once, even though the dataset itself was not sorted.
    EXPECT_EQ(passes, 1);
    EXPECT_EQ(c.FindProperty("name")->SortOrder, 2);
    EXPECT_EQ(plain.DisplayTextAt(0, 0), "Tom"); // no sort reached the dataset
    // The dataset and its source are locals that end with this test body, before TearDown runs.
    // The controller is released and the grid returned to the fixture's source while both still
    // exist.
    controller.reset();
    grid->SetDataSource(&source);
}

// Sets up a grid over a real SQL query, since the shared grid fixture works on a memory dataset.
// The controller is left for the test to create.
class QuerySorting : public ::testing::Test {
protected:
    void SetUp() override
    {
        conn.Open(dir.file("sort.db"));
        conn.Exec("CREATE TABLE people (name VARCHAR(40), age INTEGER);"
                  "INSERT INTO people VALUES ('Tom', 30), ('Ann', 20), ('Bob', 25);");
        query = std::make_unique<db::QueryDataset>(conn);
        query->SetSQL("SELECT name, age FROM people");
        query->Open();
        source.SetDataSet(query.get());
        window = std::make_unique<QWidget>();
        auto* layout = new QVBoxLayout(window.get());
        // The window owns the grid as its parent, so the plain pointer is valid until the window
        // is reset.
        grid = new TDBGrid(window.get());
        layout->addWidget(grid);
        grid->SetDataSource(&source);
        window->show();
    }
    void TearDown() override
    {
        // The controller is attached to the grid, so it goes before the window that deletes the
        // grid.
        controller.reset();
        window.reset();
    }
    // Reads column 0, the name, in the query's present record order.
    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (int i = 0; i < query->RecordCount(); ++i)
            out.push_back(query->DisplayTextAt(i, 0));
        return out;
    }

    // Members are destroyed in reverse order, so this order matters: the query goes before the
    // connection it was made from, and the connection before the directory that holds its file.
    TempDir dir;
    db::DbConnection conn;
    std::unique_ptr<db::QueryDataset> query;
    db::DataSource source;
    std::unique_ptr<QWidget> window;
    TDBGrid* grid = nullptr;
    std::unique_ptr<TdxDBGridController> controller;
};

TEST_F(QuerySorting, QueryDatasetSortsByTheOrderClause)
{
    controller = std::make_unique<TdxDBGridController>();
    controller->SetDBGrid(grid);
    ASSERT_TRUE(controller->Active());
    widgets::GridColumn& age = *grid->ColumnByFieldName("age");
    // Nothing here waits for the titles to be painted, so the column's property is brought up to
    // date by hand before sorting.
    controller->UpdateColumnProperty(age, grid->TitleRect(age.Index()));
    controller->SortColumn(&age, true, 2); // the popup's ascending button
    EXPECT_EQ(query->SortedFields(), "age ASC");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Ann", "Bob", "Tom"}));
    // A query can sort downwards, unlike the memory dataset's index field list. Ages 30, 25 and 20
    // give Tom, Bob, Ann.
    controller->SortColumn(&age, true, 0); // descending
    EXPECT_EQ(query->SortedFields(), "age DESC");
    EXPECT_EQ(Names(), (std::vector<std::string>{"Tom", "Bob", "Ann"}));
}

} // namespace
} // namespace zantoro::test
