/*
 * Drives the check-record window the way a user does, with clicks, keys and scripted message
 * boxes, and checks what comes of it in the rows in memory, in the database and in the workbooks
 * written. Document rows go into the store before Open, because the window reads them while it is
 * constructed; rows added later need a refresh to show. The fixture's two handlers stand in for
 * the desktop and the save dialog: they record each request and give back the answer the test has
 * put into a member. Answers to message boxes are queued before the click that raises the box. A
 * second group of tests measures the grids' layout, where events must be processed after each show
 * or resize before widths are read.
 */
#include "gridctl/ColumnProperty.h"
#include "gridctl/DBGridController.h"
#include "gridctl/FormLookup.h"
#include "gridctl/GridWidthCache.h"
#include "gridctl/SearchEditors.h"
#include "gridctl/TDBGrid.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/db/QueryDataset.h"
#include "platform/spreadsheet/Spreadsheet.h"
#include "platform/spreadsheet/reader/XlsxReader.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/MessageBoxScript.h"
#include "store/StoreFixture.h"
#include "support/support_UserInput.h"
#include "windows/WindowSeams.h"
#include "windows/frmRecordMgr.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zantoro {
namespace {

using widgets::MessageBoxScript;

// Check records in "lumetra.idx"; shell opens and the save dialog answered
// by the test; the built-in spreadsheet as the spreadsheet application.
class RecordMgrTest : public test::StoreFixture {
protected:
    // Both handlers are set through free functions and so outlast one test; the former ones are
    // kept here for TearDown to put back. The new ones capture this and must not stay in place
    // once the fixture is gone.
    void SetUp() override
    {
        StoreFixture::SetUp();
        previousShell = windows::SetShellHandler([this](const std::string& target, bool select) {
            shell.push_back((select ? "select:" : "open:") + target);
            // Read at the moment of the call, so a test can make the desktop refuse after the
            // window is already open.
            return shellAccepts;
        });
        previousSave = windows::SetSaveDialogHandler([this](const windows::SaveDialogRequest& r) {
            asked.push_back(r);
            return saveAnswer;
        });
    }
    // Undoes SetUp in reverse. The window goes first, while its handlers and the store it reads
    // are still there.
    void TearDown() override
    {
        window.reset();
        windows::SetShellHandler(previousShell);
        windows::SetSaveDialogHandler(previousSave);
        StoreFixture::TearDown();
    }

