/*
 * Drives a DBGrid over a live dataset and checks both directions of the link: changes in the
 * dataset show up in the grid, and clicks and keys in the grid move the dataset. The fixture
 * supplies the grid and its dataset, Add appends records, and tests that need focus, geometry or
 * painting call ShowGrid before they send input or grab an image. Model rows count from 0 and
 * record numbers from 1, so row 3 is record 4. Event handlers capture locals by reference and
 * record what they were given, and the test checks those records afterwards.
 */
#include "GridFixture.h"

#include "platform/widgets/Contrast.h"
#include "platform/widgets/GridHeader.h"
#include "support/support_DarkPalette.h"
#include "support/support_UserInput.h"

#include <QImage>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>

namespace zantoro::widgets::test {
namespace {

TEST_F(GridTest, MirrorsTheDatasetsOwnOrderAndFilter)
{
    // The ids go in out of order, so that insertion order (b, a, c) differs from id order (a, b,
    // c).
    Add(2, "b");
    Add(1, "a");
    Add(3, "c");
    // A wrong count ends the test here, because the checks below index into these columns.
    ASSERT_EQ(grid->ColumnCount(), 3); // default columns from the fields
    EXPECT_EQ(grid->Columns(1).Title().Caption(), "name");
    EXPECT_EQ(Column(1), (std::vector<std::string>{"b", "a", "c"}));

    data.SetIndexFieldNames("id");
    EXPECT_EQ(Column(1), (std::vector<std::string>{"a", "b", "c"}));
    data.SetFilter("id = 3");
    data.SetFiltered(true);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"c"}));
    EXPECT_EQ(Column(0), (std::vector<std::string>{"3"}));
}

TEST_F(GridTest, CursorAndCurrentRowFollowEachOther)
{
    for (int i = 1; i <= 5; ++i)
        Add(i, "r" + std::to_string(i));
    ShowGrid();
    data.SetRecNo(2);
    EXPECT_EQ(grid->currentIndex().row(), 1);

    // Installed after SetRecNo(2), so that move is not counted. Exactly one scroll for the next
    // move means the grid's own change is not echoed back as a second one.
    int scrolls = 0;
    data.AfterScroll = [&](db::Dataset&) { ++scrolls; };
    grid->setCurrentIndex(grid->Model().index(3, 1));
    EXPECT_EQ(data.RecNo(), 4);
    EXPECT_EQ(scrolls, 1);

    // Keyboard navigation moves the dataset too.
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(data.RecNo(), 5);
    EXPECT_EQ(data.FieldByName("name").AsString(), "r5");
}

TEST_F(GridTest, SuspendedDisplayUpdatesResetOnceAndSyncTheRow)
{
    Add(1, "a");
    ShowGrid();
    // The spy starts with one record already loaded, so only resets from here on are counted.
    QSignalSpy resets(&grid->Model(), &QAbstractItemModel::modelReset);
    data.DisableControls();
    for (int i = 2; i <= 50; ++i)
        Add(i, "x");
    EXPECT_EQ(grid->Model().rowCount(), 1); // changes ignored while suspended
    grid->repaint();                        // painting in between is safe
    EXPECT_EQ(resets.count(), 0);
    // Moved while updates are still suspended, so the single reset on EnableControls must also
    // bring the current row along: record 20 becomes row 19.
    data.SetRecNo(20);
    data.EnableControls();
    EXPECT_EQ(resets.count(), 1);
    EXPECT_EQ(grid->Model().rowCount(), 50);
    EXPECT_EQ(grid->currentIndex().row(), 19);
}

TEST_F(GridTest, CustomisedColumnsSurviveAReopenDefaultOnesFollowTheFields)
{
    Add(1, "a");
    // Default columns: a new calculated field appears after reopening.
    data.Close();
    // The field is added between Close and Open, so the default columns can only pick it up when
    // the dataset opens again, as column 3 after id, name and done.
    data.AddCalculatedField("calc", db::ftString, 10);
    data.OnCalcFields = [](db::Dataset& d) { d.FieldByName("calc").SetAsString("c"); };
    data.Open();
    // Column 3 must hold exactly one value below although a record was also added before Close, so
    // the reopened dataset starts empty.
    Add(1, "a");
    ASSERT_EQ(grid->ColumnCount(), 4);
    EXPECT_EQ(Column(3), (std::vector<std::string>{"c"}));

    // From here on the columns count as customised, and closing and opening must keep them instead
    // of rebuilding them from the fields.
    grid->Columns(1).Title().SetCaption("名称");
    grid->Columns(0).SetVisible(false);
    grid->Columns(1).SetWidth(123);
    EXPECT_TRUE(grid->ColumnsCustomised());
    data.Close();
    data.Open();
    EXPECT_EQ(grid->Columns(1).Title().Caption(), "名称");
    EXPECT_TRUE(grid->isColumnHidden(0));
    EXPECT_EQ(grid->columnWidth(1), 123);
    EXPECT_EQ(grid->Model().headerData(1, Qt::Horizontal, Qt::DisplayRole).toString(), "名称");

    // Moving column 2 to the front shifts the ones before it right by one: id, name, done, calc
    // becomes done, id, name, calc. Index reports the new position, not the one the column was
    // created with.
    grid->Columns(2).SetIndex(0);
    EXPECT_EQ(grid->Columns(0).FieldName(), "done");
    EXPECT_EQ(grid->Columns(2).Index(), 2);
}

