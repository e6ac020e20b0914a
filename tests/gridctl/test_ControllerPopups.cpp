/*
 * Opens the controller's popups (column chooser, calendar, memo editor and lookup list) and checks
 * what their outcome does to columns and fields. A handler given to TdxFormLookup::SetExecHandler
 * receives the popup when it would run, inspects and edits it, and returns the dialog result, so
 * no user has to close it. The controller then applies or drops the changes, and the test reads
 * them back from the grid or the dataset. Handlers have to be set before the call, key press or
 * click that opens the popup.
 */
#include "GridFixture.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>

namespace zantoro::test {
namespace {

using ControllerPopups = GridFixture;

TEST_F(ControllerPopups, ChooserListsEveryColumnAndAppliesTheChecks)
{
    AddRows({{"Tom", 1, ""}});
    // Hidden before the controller is attached, so the chooser has one unchecked entry to show and
    // to switch on.
    Column("age").SetVisible(false);
    TdxDBGridController& c = Attach();
    QStringList captions;
    std::vector<bool> checked;
    QSize size;
    QPoint pos;
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        QListWidget* list = popup.ColumnList();
        for (int i = 0; i < list->count(); ++i) {
            captions << list->item(i)->text();
            checked.push_back(list->item(i)->checkState() == Qt::Checked);
        }
        size = popup.size();
        pos = popup.pos();
        // One column goes off and another comes on in the same run, so both directions are applied
        // by a single OK.
        list->item(0)->setCheckState(Qt::Unchecked); // hide name
        list->item(1)->setCheckState(Qt::Checked);   // show age
        return int(QDialog::Accepted);
    });
    c.ShowColumnChooser();
    // The hidden "age" column is listed as well, in grid order; otherwise it could not be brought
    // back.
    EXPECT_EQ(captions, (QStringList{"name", "age", "note"}));
    EXPECT_EQ(checked, (std::vector<bool>{true, false, true}));
    EXPECT_EQ(size, QSize(200, 350));
    // The popup's corner is the grid's top left corner, one pixel higher, converted from the
    // container's coordinates to the screen's.
    EXPECT_EQ(pos, c.ContainerPanel()->mapToGlobal(QPoint(grid->x(), grid->y() - 1)));
    EXPECT_FALSE(Column("name").Visible());
    EXPECT_TRUE(Column("age").Visible());

    // A narrowed list keeps the items at their columns' positions; Cancel
    // changes nothing.
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        popup.SearchBox()->setText("not");
        EXPECT_TRUE(popup.ColumnList()->item(0)->isHidden());
        EXPECT_FALSE(popup.ColumnList()->item(2)->isHidden());
        // The check is removed before the dialog is rejected, so "note" staying visible proves
        // that the result, not the check, decides.
        popup.ColumnList()->item(2)->setCheckState(Qt::Unchecked);
        return int(QDialog::Rejected);
    });
    c.ShowColumnChooser();
    EXPECT_TRUE(Column("note").Visible());
}