    // Stores a record whose path lies in the test's folder, but creates no file there; a test that
    // needs the document on disk writes it itself. The chapter count is just a number in the
    // record, with no chapter rows behind it.
    std::int64_t AddDoc(const std::string& name, const std::string& status, int chapters = 0)
    {
        const std::string path = dir.file(name);
        const std::int64_t id = InsertDocRecord(path, name, 1, chapters, "{C}");
        UpdateDocStatus(id, status);
        return id;
    }
    // Left to each test and not done in SetUp, since whatever the window is to find must be stored
    // by then.
    void Open() { window = std::make_unique<TfrmRecordMgr>(); }
    db::QueryDataset& Docs() { return *window->DocQuery(); }
    // Moves the window's own cursor, and the chapter grid follows it. Returns false for a document
    // that the current filter hides.
    bool Goto(std::int64_t docId) { return Docs().Locate("doc_id", {QVariant(qlonglong(docId))}); }
    // A click in the tick column of the document's row, as the user makes it.
    void Tick(std::int64_t docId)
    {
        // A failed assertion here ends this helper and not the calling test, as in the other void
        // helpers below.
        ASSERT_TRUE(Goto(docId));
        TDBGrid& grid = *window->DocGrid();
        // Goto has made the document current, so the grid's current index gives the row to click.
        // Clicking a ticked row again takes its tick away.
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                          CellCenter(grid, grid.currentIndex().row(), "is_selected"));
    }
    // A user's double click on the cell of the given row and field.
    void DoubleClickCell(TDBGrid& grid, int row, const std::string& field)
    {
        test::UserDoubleClick(grid.viewport(), CellCenter(grid, row, field));
    }
    // The middle of a cell of the shown window, in the grid's viewport.
    QPoint CellCenter(TDBGrid& grid, int row, const std::string& field)
    {
        // Cells have no usable rectangle before the window is shown and laid out. A window already
        // visible is left alone, so a size the test has set stays.
        if (!window->isVisible()) {
            window->show();
            QApplication::processEvents();
        }
        const widgets::GridColumn* column = grid.ColumnByFieldName(field);
        EXPECT_NE(column, nullptr) << field;
        // A missing column gives an empty rectangle and thus a second recorded failure instead of
        // a null access. ASSERT cannot be used here, because it needs a function returning void.
        const QRect cell = column ? grid.visualRect(grid.model()->index(row, column->Index())) : QRect();
        EXPECT_FALSE(cell.isEmpty()) << field << " row " << row;
        return cell.center();
    }
    // Chooses a filter entry with the keyboard, as a user does: the arrow key
    // moves to the entry and the combo reports it as the user's choice.
    void Filter(int index)
    {
        auto* combo = window->findChild<QComboBox*>("cmbFilter");
        ASSERT_NE(combo, nullptr);
        const bool fromAbove = index > 0;
        // Setting the index from code does not emit the combo's activated signal, so this only
        // takes position beside the target. Filter(2) sets 1 and presses Down; Filter(0) has no
        // entry above it, so it sets 1 and presses Up.
        combo->setCurrentIndex(fromAbove ? index - 1 : 1);
        QTest::keyClick(combo, fromAbove ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(combo->currentIndex(), index);
    }
    // A click on one of the window's buttons, through its signal wiring.
    void Click(const char* name)
    {
        auto* button = window->findChild<QAbstractButton*>(name);
        ASSERT_NE(button, nullptr) << name;
        // A disabled button swallows a click silently, and a test expecting that nothing happens
        // would then pass for the wrong reason.
        ASSERT_TRUE(button->isEnabled()) << name;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    // A click in the caption part of a column's title, as the user makes it
    // (the titles are laid out by painting the shown window first).
    void ClickTitle(TDBGrid& grid, const std::string& field)
    {
        if (!window->isVisible()) {
            window->show();
            QApplication::processEvents();
        }
        // Done even when the window is already visible: a rebuild of the grid may have happened
        // since the last painting.
        window->grab();
        const widgets::GridColumn* column = grid.ColumnByFieldName(field);
        ASSERT_NE(column, nullptr) << field;
        const QRect title = grid.TitleRect(column->Index());
        ASSERT_FALSE(title.isEmpty()) << field;
        QWidget* area = grid.Header().viewport();
        // TitleRect is in the grid's coordinates while the click goes to the header's viewport,
        // hence the mapping. The point lies 6 pixels in and 3 down from the title's corner.
        QTest::mouseClick(area, Qt::LeftButton, {}, area->mapFrom(&grid, QPoint(title.left() + 6, title.top() + 3)));
    }
    // Collects the texts as displayed, not the stored values, in the dataset's present order and
    // with its present filter applied.
    std::vector<std::string> Column(db::Dataset& ds, const char* field)
    {
        std::vector<std::string> out;
        for (int pos = 0; pos < ds.RecordCount(); ++pos)
            out.push_back(ds.DisplayTextAt(pos, ds.FieldByName(field).Index()));
        return out;
    }

    automation::ScopedRegistration wps{spreadsheet::kSpreadsheetProgId, spreadsheet::CreateSpreadsheetApplication};
    // Answers are taken in the order they were queued, one for each box. A box that finds none
    // left is still recorded in Requests and closes, as the report after a delete does.
    MessageBoxScript boxes;
    std::unique_ptr<TfrmRecordMgr> window;
    // One entry per request to the desktop, "open:" or "select:" followed by the path, in the
    // order they came.
    std::vector<std::string> shell;
    bool shellAccepts = true; // what the desktop answers an opener
    std::vector<windows::SaveDialogRequest> asked;
    // Empty stands for a cancelled dialog, which is how every test starts.
    std::optional<std::string> saveAnswer;
    windows::ShellHandler previousShell;
    windows::SaveDialogHandler previousSave;
};

// Entry 0 of the filter shows all documents, 1 the completed ones and 2 the rest, whether pending
// or failed.
TEST_F(RecordMgrTest, FilterChapterIndentAndColumns)
{
    const std::int64_t done = AddDoc("甲.docx", "completed", 3);
    AddDoc("乙.docx", "pending");
    AddDoc("丙.docx", "failed");
    InsertChapterStatus(done, 1, "1 总则", "1", "总则", 1);
    InsertChapterStatus(done, 2, "1.1.1 范围", "1.1.1", "范围", 3);
    // Level 25 lies beyond the deepest indent, to show where the indent stops growing.
    InsertChapterStatus(done, 3, "深", "9", "深", 25);
    // Chapter 2 gets no update, so it must come out with the status a new chapter has, "待检查".
    UpdateChapterStatus(done, 1, "checked", 2);
    UpdateChapterStatus(done, 3, "empty", 0);
    Open();
    ASSERT_TRUE(window->Ready());
    EXPECT_EQ(Docs().RecordCount(), 3);

    Filter(2);
    std::vector<std::string> names = Column(Docs(), "doc_filename");
    // The order of the rows is not the point here, so they are sorted first. The comparison goes
    // by UTF-8 bytes, which puts 丙 (E4 B8 99) before 乙 (E4 B9 99).
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"丙.docx", "乙.docx"}));
    Filter(1);
    ASSERT_EQ(Docs().RecordCount(), 1);
    EXPECT_EQ(Docs().FieldByName("status_cn").AsString(), "完成");
    // One chapter was set to checked and one to empty; the third, still waiting, is in neither
    // count.
    EXPECT_EQ(Docs().FieldByName("checked_count").AsInteger(), 1);
    EXPECT_EQ(Docs().FieldByName("empty_count").AsInteger(), 1);
    EXPECT_EQ(window->findChild<QLabel*>("lblDocPath")->text(), QString::fromStdString("路径: " + dir.file("甲.docx")));

    db::QueryDataset& chapters = *window->ChapterQuery();
    ASSERT_EQ(chapters.RecordCount(), 3);
    // Two spaces for each level below the first: level 3 gives (3 - 1) * 2 = 4. Level 25 would
    // give 48, but the indent ends at 40.
    EXPECT_EQ(Column(chapters, "chapter_no_disp"),
              (std::vector<std::string>{"1", "    1.1.1", std::string(40, ' ') + "9"}));
    EXPECT_EQ(Column(chapters, "check_status_cn"), (std::vector<std::string>{"已检查", "待检查", "空章节"}));
    // The raw status field is stored as "checked" or "empty" and yet reads in Chinese here,
    // because Column takes display texts.
    EXPECT_EQ(Column(chapters, "check_status"), (std::vector<std::string>{"已检查", "待检查", "空章节"}));

    widgets::DBGrid& grid = *window->DocGrid();
    EXPECT_EQ(grid.Columns(0).FieldName(), "is_selected");
    EXPECT_EQ(grid.Columns(0).Title().Caption(), QStringLiteral("选择"));
    EXPECT_EQ(grid.Columns(1).Title().Caption(), QStringLiteral("文档名称"));
    // The path column exists but is hidden; the path label below the grid shows the same value for
    // the current document.
    EXPECT_FALSE(grid.ColumnByFieldName("doc_path")->Visible());
    EXPECT_EQ(window->ChapterGrid()->Columns(2).Title().Caption(), QStringLiteral("检查状态"));
}

// The ticks belong to the documents and not to the visible rows: a keeps its tick while the filter
// hides it and b is ticked.
TEST_F(RecordMgrTest, TicksSurviveFilteringAndRefreshClearsThem)
{
    const std::int64_t a = AddDoc("a.docx", "completed");
    const std::int64_t b = AddDoc("b.docx", "pending");
    Open();
    Tick(a);
    EXPECT_EQ(Docs().FieldByName("is_selected").DisplayText(), "是");
    Filter(2);
    Tick(b);
    Filter(0);
    // Document a was hidden when b was ticked, yet both are selected once the filter shows
    // everything again.
    EXPECT_EQ(window->SelectedIds(), (QStringList{QString::number(a), QString::number(b)}));
    ASSERT_TRUE(Goto(a));
    EXPECT_TRUE(Docs().FieldByName("is_selected").AsBoolean());
    // The second click on the same cell removes the tick, leaving b alone.
    Tick(a);
    EXPECT_EQ(window->SelectedIds(), QStringList{QString::number(b)});
    Click("btnRefresh");
    EXPECT_TRUE(window->SelectedIds().isEmpty());
}