TEST_F(GridTest, BooleanFieldIsACheckBoxColumn)
{
    Add(1, "a", true);
    Add(2, "b", false);
    auto& m = grid->Model();
    EXPECT_EQ(m.data(m.index(0, 2), Qt::CheckStateRole).toInt(), Qt::Checked);
    EXPECT_EQ(m.data(m.index(1, 2), Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // A Boolean cell offers a check state but no text, so no word is drawn beside the box. The
    // next check is the converse: a text cell has no check state and so gets no box.
    EXPECT_FALSE(m.data(m.index(0, 2), Qt::DisplayRole).isValid());
    EXPECT_FALSE(m.data(m.index(0, 1), Qt::CheckStateRole).isValid());

    // Read-only grids never write; editable ones toggle through Edit/Post.
    grid->SetReadOnly(true);
    EXPECT_FALSE(m.setData(m.index(1, 2), Qt::Checked, Qt::CheckStateRole));
    grid->SetReadOnly(false);
    // dgEditing is added to the options already set, so the others stay as they were.
    grid->SetOptions(grid->Options() | dgEditing);
    EXPECT_TRUE(m.setData(m.index(1, 2), Qt::Checked, Qt::CheckStateRole));
    // The write went to row 1 through the model, but FieldByName reads the current record, so the
    // cursor must stand on record 2 first.
    data.SetRecNo(2);
    EXPECT_TRUE(data.FieldByName("done").AsBoolean());
}

TEST_F(GridTest, KeyHandlersChainAndCanSwallowTheKey)
{
    for (int i = 1; i <= 3; ++i)
        Add(i, "r");
    ShowGrid();
    data.First();
    std::vector<std::string> log;
    grid->OnKeyDown = [&](DBGrid&, int& key, Qt::KeyboardModifiers) { log.push_back("window " + std::to_string(key)); };
    DBGrid::KeyEvent saved = grid->OnKeyDown;
    // The earlier handler is captured by value. Captured by reference through grid->OnKeyDown it
    // would be this very lambda, and the call would recurse without end.
    grid->OnKeyDown = [&, saved](DBGrid& g, int& key, Qt::KeyboardModifiers shift) {
        saved(g, key, shift);
        log.push_back("controller");
        // The key arrives by reference, so setting it to 0 tells the grid that nothing is left to
        // handle, and the cursor stays on record 1.
        if (key == Qt::Key_Down)
            key = 0;
    };
    grid->setFocus();
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(data.RecNo(), 1); // swallowed
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1], "controller");

    grid->OnKeyDown = saved; // restored: keys reach the grid again
    QTest::keyClick(grid.get(), Qt::Key_Down);
    EXPECT_EQ(data.RecNo(), 2);
}