// Replaces the fixture's data with one record that has a string, a date, a memo and a lookup pair,
// and with a second dataset of three cities to look values up in. The grid is made editable and
// focused, so keys and button clicks can open the editors.
class EditorPopups : public GridFixture {
protected:
    void SetUp() override
    {
        // The base part comes first because the grid used below belongs to it.
        GridFixture::SetUp();
        edits.AddFieldDef("title", db::ftString, 40);
        edits.AddFieldDef("due", db::ftDateTime);
        edits.AddFieldDef("body", db::ftMemo);
        edits.AddFieldDef("city_id", db::ftInteger);
        edits.AddFieldDef("city", db::ftString, 40);
        edits.CreateDataset();
        edits.Open();
        edits.Append();
        edits.FieldByName("title").SetAsString("first");
        edits.FieldByName("body").SetAsString("old text");
        edits.FieldByName("city_id").SetAsInteger(1);
        edits.FieldByName("city").SetAsString("Berlin");
        // The "due" field was given no value, so it is null in the posted record; the calendar
        // test relies on that.
        edits.Post();
        cities.AddFieldDef("id", db::ftInteger);
        cities.AddFieldDef("name", db::ftString, 40);
        cities.CreateDataset();
        cities.Open();
        for (auto [id, name] : {std::pair{1, "Berlin"}, {2, "Bonn"}, {3, "Paris"}}) {
            cities.Append();
            cities.FieldByName("id").SetAsInteger(id);
            cities.FieldByName("name").SetAsString(name);
            cities.Post();
        }
        editSource.SetDataSet(&edits);
        grid->SetDataSource(&editSource);
        grid->SetOptions(grid->Options() | widgets::dgEditing);
        TdxDBGridController& c = Attach();
        // Names the lookup dataset, the key field in the edited record, the key field in the
        // cities and the field whose text is copied back. Choosing Paris thus writes 3 to
        // "city_id" and "Paris" to "city".
        c.SetLookupField("city", {&cities, "city_id", "id", "name"});
        grid->setFocus();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        // The datasets are members of this class and are destroyed before those of the base, so
        // the controller is released while they still exist.
        controller.reset();
        GridFixture::TearDown();
    }
    void Select(const std::string& field) { grid->SetSelectedIndex(grid->ColumnByFieldName(field)->Index()); }
    // Calls the grid's key event directly and returns the key as the handler left it: 0 when the
    // controller consumed it, the same key when the grid should go on handling it.
    int Press(int key)
    {
        grid->OnKeyDown(*grid, key, Qt::NoModifier);
        return key;
    }

    db::MemDataset edits;
    db::MemDataset cities;
    // Points at the edited dataset; being declared last, it is destroyed first.
    db::DataSource editSource;
};

TEST_F(EditorPopups, EllipsisColumnsAreMarkedByKind)
{
    using widgets::ColumnButtonStyle;
    EXPECT_EQ(grid->ColumnByFieldName("due")->ButtonStyle(), ColumnButtonStyle::Ellipsis);
    EXPECT_EQ(grid->ColumnByFieldName("body")->ButtonStyle(), ColumnButtonStyle::Ellipsis);
    // "city" is a string field just like "title"; only its lookup definition gives it the button.
    EXPECT_EQ(grid->ColumnByFieldName("city")->ButtonStyle(), ColumnButtonStyle::Ellipsis);
    EXPECT_EQ(grid->ColumnByFieldName("title")->ButtonStyle(), ColumnButtonStyle::Auto);
}

TEST_F(EditorPopups, EnterOnADateOpensTheCalendarOnTodayAndOkWritesTheDate)
{
    int opened = 0;
    QDate shownDate;
    const QDate chosen(2024, 6, 10);
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        ++opened;
        EXPECT_NE(popup.Calendar(), nullptr);
        // EXPECT_NE records a failure and carries on, and ASSERT macros cannot be used in a lambda
        // that returns a value, so the pointer is tested again before use.
        if (popup.Calendar()) {
            shownDate = popup.Calendar()->selectedDate();
            popup.Calendar()->setSelectedDate(chosen);
        }
        return int(QDialog::Accepted);
    });
    Select("title");
    EXPECT_EQ(Press(Qt::Key_Return), Qt::Key_Return) << "a plain column keeps its Enter";
    EXPECT_EQ(opened, 0);
    Select("due");
    EXPECT_EQ(Press(Qt::Key_Return), 0);
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(shownDate, QDate::currentDate()) << "a null date opens on today";
    EXPECT_EQ(edits.FieldByName("due").Value().toDateTime().date(), chosen);
    // The date is written to the field but the record is not posted; the user can still cancel it.
    EXPECT_EQ(edits.State(), db::DatasetState::Edit);
}