// The records are read once, when the window opens: a tick, a filter and a
// delete work on the rows in memory (a record added to the database behind
// the window shows only after "刷新"), and a filter change keeps what the
// filter row holds.
TEST_F(RecordMgrTest, TicksFiltersAndDeletesWorkOnTheRowsReadAtOpening)
{
    const std::int64_t a = AddDoc("报告甲.docx", "completed");
    const std::int64_t b = AddDoc("报告乙.docx", "pending");
    const std::int64_t c = AddDoc("说明.docx", "pending");
    Open();
    TdxDBGridController& controller = *window->DocController();
    TdxColumnProperty* name = controller.FindProperty("doc_filename");
    ASSERT_NE(name, nullptr);
    name->FilterBox()->setText(QStringLiteral("报告"));
    // Applies the text at once, so the next line can count the rows without waiting for the box to
    // react by itself.
    controller.ApplyFilter();
    ASSERT_EQ(Docs().RecordCount(), 2);

    // Two changes behind the window's back: a new record that would pass both filters, and a
    // status for b that differs from the one read at opening.
    AddDoc("报告新.docx", "completed");
    UpdateDocStatus(b, "completed");
    Tick(b);
    EXPECT_EQ(Docs().RecordCount(), 2) << "a tick reads nothing again";
    EXPECT_EQ(Docs().FieldByName("is_selected").DisplayText(), "是");

    Filter(1);
    EXPECT_EQ(name->FilterBox()->text(), QStringLiteral("报告")) << "the filter row is kept";
    EXPECT_EQ(Column(Docs(), "doc_filename"), std::vector<std::string>{"报告甲.docx"})
        << "the statuses read at opening decide";
    // In the database b is completed by now, but among the rows in memory it is still pending and
    // so belongs to entry 2.
    Filter(2);
    EXPECT_EQ(Column(Docs(), "doc_filename"), std::vector<std::string>{"报告乙.docx"});
    EXPECT_EQ(window->findChild<QLabel*>("lblDocPath")->text(),
              QString::fromStdString("路径: " + dir.file("报告乙.docx")));

    // Deleting a ticked record hidden by the filter: it leaves the rows, the
    // others stay, and the filters stay.
    Filter(0);
    // With b still ticked from before, this makes two ticked records. Entry 2 then hides a, so the
    // delete has one visible and one hidden record to remove.
    Tick(a);
    Filter(2);
    boxes.Answer(QStringLiteral("删除"));
    Click("btnDelete");
    // Four records were stored; a and b are gone, while c and the one added behind the window
    // remain.
    EXPECT_EQ(Count("doc_check_records"), 2);
    // The name filter "报告" still applies, and c, named "说明", does not pass it.
    EXPECT_TRUE(Docs().IsEmpty());
    Filter(0);
    // With both filters off, just c is left in memory: the delete did not read the records again,
    // or the added one would be here too.
    name->FilterBox()->clear();
    controller.ApplyFilter();
    EXPECT_EQ(Column(Docs(), "doc_id"), std::vector<std::string>{std::to_string(c)});
    EXPECT_EQ(controller.VisibleRecordCount(), 1);

    // Reading anew brings in the record added behind the window, which makes two.
    Click("btnRefresh");
    EXPECT_EQ(Docs().RecordCount(), 2);
}

// Ctrl+F brings up the document grid's search bar with its Chinese hint; Esc
// in it closes the bar and nothing else: the window stays open and the
// search text and the filter row keep filtering.
TEST_F(RecordMgrTest, EscInTheSearchBarClosesOnlyTheBar)
{
    AddDoc("报告甲.docx", "completed");
    AddDoc("报告乙.docx", "pending");
    AddDoc("说明.docx", "pending");
    Open();
    window->show();
    // Focus and key presses need a window that is really on the screen, so the test waits for that
    // and does not rely on show alone.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    TdxDBGridController& controller = *window->DocController();
    controller.FindProperty("doc_filename")->FilterBox()->setText(QStringLiteral("报告"));
    controller.ApplyFilter();
    TDBGrid& grid = *window->DocGrid();
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_F, Qt::ControlModifier);
    TdxSearchEditor* box = controller.SearchBox();
    ASSERT_TRUE(box->isVisible());
    EXPECT_EQ(box->placeholderText(), QStringLiteral("搜索..."));
    EXPECT_TRUE(box->hasFocus() || QApplication::focusWidget() == box);
    box->setText(QStringLiteral("甲"));
    controller.ApplyFilter();
    // The two filters work together: "报告" leaves two documents and "甲" in the search box leaves
    // one of these.
    ASSERT_EQ(Docs().RecordCount(), 1);

    QTest::keyClick(box, Qt::Key_Escape);
    EXPECT_TRUE(window->isVisible()) << "Esc in the search box does not close the window";
    EXPECT_FALSE(controller.TopPanel()->isVisible());
    EXPECT_EQ(box->text(), QStringLiteral("甲"));
    EXPECT_EQ(controller.FindProperty("doc_filename")->FilterBox()->text(), QStringLiteral("报告"));
    // Still one row, so hiding the bar has not dropped the search text from the filter.
    EXPECT_EQ(Docs().RecordCount(), 1);

    // With the bar closed, Esc goes to the window as before.
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

// The column chooser lists every column of both grids by a caption, hidden
// ones too, never by a field name.
TEST_F(RecordMgrTest, ColumnChooserListsCaptions)
{
    const std::int64_t a = AddDoc("a.docx", "completed");
    InsertChapterStatus(a, 1, "1 一", "1", "一", 1);
    Open();
    for (TDBGrid* grid : {window->DocGrid(), window->ChapterGrid()}) {
        QStringList items;
        // Takes the place of running the chooser: it copies the entries and answers Rejected, so
        // the grid's columns stay as they are.
        TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
            if (auto* list = popup.findChild<QListWidget*>())
                for (int i = 0; i < list->count(); ++i)
                    items << list->item(i)->text();
            return int(QDialog::Rejected);
        });
        grid->Controller()->ShowColumnChooser();
        // The handler holds a reference to items, which ends with this pass of the loop, so it
        // must be removed before then.
        TdxFormLookup::SetExecHandler({});
        // ColumnCount includes hidden columns, so an entry missing for one of them shows up here.
        ASSERT_EQ(items.size(), grid->ColumnCount());
        db::Dataset& ds = *grid->DataSet();
        for (const QString& item : items) {
            EXPECT_FALSE(item.isEmpty());
            // A column without a caption of its own would be listed by its field name, and the
            // dataset would then find a field under that text.
            EXPECT_EQ(ds.FindField(item.toStdString()), nullptr) << item.toStdString() << " is a field name";
        }
    }
}

// Calls the grids' before-sort handlers directly, without a click. They sort the query themselves
// and answer through allow.
TEST_F(RecordMgrTest, SortingByTitles)
{
    AddDoc("b.docx", "pending");
    AddDoc("a.docx", "pending");
    AddDoc("c.docx", "pending");
    Open();
    bool allow = true;
    window->DocGridBeforeSort(window->DocGrid()->ColumnByFieldName("is_selected"), allow);
    EXPECT_FALSE(allow);
    EXPECT_EQ(Docs().SortedFields(), "");
    // Set back to true, so that the false checked next must come from the call with no column.
    allow = true;
    window->DocGridBeforeSort(nullptr, allow);
    EXPECT_FALSE(allow);
    EXPECT_EQ(Docs().SortedFields(), "");
    window->DocGridBeforeSort(window->DocGrid()->ColumnByFieldName("doc_filename"), allow);
    EXPECT_EQ(Column(Docs(), "doc_filename"), (std::vector<std::string>{"a.docx", "b.docx", "c.docx"}));
    // A second call for the same column turns the direction round.
    window->DocGridBeforeSort(window->DocGrid()->ColumnByFieldName("doc_filename"), allow);
    EXPECT_EQ(Docs().SortedFields(), "doc_filename Desc");
    EXPECT_EQ(Column(Docs(), "doc_filename"), (std::vector<std::string>{"c.docx", "b.docx", "a.docx"}));
    // The column shows chapter_name_disp, but the sort goes to the field chapter_name behind it.
    window->ChapterGridBeforeSort(window->ChapterGrid()->ColumnByFieldName("chapter_name_disp"), allow);
    EXPECT_EQ(window->ChapterQuery()->SortedFields(), "chapter_name Asc");
}