TEST_F(GridTest, MouseTitleAndCellEventsCarryGridCoordinates)
{
    Add(1, "a");
    Add(2, "b");
    ShowGrid();
    std::vector<std::string> log;
    // Starts at a value no press on the title can give, so the lower bound checked below also
    // fails when the handler never ran.
    int downY = -1;
    grid->OnMouseDown = [&](DBGrid&, Qt::MouseButton, Qt::KeyboardModifiers, int, int y) { downY = y; };
    grid->OnTitleClick = [&](DBGrid&, GridColumn& c) { log.push_back("title " + c.FieldName()); };
    grid->OnCellClick = [&](DBGrid&, GridColumn& c) { log.push_back("cell " + c.FieldName()); };
    // The double click's handler sees the cell under the mouse as current,
    // whichever cell was current before: the press of the second click has
    // already moved there.
    grid->OnDblClick = [&](DBGrid&) {
        log.push_back("dbl " + std::to_string(data.RecNo()) + " " + std::to_string(grid->SelectedIndex()));
    };

    const QRect title = grid->TitleRect(1);
    ASSERT_FALSE(title.isEmpty());
    EXPECT_EQ(grid->ColumnAt(title.center().x()), 1);
    EXPECT_EQ(grid->RowAt(title.center().y()), -1);
    QWidget* headerArea = grid->Header().viewport();
    // TitleRect is in grid coordinates while the click goes to the header's viewport, so the point
    // is mapped first. The handler must still report y in grid coordinates, which puts it within
    // the title row.
    QTest::mouseClick(headerArea, Qt::LeftButton, {}, headerArea->mapFrom(grid.get(), title.center()));
    EXPECT_GE(downY, 0);
    EXPECT_LT(downY, grid->TitleRowHeight());

    // visualRect is relative to the viewport, which lies below the titles, so the y reported for
    // this press has to include the title height.
    const QRect cell = grid->visualRect(grid->Model().index(1, 0));
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(data.RecNo(), 2);
    EXPECT_GT(downY, grid->TitleRowHeight() - 1);
    // The cursor is on record 2, column 0 from the click before. The double click goes to row 0,
    // column 1, so its handler must log "dbl 1 1".
    zantoro::test::UserDoubleClick(grid->viewport(), grid->visualRect(grid->Model().index(0, 1)).center());
    EXPECT_EQ(log.front(), "title name");
    // Entries are searched for rather than counted, since the double click may log cell clicks of
    // its own.
    EXPECT_NE(std::find(log.begin(), log.end(), "cell id"), log.end());
    EXPECT_NE(std::find(log.begin(), log.end(), "dbl 1 1"), log.end());
}

TEST_F(GridTest, DrawingHooksRunPerTitleAndCell)
{
    Add(1, "a");
    std::vector<std::string> titles;
    int cells = 0;
    bool focusedSeen = false;
    grid->OnDrawColumnTitle = [&](DBGrid&, QPainter&, const QRect& r, int, GridColumn* c, GridDrawState) {
        if (c && !r.isEmpty())
            titles.push_back(c->FieldName());
    };
    grid->OnDrawColumnCell = [&](DBGrid&, QPainter&, const QRect&, int, GridColumn*, GridDrawState s) {
        ++cells;
        focusedSeen = focusedSeen || (s & gdFocused);
    };
    ShowGrid();
    // Grabbing paints the grid at once, so the hooks have run before the checks. One record with
    // three columns gives at least three cell calls, and further paints may add more.
    grid->grab();
    EXPECT_NE(std::find(titles.begin(), titles.end(), "name"), titles.end());
    EXPECT_GE(cells, 3);
    EXPECT_TRUE(focusedSeen);
}

TEST_F(GridTest, EditButtonOfAnEllipsisColumn)
{
    Add(1, "a");
    ShowGrid();
    int clicks = 0;
    grid->OnEditButtonClick = [&](DBGrid&) { ++clicks; };
    grid->Columns(1).SetButtonStyle(ColumnButtonStyle::Ellipsis);
    grid->setCurrentIndex(grid->Model().index(0, 1));
    const QRect cell = grid->visualRect(grid->Model().index(0, 1));
    // Three pixels in from the right edge hits the button. The second click, three pixels in from
    // the left edge of the same cell, must leave the count at 1.
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.right() - 3, cell.center().y()));
    EXPECT_EQ(clicks, 1);
    QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, QPoint(cell.left() + 3, cell.center().y()));
    EXPECT_EQ(clicks, 1);
}

TEST_F(GridTest, DatasetOrSourceGoingAwayLeavesAnEmptyGrid)
{
    Add(1, "a");
    ShowGrid();
    {
        // This source dies at the end of the block while the grid still uses it. The dataset keeps
        // its record, so the row count of 0 afterwards comes from the lost source and not from
        // missing data.
        db::DataSource other(&data);
        grid->SetDataSource(&other);
        EXPECT_EQ(grid->Model().rowCount(), 1);
    }
    EXPECT_EQ(grid->DataSource(), nullptr);
    EXPECT_EQ(grid->Model().rowCount(), 0);
    grid->repaint();
}

TEST_F(GridTest, DefaultTitleDrawingFromAHandlerLooksLikeTheGridsOwn)
{
    Add(1, "a");
    ShowGrid();
    const QImage own = grid->Header().grab().toImage();

    grid->DefaultDrawing = false;
    // With the default drawing off and an empty handler nothing paints the titles. This image must
    // differ from the grid's own, or the final comparison would prove nothing.
    grid->OnDrawColumnTitle = [](DBGrid&, QPainter&, const QRect&, int, GridColumn*, GridDrawState) {};
    const QImage bare = grid->Header().grab().toImage();
    ASSERT_NE(bare, own) << "without the default drawing the titles are not painted";

    std::vector<int> drawn;
    grid->OnDrawColumnTitle = [&](DBGrid& g, QPainter& p, const QRect& r, int dataCol, GridColumn*, GridDrawState) {
        drawn.push_back(dataCol);
        g.DefaultDrawColumnTitle(p, r, dataCol);
    };
    const QImage redrawn = grid->Header().grab().toImage();
    // Three columns, each title drawn exactly once.
    EXPECT_EQ(drawn.size(), 3u);
    EXPECT_EQ(redrawn, own);
}