TEST_F(EditorPopups, MemoCancelRevertsWhatWasTyped)
{
    QSize size;
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        size = popup.size();
        if (!popup.Memo()) {
            ADD_FAILURE() << "no memo editor";
            return int(QDialog::Rejected);
        }
        popup.Memo()->setPlainText("new text");
        // Typing reaches the field at once, so a cancel has to put the old text back rather than
        // merely skip a write.
        EXPECT_EQ(edits.FieldByName("body").AsString(), "new text");
        QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        // sendEvent delivers the key before it returns, so the popup's result is already set by
        // the next line.
        QApplication::sendEvent(popup.Memo(), &esc);
        return popup.result();
    });
    // A click on the ellipsis button at the right end of the current cell.
    Select("body");
    const QRect cell = grid->visualRect(grid->currentIndex());
    // An empty rectangle would mean the cell is scrolled out of view and the click would miss the
    // button.
    ASSERT_FALSE(cell.isEmpty());
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 4, cell.center().y()));
    EXPECT_EQ(edits.FieldByName("body").AsString(), "old text");
    EXPECT_GE(size.width(), 250);
    EXPECT_EQ(size.height(), 350);

    // Ctrl+Enter keeps the text.
    Select("body");
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        if (!popup.Memo()) {
            ADD_FAILURE() << "no memo editor";
            return int(QDialog::Rejected);
        }
        popup.Memo()->setPlainText("kept");
        // The Control modifier matters: a plain Return in a text editor starts a new line.
        QKeyEvent ok(QEvent::KeyPress, Qt::Key_Return, Qt::ControlModifier);
        QApplication::sendEvent(popup.Memo(), &ok);
        return popup.result();
    });
    controller->GridEditButtonClick(*grid);
    EXPECT_EQ(edits.FieldByName("body").AsString(), "kept");
}

TEST_F(EditorPopups, LetterOnALookupCellPrefillsTheSearchAndOkWritesKeyAndResult)
{
    QString searchText;
    std::string located;
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        EXPECT_NE(popup.LookupGrid(), nullptr);
        EXPECT_EQ(popup.size(), QSize(350, 350));
        searchText = popup.SearchBox()->text();
        located = cities.FieldByName("name").AsString();
        // The prefilled "B" does not filter yet; if it did, only Berlin and Bonn would be left.
        // The full list lets the current key, 1, be located on Berlin.
        EXPECT_EQ(cities.RecordCount(), 3) << "the list is filtered from the next change on";
        // Changing the text does filter: "pa" leaves only Paris, which becomes the record that OK
        // takes over.
        popup.SearchBox()->setText("pa");
        EXPECT_EQ(cities.RecordCount(), 1);
        return int(QDialog::Accepted);
    });
    Select("city");
    EXPECT_EQ(Press(Qt::Key_B), 0);
    EXPECT_EQ(searchText, "B");
    EXPECT_EQ(controller->PendingEditText(), "B");
    EXPECT_EQ(located, "Berlin") << "the current key is located";
    EXPECT_EQ(edits.FieldByName("city_id").AsInteger(), 3);
    EXPECT_EQ(edits.FieldByName("city").AsString(), "Paris");
    // Once the popup is gone, the lookup dataset has its filter removed but remains open.
    EXPECT_FALSE(cities.Filtered());
    EXPECT_FALSE(cities.OnFilterRecord);
    EXPECT_TRUE(cities.Active());
}

// The lookup dataset outlives every popup: whoever frees a lookup popup, the
// record test that reads the popup's search box goes with it, and the
// dataset filters again as before.
TEST_F(EditorPopups, AFreedLookupPopupLeavesNoFilterOnTheLookupDataset)
{
    Select("city");
    // Created without being run, so the test owns the popup and decides when it is freed.
    std::unique_ptr<TdxFormLookup> popup = controller->CreatePopupForm(&Column("city"), TdxFormLookup::EditorMode);
    ASSERT_NE(popup, nullptr);
    ASSERT_NE(popup->SearchBox(), nullptr);
    popup->SearchBox()->setText("pa");
    EXPECT_EQ(cities.RecordCount(), 1);
    popup.reset();
    EXPECT_FALSE(cities.OnFilterRecord);
    EXPECT_FALSE(cities.Filtered());
    // With filtering on again and no record test installed, all three cities must pass.
    cities.SetFiltered(true);
    EXPECT_EQ(cities.RecordCount(), 3);
    EXPECT_TRUE(cities.Active());
}

TEST_F(EditorPopups, DeleteClearsAnEditableField)
{
    Select("title");
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_TRUE(edits.FieldByName("title").IsNull());
    // Cancelling brings "first" back, so the second Delete starts from a filled field and can only
    // be stopped by ReadOnly.
    edits.Cancel();
    edits.FieldByName("title").ReadOnly = true;
    QTest::keyClick(grid, Qt::Key_Delete);
    EXPECT_EQ(edits.FieldByName("title").AsString(), "first");
}

} // namespace
} // namespace zantoro::test