TEST_F(RecordMgrTest, BothGridsCarryAControllerSetUpTheProgramsWay)
{
    AddDoc("a.docx", "pending");
    Open();
    ASSERT_TRUE(window->Ready());
    // The panel's name is used twice, to find the parent widget and to tell in a failure message
    // which grid was meant.
    struct Pair {
        TDBGrid* grid;
        TdxDBGridController* controller;
        const char* panel;
    };
    for (const Pair& p : {Pair{window->DocGrid(), window->DocController(), "pnlDoc"},
                          Pair{window->ChapterGrid(), window->ChapterController(), "pnlChapter"}}) {
        ASSERT_NE(p.controller, nullptr) << p.panel;
        EXPECT_EQ(p.controller->DBGrid(), p.grid) << p.panel;
        EXPECT_EQ(p.grid->Controller(), p.controller) << p.panel;
        EXPECT_TRUE(p.controller->Active()) << p.panel;
        // The empty-grid hint is off; everything else as a new controller has it.
        EXPECT_EQ(p.controller->ControllerOptions(), kDefaultControllerOptions) << p.panel;
        EXPECT_TRUE(p.controller->TopPanel()->isHidden()) << p.panel;
        EXPECT_TRUE(p.controller->BottomPanel()->isHidden()) << p.panel;
        EXPECT_TRUE(p.controller->OnLocalize) << p.panel;
        ASSERT_NE(p.controller->ContainerPanel(), nullptr) << p.panel;
        // The controller puts a container of its own between the form's panel and the grid, so the
        // panel is the container's parent and no longer the grid's.
        EXPECT_EQ(p.controller->ContainerPanel()->parentWidget(), window->findChild<QWidget*>(p.panel)) << p.panel;
    }
}

// The widths of the visible columns against the grid's width less the
// scroll-bar room: stretched to fill it exactly, or left at their natural
// widths when those need that room already.
struct FitState {
    int natural = 0;
    int shown = 0;
    int available = 0;
    bool allNatural = true;
};
// Sums the visible columns twice, by natural and by actual width. Two columns of natural width 100
// and 200, drawn 150 and 200 wide, give natural 300, shown 350 and allNatural false. Without a
// valid width cache the sums stay 0 and allNatural stays true, so a caller has to check natural
// before it relies on the rest.
FitState Fit(TDBGrid& grid)
{
    FitState f;
    const TGridWidthCache* cache = FindGridWidthCache(&grid);
    if (!cache || !cache->IsValid())
        return f;
    for (int i = 0; i < grid.ColumnCount(); ++i) {
        if (!grid.Columns(i).Visible())
            continue;
        // The cache holds an entry for hidden columns too, so the column's own index fits although
        // hidden ones are skipped in the sums.
        const int n = cache->NaturalWidths()[static_cast<size_t>(i)];
        f.natural += n;
        f.shown += grid.Columns(i).Width();
        f.allNatural = f.allNatural && grid.Columns(i).Width() == n;
    }
    // The room for the scroll bar is taken off whether or not the bar is showing.
    f.available = grid.ClientWidth() - ScrollBarAllowance(grid);
    return f;
}

// The design size (1200 x 775) is larger than the test screen (800 x 800):
// the window is shrunk to the available area and centred there.
TEST_F(RecordMgrTest, TheWindowFitsItsScreen)
{
    AddDoc("a.docx", "completed");
    Open();
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    const QRect available = window->screen()->availableGeometry();
    // On a larger screen the window would keep its design size, and the checks below would say
    // nothing about shrinking.
    ASSERT_LT(available.width(), 1200) << "the test needs a screen smaller than the design size";
    EXPECT_TRUE(available.contains(window->frameGeometry()));
    // The centre is checked across the width only, with 20 pixels of tolerance.
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - available.center().x()), 20);
}

// Every shown column is wide enough for its longest text as the grid's cells
// draw it (the style's text margins on both sides), so no time is cut short.
TEST_F(RecordMgrTest, ColumnsShowTheirWholeTexts)
{
    const std::int64_t a = AddDoc("年度报告.docx", "completed", 2);
    InsertChapterStatus(a, 1, "1 一", "1", "一", 1);
    Open();
    window->show();
    QApplication::processEvents();
    for (TDBGrid* grid : {window->DocGrid(), window->ChapterGrid()}) {
        const QFontMetrics fm(grid->font());
        // Qt's item views keep the style's focus frame margin plus one pixel free on each side of
        // a text. A style margin of 2 gives 2 * (2 + 1) = 6 pixels for a cell.
        const int margins = 2 * (grid->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, grid) + 1);
        db::Dataset& ds = *grid->DataSet();
        for (int i = 0; i < grid->ColumnCount(); ++i) {
            widgets::GridColumn& c = grid->Columns(i);
            if (!c.Visible() || !c.Field() || c.FieldName() == "is_selected")
                continue;
            for (int row = 0; row < ds.RecordCount(); ++row) {
                // DisplayTextAt wants the index of the field in the dataset, which need not be the
                // index of the column in the grid.
                const QString text = QString::fromStdString(ds.DisplayTextAt(row, c.Field()->Index()));
                EXPECT_GE(c.Width(), fm.horizontalAdvance(text) + margins)
                    << c.FieldName() << " " << text.toStdString();
            }
        }
    }
}