// Straight into a painter of another device: only the given rectangle is
// painted, whatever the index.
TEST_F(GridTest, DefaultTitleDrawingPaintsTheGivenRectOnly)
{
    Add(1, "a");
    ShowGrid();
    const QColor sentinel(255, 0, 255);
    const QRect rect(50, 20, 120, 40);
    // Column 1 exists, while -1 and 99 lie outside the three columns. All of them must still fill
    // the rectangle and leave the rest alone.
    for (int column : {1, -1, 99}) {
        QImage image(300, 100, QImage::Format_ARGB32);
        image.fill(sentinel);
        {
            // The inner block ends the painter before the pixels are read.
            QPainter painter(&image);
            grid->DefaultDrawColumnTitle(painter, rect, column);
        }
        int inside = 0;
        int outside = 0;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                // A pixel that still has the fill colour counts as untouched.
                if (image.pixelColor(x, y) == sentinel)
                    continue;
                (rect.contains(x, y) ? inside : outside) += 1;
            }
        }
        // More than half of the rectangle, here over 2400 of 120 x 40 = 4800 pixels, must have
        // changed.
        EXPECT_GT(inside, rect.width() * rect.height() / 2) << "column " << column;
        EXPECT_EQ(outside, 0) << "column " << column;
    }
}

// With the default drawing on, the title-drawing event runs after it on the
// same painter and covers what it paints: the default title is not left
// showing through.
TEST_F(GridTest, TitleHandlerAfterTheDefaultDrawingPaintsOverIt)
{
    Add(1, "a");
    ShowGrid();
    ASSERT_TRUE(grid->DefaultDrawing);
    const QColor fill(0, 160, 0);
    int calls = 0;
    grid->OnDrawColumnTitle = [&](DBGrid&, QPainter& p, const QRect& r, int, GridColumn*, GridDrawState) {
        ++calls;
        p.fillRect(r, fill);
    };
    const QImage image = grid->Header().grab().toImage();
    ASSERT_GT(calls, 0);
    for (int i = 0; i < grid->ColumnCount(); ++i) {
        const int x0 = grid->Header().sectionViewportPosition(i);
        const int w = grid->Header().sectionSize(i);
        int other = 0;
        // The x loop also stops at the image's edge, since a section may reach beyond the visible
        // header. The comparison uses rgb(), so alpha plays no part.
        for (int y = 0; y < image.height(); ++y)
            for (int x = x0; x < x0 + w && x < image.width(); ++x)
                if (image.pixelColor(x, y).rgb() != fill.rgb())
                    ++other;
        EXPECT_EQ(other, 0) << "column " << i;
    }
}

// Under a dark palette the check boxes of a Boolean column stand out from
// their cells, checked or not, on the current row and on the others: some
// pixel inside each cell contrasts with the cell's own background as text
// does.
TEST_F(GridTest, CheckBoxColumnShowsUnderADarkPalette)
{
    zantoro::test::ScopedDarkPalette dark;
    // The grid already exists when the palette changes, so it is given the dark one directly.
    grid->setPalette(QApplication::palette());
    Add(1, "a", true);
    Add(2, "b", false);
    Add(3, "c", true);
    // Row 1 becomes current with an unchecked box, and rows 0 and 2 show checked boxes outside the
    // current row.
    data.SetRecNo(2);
    ShowGrid();
    const QImage image = grid->viewport()->grab().toImage();
    const int col = 2;
    for (int row = 0; row < grid->Model().rowCount(); ++row) {
        // Two pixels are cut off each side to keep the cell's borders out of the sample.
        const QRect cell = grid->visualRect(grid->Model().index(row, col)).adjusted(2, 2, -2, -2);
        ASSERT_TRUE(image.valid(cell.bottomRight())) << "row " << row;
        // The box sits at the cell's left; its right end shows the background.
        const QColor background = image.pixelColor(cell.right(), cell.center().y());
        // 1.0 is the contrast of a colour with itself, the lowest there is, so a cell without a
        // visible box stays near it and fails.
        double best = 1.0;
        for (int y = cell.top(); y <= cell.bottom(); ++y)
            for (int x = cell.left(); x <= cell.right(); ++x)
                best = std::max(best, ContrastRatio(image.pixelColor(x, y), background));
        EXPECT_GE(best, 3.0) << "row " << row;
    }
}

} // namespace
} // namespace zantoro::widgets::test