TEST_F(RecordMgrTest, ShownGridsAreFittedToTheWindowAndFollowItsSize)
{
    const std::int64_t a = AddDoc("a.docx", "completed");
    InsertChapterStatus(a, 1, "1 一", "1", "一", 1);
    Open();
    window->resize(900, 775);
    window->show();
    QApplication::processEvents();
    // Too narrow for the document columns: they keep their natural widths
    // and the grid scrolls. The chapter columns are stretched.
    FitState docs = Fit(*window->DocGrid());
    // Zero would mean that there was no valid width cache and that the values below were never
    // measured.
    ASSERT_GT(docs.natural, 0);
    EXPECT_GE(docs.natural, docs.available);
    EXPECT_TRUE(docs.allNatural);
    // 280 is the least width of the name column while the usual font is in use.
    EXPECT_GE(window->DocGrid()->ColumnByFieldName("doc_filename")->Width(), 280);
    FitState chapters = Fit(*window->ChapterGrid());
    // The premise of the next check: stretching can be seen only where the natural widths leave
    // room over.
    ASSERT_LT(chapters.natural, chapters.available);
    EXPECT_EQ(chapters.shown, chapters.available);
    // Kept from the narrow window, to be compared after the window has grown.
    const int status = window->ChapterGrid()->ColumnByFieldName("check_status_cn")->Width();

    // Wide enough that the document columns now have room to spare and must be stretched to fill
    // it.
    window->resize(1800, 775);
    QApplication::processEvents();
    docs = Fit(*window->DocGrid());
    ASSERT_LT(docs.natural, docs.available);
    EXPECT_EQ(docs.shown, docs.available);
    chapters = Fit(*window->ChapterGrid());
    EXPECT_EQ(chapters.shown, chapters.available);
    EXPECT_EQ(window->ChapterGrid()->ColumnByFieldName("check_status_cn")->Width(), status)
        << "a fixed column keeps its natural width";
}

// A window of 1366 pixels and more shows every document column, however long
// a file name is: the name column gives up room down to its minimum.
TEST_F(RecordMgrTest, EveryDocumentColumnShowsAtUsualWidths)
{
    // The name holds 180 letters besides the Chinese text, so its natural width alone goes beyond
    // either window width tried below.
    AddDoc(std::string("关于") + std::string(60 * 3, 'x') + "年度质量检查工作总结报告（征求意见稿）.docx", "completed");
    const std::int64_t b = AddDoc("b.docx", "pending");
    InsertChapterStatus(b, 1, "1 一", "1", "一", 1);
    Open();
    window->show();
    QApplication::processEvents();
    // Larger than the test screen: sized after the window is shown, which
    // fits it to the screen at first.
    for (int width : {1366, 1600}) {
        window->resize(width, 775);
        QApplication::processEvents();
        // Makes sure that the window took the size asked for and was not held to the smaller
        // screen, or the widths measured would be those of another case.
        ASSERT_EQ(window->width(), width);
        const FitState docs = Fit(*window->DocGrid());
        EXPECT_LE(docs.shown, docs.available) << width;
        EXPECT_GE(window->DocGrid()->ColumnByFieldName("doc_filename")->Width(), 280) << width;
        // A scroll range of 0 means that no column lies outside the view.
        EXPECT_EQ(window->DocGrid()->horizontalScrollBar()->maximum(), 0) << width;
    }
}

// With a desktop font larger than the default (a dark theme's, say) the
// numbers' columns grow; at 1366 pixels the name column gives up room below
// its usual minimum rather than push the last columns out of the window.
TEST_F(RecordMgrTest, EveryDocumentColumnShowsAt1366WithALargerFont)
{
    AddDoc(std::string("关于") + std::string(60 * 3, 'x') + "年度质量检查工作总结报告（征求意见稿）.docx", "completed");
    // The font belongs to the whole application. A destructor puts it back even when an ASSERT
    // leaves the test early, so later tests measure with the usual one.
    struct RestoreFont {
        QFont font;
        ~RestoreFont() { QApplication::setFont(font); }
    } restore{QApplication::font()};
    QFont larger = restore.font;
    larger.setPixelSize(22);
    // Set before Open, so that the window is created and measured with the larger font from the
    // start.
    QApplication::setFont(larger);
    Open();
    window->show();
    QApplication::processEvents();
    window->resize(1366, 775);
    QApplication::processEvents();
    ASSERT_EQ(window->width(), 1366);
    const FitState docs = Fit(*window->DocGrid());
    // The name column's width is not held against 280 here, as it may fall below that.
    EXPECT_LE(docs.shown, docs.available);
    EXPECT_EQ(window->DocGrid()->horizontalScrollBar()->maximum(), 0);
}

TEST_F(RecordMgrTest, FilterRowFiltersTheDocumentsAndTheChaptersFollow)
{
    const std::int64_t a = AddDoc("报告甲.docx", "completed");
    AddDoc("说明.docx", "pending");
    const std::int64_t c = AddDoc("报告丙.docx", "pending");
    InsertChapterStatus(a, 1, "1 甲一", "1", "甲一", 1);
    InsertChapterStatus(c, 1, "1 丙一", "1", "丙一", 1);
    InsertChapterStatus(c, 2, "2 丙二", "2", "丙二", 1);
    Open();
    TdxDBGridController& controller = *window->DocController();
    TdxColumnProperty* name = controller.FindProperty("doc_filename");
    ASSERT_NE(name, nullptr);
    ASSERT_NE(name->FilterBox(), nullptr);

    name->FilterBox()->setText(QStringLiteral("报告"));
    controller.ApplyFilter();
    std::vector<std::string> names = Column(Docs(), "doc_filename");
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"报告丙.docx", "报告甲.docx"}));

    name->FilterBox()->setText(QStringLiteral("丙"));
    controller.ApplyFilter();
    // The filter alone changed the current document; nothing was clicked, and still the chapters
    // shown next are those of c.
    ASSERT_EQ(Docs().RecordCount(), 1);
    EXPECT_EQ(Docs().FieldByName("doc_id").AsLargeInt(), c);
    EXPECT_EQ(Column(*window->ChapterQuery(), "chapter_name"), (std::vector<std::string>{"丙一", "丙二"}));

    name->FilterBox()->clear();
    controller.ApplyFilter();
    EXPECT_EQ(Docs().RecordCount(), 3);
}

TEST_F(RecordMgrTest, TitleClicksSortTheQueriesAndNeverTheController)
{
    const std::int64_t b = AddDoc("b.docx", "pending");
    AddDoc("a.docx", "pending");
    AddDoc("c.docx", "pending");
    // The chapters are stored with number 2 before number 1, so the sorted order cannot be
    // mistaken for the order of storing.
    InsertChapterStatus(b, 1, "2 乙", "2", "乙", 1);
    InsertChapterStatus(b, 2, "1 甲", "1", "甲", 1);
    Open();
    TDBGrid& docs = *window->DocGrid();

    ClickTitle(docs, "is_selected");
    EXPECT_EQ(Docs().SortedFields(), "") << "the tick column does not sort";

    ClickTitle(docs, "doc_filename");
    EXPECT_EQ(Docs().SortedFields(), "doc_filename Asc");
    EXPECT_EQ(Column(Docs(), "doc_filename"), (std::vector<std::string>{"a.docx", "b.docx", "c.docx"}));
    ClickTitle(docs, "doc_filename");
    EXPECT_EQ(Docs().SortedFields(), "doc_filename Desc");
    EXPECT_EQ(Column(Docs(), "doc_filename"), (std::vector<std::string>{"c.docx", "b.docx", "a.docx"}));
    // Another column starts ascending again, although the last sort was descending.
    ClickTitle(docs, "status_cn");
    EXPECT_EQ(Docs().SortedFields(), "status_cn Asc");

    // The controller's own sort was refused every time.
    const TdxColumnPropertyList& properties = *window->DocController()->ColumnProperties();
    // Had the controller sorted as well, one click would have left its own order beside that of
    // the query.
    EXPECT_EQ(properties.SQLOrderBy, "");
    for (int i = 0; i < properties.Count(); ++i)
        EXPECT_EQ(properties.Item(i).SortOrder, 1) << properties.Item(i).FieldName();

    // The sorts have moved the rows about, and the chapter grid shows the chapters of the current
    // document, so b is made current first.
    ASSERT_TRUE(Goto(b));
    ClickTitle(*window->ChapterGrid(), "chapter_no_disp");
    // Numbers are sorted by the plain chapter_no; the displayed text begins with the indent, which
    // would decide the order instead.
    EXPECT_EQ(window->ChapterQuery()->SortedFields(), "chapter_no Asc");
    EXPECT_EQ(Column(*window->ChapterQuery(), "chapter_name"), (std::vector<std::string>{"甲", "乙"}));
    EXPECT_EQ(window->ChapterController()->ColumnProperties()->SQLOrderBy, "");
}

TEST_F(RecordMgrTest, RebuildingKeepsOneControllerPerGrid)
{
    AddDoc("b.docx", "completed");
    AddDoc("a.docx", "pending");
    AddDoc("ab.docx", "pending");
    Open();
    // Changes the filter, refreshes and changes it back, so that anything set up twice along the
    // way would show in the counts and clicks below.
    Filter(2);
    Click("btnRefresh");
    Filter(0);

    // One container for each grid; a controller left over from before would bring a third.
    EXPECT_EQ(window->findChildren<QWidget*>(QStringLiteral("ContainerPanel")).size(), 2);
    for (TDBGrid* grid : {window->DocGrid(), window->ChapterGrid()}) {
        TdxCustomDBGridController* controller = grid->Controller();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->DBGrid(), grid);
        EXPECT_TRUE(controller->Active());
        EXPECT_EQ(grid->parentWidget(), controller->ContainerPanel());
        EXPECT_TRUE(controller->TopPanel()->isHidden());
        EXPECT_TRUE(controller->BottomPanel()->isHidden());
        EXPECT_EQ(controller->ControllerOptions(), kDefaultControllerOptions);
    }
    EXPECT_EQ(window->DocGrid()->Controller(), window->DocController());
    EXPECT_EQ(window->ChapterGrid()->Controller(), window->ChapterController());

    // One hook per click: a title click toggles the direction exactly once.
    ClickTitle(*window->DocGrid(), "doc_filename");
    EXPECT_EQ(Docs().SortedFields(), "doc_filename Asc");
    // With two hooks on the title, one click would turn the direction twice and seem to do
    // nothing.
    ClickTitle(*window->DocGrid(), "doc_filename");
    EXPECT_EQ(Docs().SortedFields(), "doc_filename Desc");

    // The rebuilt filter row filters again.
    TdxDBGridController& controller = *window->DocController();
    controller.FindProperty("doc_filename")->FilterBox()->setText(QStringLiteral("a"));
    controller.ApplyFilter();
    // b.docx has no "a" in its name. The descending sort from the clicks above is still in force,
    // and since '.' comes before 'b', "ab.docx" is the greater name and stands first.
    EXPECT_EQ(Column(Docs(), "doc_filename"), (std::vector<std::string>{"ab.docx", "a.docx"}));
}

TEST_F(RecordMgrTest, ColumnWidthsTheUserSetSurviveARebuild)
{
    AddDoc("a.docx", "completed");
    AddDoc("b.docx", "pending");
    Open();
    // Widths the automatic fit is unlikely to hit by chance, so finding them again means they were
    // kept.
    window->DocGrid()->ColumnByFieldName("doc_filename")->SetWidth(345);
    window->ChapterGrid()->ColumnByFieldName("chapter_name_disp")->SetWidth(222);
    Filter(2);
    EXPECT_EQ(window->DocGrid()->ColumnByFieldName("doc_filename")->Width(), 345);
    Click("btnRefresh");
    EXPECT_EQ(window->DocGrid()->ColumnByFieldName("doc_filename")->Width(), 345);
    EXPECT_EQ(window->ChapterGrid()->ColumnByFieldName("chapter_name_disp")->Width(), 222);
}

TEST_F(RecordMgrTest, DeleteListsTheRecordsStillThereAndDeletesAllTicked)
{
    // The record claims 4 chapters while a single one is stored below, which shows where the
    // number in the question comes from.
    const std::int64_t a = AddDoc("a.docx", "completed", 4);
    const std::int64_t b = AddDoc("b.docx", "pending", 2);
    const std::int64_t gone = AddDoc("gone.docx", "pending");
    InsertChapterStatus(a, 1, "1", "1", "一", 1);
    InsertCheckResult(a, GetChapterId(a, 1), "错", "对", "错别字");
    UpdateDocCounts(a, 1, 0, 0, 1);
    Open();
    Click("btnDelete");
    // Nothing is ticked yet, so the click brings a hint and no question.
    EXPECT_EQ(boxes.Requests().back().text, QStringLiteral("请先勾选要删除的记录。"));
    Tick(a);
    Tick(b);
    Tick(gone);
    // Removed behind the window, so the row is still shown and ticked. The question must count 2
    // documents and not the 3 that are ticked.
    DeleteDocRecord(gone);

    boxes.Clear();
    boxes.Answer(QStringLiteral("取消"));
    Click("btnDelete");
    EXPECT_EQ(Count("doc_check_records"), 2);
    // Cancelling ends it: no report follows the question, and the records are still there.
    ASSERT_EQ(boxes.Requests().size(), 1u);
    const widgets::MessageBoxRequest& ask = boxes.Requests()[0];
    EXPECT_EQ(ask.caption, QStringLiteral("确认删除"));
    EXPECT_EQ(ask.kind, widgets::MessageKind::Warning);
    // The 4 and 2 chapters are the counts stored in the records, and the one finding of a comes
    // from UpdateDocCounts.
    EXPECT_EQ(ask.text, QStringLiteral("确定要删除以下 2 个文档的检查记录吗？\r\n\r\n"
                                       "  - a.docx (已完成, 4章, 1条问题)\r\n  - b.docx (未完成, 2章, 0条问题)\r\n\r\n"
                                       "将同时删除关联的章节检查状态和检查结果。\r\n此操作不可恢复！"));
    EXPECT_EQ(ask.buttons, (QStringList{QStringLiteral("删除"), QStringLiteral("取消")}));

    boxes.Clear();
    // The ticks outlived the cancelled question, so the same two documents are deleted without
    // being ticked again.
    boxes.Answer(QStringLiteral("删除"));
    Click("btnDelete");
    EXPECT_EQ(boxes.Requests().back().text, QStringLiteral("已删除 2 个文档的检查记录。"));
    EXPECT_EQ(Count("doc_check_records"), 0);
    // The findings and chapter rows of a document go with its record.
    EXPECT_EQ(Count("check_results"), 0);
    EXPECT_EQ(Count("chapter_check_status"), 0);
    EXPECT_TRUE(window->SelectedIds().isEmpty());
    EXPECT_EQ(Docs().RecordCount(), 0);
}

TEST_F(RecordMgrTest, ClearAll)
{
    Open();
    Click("btnClearAll");
    ASSERT_EQ(boxes.Requests().size(), 1u);
    // With no records there is nothing to confirm, so a single box says so.
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("当前没有检查记录，无需清空。"));

    const std::int64_t a = AddDoc("a.docx", "completed");
    InsertChapterStatus(a, 1, "1", "1", "一", 1);
    // Neither the setting nor the notification is a check record; both must outlast the clearing.
    SetAppSetting("keep", "1");
    InsertNotification(5, "t", "", "", "");
    // The window was opened on an empty store and has to read the new record first.
    Click("btnRefresh");
    boxes.Clear();
    boxes.Answer(QStringLiteral("清空"));
    Click("btnClearAll");
    // The question comes first, then the report.
    ASSERT_EQ(boxes.Requests().size(), 2u);
    EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("警告：确认清空全部检查记录"));
    EXPECT_TRUE(
        boxes.Requests()[0].text.contains(QStringLiteral("  - 1 个文档\r\n  - 1 条章节检查状态\r\n  - 0 条检查结果")));
    EXPECT_EQ(boxes.Requests()[1].text, QStringLiteral("已清空全部检查记录。"));
    EXPECT_EQ(Count("doc_check_records"), 0);
    EXPECT_EQ(Count("local_notifications"), 1);
    EXPECT_EQ(GetAppSetting("keep", ""), "1");
}

TEST_F(RecordMgrTest, OpeningResultWorkbookAndDocument)
{
    const std::int64_t a = AddDoc("a.docx", "completed");
    Open();
    // No workbook is recorded yet, which is a different message from the one for a recorded
    // workbook that has disappeared.
    Click("btnOpenResult");
    EXPECT_EQ(boxes.Requests().back().text, QStringLiteral("该记录暂无检查结果文件。"));
    const std::string book = dir.file("结果.xlsx");
    // Stored after the window was opened and found without a refresh, so the path is not taken
    // from the rows read at opening.
    SetResultFilePath(a, book);
    DoubleClickCell(*window->DocGrid(), 0, "is_selected"); // the tick column: a double click only ticks
    EXPECT_EQ(boxes.Requests().size(), 1u);
    DoubleClickCell(*window->DocGrid(), 0, "doc_filename");
    // The path is recorded but no file is there yet: the double click on the name tries to open it
    // and warns.
    ASSERT_EQ(boxes.Requests().size(), 2u);
    EXPECT_EQ(boxes.Requests().back().kind, widgets::MessageKind::Warning);
    EXPECT_EQ(boxes.Requests().back().text,
              QString::fromStdString("检查结果文件不存在，可能已被移动或删除。\r\n\r\n" + book));
    // Any content will do, as the window just has to find a file there. The temporary stream
    // closes at the end of the statement, before the click.
    std::ofstream(book) << "x";
    boxes.Answer(QStringLiteral("打开"));
    Click("btnOpenResult");
    EXPECT_EQ(shell, std::vector<std::string>{"open:" + book});

    // AddDoc made no file, so the document is reported missing until the next lines create it.
    Click("btnViewOriginal");
    EXPECT_EQ(boxes.Requests().back().text,
              QString::fromStdString("原文档没有找到，可能已被移动或删除。\r\n\r\n" + dir.file("a.docx")));
    std::ofstream(dir.file("a.docx")) << "d";
    // Asks the desktop to select the document in its folder and not to open the document.
    Click("btnOpenFolder");
    EXPECT_EQ(shell.back(), "select:" + dir.file("a.docx"));
}

TEST_F(RecordMgrTest, ExportWritesStoredFindingsInOrderAndRecordsOnlyWhenNone)
{
    const std::int64_t a = AddDoc("年度报告.终稿.docx", "completed", 2);
    // A number with a final zero: read as a numeric value, 1.10 would become 1.1 in the sheet.
    InsertChapterStatus(a, 1, "1.10 总则", "1.10", "总则", 1);
    InsertChapterStatus(a, 2, "2 范围", "2", "范围", 1);
    // Stored first although it belongs to the second chapter, so the workbook's order must come
    // from the chapters and not from the order of storing.
    InsertCheckResult(a, GetChapterId(a, 2), "乙", "改乙", "语法");
    InsertCheckResult(a, GetChapterId(a, 1), "甲一", "改甲一", "错别字");
    InsertCheckResult(a, GetChapterId(a, 1), "甲二", "", "标点");
    Open();

    // Cancelling the dialog writes nothing.
    Click("btnExportResult");
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].directory.toStdString(), dir.path().string());
    // Only the last extension is removed, so the dot inside the name stays. What stands between
    // the name and ".xlsx" is left open here.
    EXPECT_TRUE(asked[0].fileName.startsWith(QStringLiteral("校对结果年度报告.终稿")));
    EXPECT_TRUE(asked[0].fileName.endsWith(QStringLiteral(".xlsx")));
    EXPECT_EQ(GetResultFilePath(a), "");

    saveAnswer = dir.file("导出.xlsx");
    boxes.Answer(QStringLiteral("关闭"));
    Click("btnExportResult");
    // The first export is recorded as the document's result workbook.
    EXPECT_EQ(GetResultFilePath(a), *saveAnswer);
    ASSERT_FALSE(boxes.Requests().empty());
    EXPECT_EQ(boxes.Requests().back().caption, QStringLiteral("导出成功"));
    EXPECT_EQ(boxes.Requests().back().text, QString::fromStdString("检查记录已导出（共 3 条问题），保存到：" +
                                                                   *saveAnswer + "\r\n\r\n请选择下一步操作："));

    test::XlsxFile file(*saveAnswer);
    ASSERT_EQ(file.Sheets().size(), 1u);
    const test::XlsxSheet& sheet = file.Sheets()[0];
    EXPECT_EQ(sheet.name, "校对结果");
    // Tells a cell that is missing, "<empty>", from one that is there without a value, "".
    auto text = [&](const char* ref) {
        const test::XlsxCell* c = sheet.Cell(ref);
        return c ? c->text : std::string("<empty>");
    };
    EXPECT_EQ(text("A1"), "章节编号");
    EXPECT_EQ(text("F1"), "章节路径");
    EXPECT_TRUE(file.Format(sheet.Cell("A1")->style).bold);
    // Chapter by chapter, then by finding.
    EXPECT_EQ(text("A2"), "1.10");
    EXPECT_EQ(text("C2"), "甲一");
    EXPECT_EQ(text("C3"), "甲二");
    // A finding without a suggestion leaves its cell without a value, as the
    // spreadsheet application does for an empty text, but formatted (wrapped)
    // like the rest of the used range.
    ASSERT_NE(sheet.Cell("D3"), nullptr);
    EXPECT_EQ(sheet.Cell("D3")->type, "") << "an empty text stored as a value";
    EXPECT_EQ(sheet.Cell("D3")->text, "");
    EXPECT_TRUE(file.Format(sheet.Cell("D3")->style).wrap);
    EXPECT_EQ(text("E3"), "标点");
    EXPECT_EQ(text("C4"), "乙");
    EXPECT_EQ(text("F4"), "2 范围");
    // The first column carries no text format, so the 1.10 read above was kept as text without
    // one.
    EXPECT_EQ(file.Format(sheet.ColumnStyle(1).value_or(0)).formatCode, "");
    EXPECT_NE(file.Format(sheet.ColumnStyle(1).value_or(0)).numFmtId, 49); // not text ("@")
    // One header row and three findings across six columns.
    EXPECT_EQ(sheet.autoFilterRef, "A1:F4");
    ASSERT_TRUE(sheet.pane.has_value());
    // The header row is frozen, so scrolling starts at A2.
    EXPECT_EQ(sheet.pane->topLeftCell, "A2");

    // An existing recorded workbook: open it and write nothing...
    boxes.Clear();
    asked.clear();
    boxes.Answer(QStringLiteral("打开已有文件"));
    Click("btnExportResult");
    EXPECT_TRUE(asked.empty());
    EXPECT_EQ(shell.back(), "open:" + *saveAnswer);
    // ...or write a new one and keep the old one recorded.
    const std::string first = *saveAnswer;
    // The earlier path was copied first, because this overwrites the value it was read from.
    saveAnswer = dir.file("再次.xlsx");
    boxes.Answer(QStringLiteral("重新生成一份"));
    // Answers the second box, which asks what to do with the new workbook; the first answer goes
    // to the question about the existing one.
    boxes.Answer(QStringLiteral("打开所在目录"));
    Click("btnExportResult");
    EXPECT_TRUE(std::filesystem::exists(*saveAnswer));
    EXPECT_EQ(GetResultFilePath(a), first);
    EXPECT_EQ(shell.back(), "select:" + *saveAnswer);
}

// When the desktop opens nothing (no program for the file type), each opener
// says which file or folder it could not open and gives the path in a box
// whose text can be selected and copied.
TEST_F(RecordMgrTest, OpenersTheDesktopRefusesSayWhichAndGiveThePath)
{
    const std::int64_t a = AddDoc("报告.docx", "completed", 1);
    InsertChapterStatus(a, 1, "1 总则", "1", "总则", 1);
    InsertCheckResult(a, GetChapterId(a, 1), "甲", "改甲", "错别字");
    const std::string doc = dir.file("报告.docx");
    // The document must exist, or the click would report a missing file and never reach the
    // desktop.
    std::ofstream(doc) << "d";
    Open();
    shellAccepts = false;
    const auto lastBox = [this] { return boxes.Requests().back(); };
    // Checks both ends of the last box: what could not be opened at the start, the bare path at
    // the end after an empty line. Nothing may follow the path, so that it can be copied whole.
    const auto expectSays = [&](const char* what, const std::string& path) {
        ASSERT_FALSE(boxes.Requests().empty());
        const widgets::MessageBoxRequest box = lastBox();
        EXPECT_EQ(box.kind, widgets::MessageKind::Warning);
        EXPECT_TRUE(box.text.startsWith(QStringLiteral("无法打开") + QString::fromUtf8(what)))
            << box.text.toStdString();
        EXPECT_TRUE(box.text.endsWith(QStringLiteral("\r\n\r\n") + QString::fromStdString(path)))
            << box.text.toStdString();
    };

    Click("btnOpenFolder");
    // The desktop was to select the document, but the box names its folder.
    expectSays("文件所在目录", dir.path().string());

    saveAnswer = dir.file("导出.xlsx");
    boxes.Answer(QStringLiteral("打开文件"));
    Click("btnExportResult");
    // The export itself succeeds and is recorded; the refused opening brings a further box after
    // the one about the export.
    expectSays("检查结果文件", *saveAnswer);

    // The workbook recorded just now makes this click ask about the existing file first.
    boxes.Answer(QStringLiteral("打开已有文件"));
    Click("btnExportResult");
    expectSays("检查结果文件", *saveAnswer);

    saveAnswer = dir.file("再次.xlsx");
    boxes.Answer(QStringLiteral("重新生成一份"));
    boxes.Answer(QStringLiteral("打开所在目录"));
    Click("btnExportResult");
    expectSays("文件所在目录", dir.path().string());

    // The path can be selected in the box as it is shown.
    const std::unique_ptr<QMessageBox> shown = widgets::CreateMessageBox(lastBox());
    auto* label = shown->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(label->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_TRUE(label->text().contains(QString::fromStdString(dir.path().string())));
}

TEST_F(RecordMgrTest, ExportWithoutFindingsAndFailedSave)
{
    const std::int64_t a = AddDoc("空.docx", "completed");
    Open();
    // Starts at -1, so the 0 checked below must have been written by the call.
    int count = -1;
    const std::string empty = dir.file("空.xlsx");
    // Called directly, it writes the workbook without recording its path; the last check of this
    // test finds none recorded.
    ASSERT_TRUE(window->ExportResults(a, empty, count));
    EXPECT_EQ(count, 0);
    // Six cells are the six column titles: without findings the sheet has its header row and
    // nothing else.
    EXPECT_EQ(test::XlsxFile(empty).Sheets()[0].cells.size(), 6u);

    // A folder that does not exist: the save fails and nothing is recorded.
    saveAnswer = dir.file("no/such/folder/x.xlsx");
    Click("btnExportResult");
    EXPECT_EQ(boxes.Requests().back().text, QStringLiteral("导出检查记录失败，请重试。"));
    EXPECT_EQ(GetResultFilePath(a), "");
}

TEST_F(RecordMgrTest, WithoutDatabaseTheWindowDoesNothing)
{
    // Done before Open, because the window looks for the database while it is constructed.
    SetGlobalDB(nullptr);
    Open();
    EXPECT_FALSE(window->Ready());
    // The message appears on opening, before any button is clicked.
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("数据库未初始化，无法查看检查记录。"));
    Click("btnDelete");
    Click("btnExportResult");
    Click("btnClearAll");
    // Click requires enabled buttons, so these did receive their clicks; they bring up neither a
    // question nor a second message.
    EXPECT_EQ(boxes.Requests().size(), 1u);
}

} // namespace
} // namespace zantoro
