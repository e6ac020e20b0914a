/*
 * Drives a real grid with an attached controller and checks what ends up in grabbed images,
 * together with the events, counts and hints behind the painting. The usual path is to append rows
 * to the fixture's dataset, attach the controller, set a search text or an option, then grab the
 * viewport or header and search the pixels. The pixel helpers turn an image and a rectangle into
 * coordinates, so an expectation can compare a painted colour with font metrics or cell geometry.
 * Grid settings that the controller must find, such as the row height or another data source, are
 * made before it is attached.
 */
#include "GridFixture.h"
#include "platform/widgets/Contrast.h"

#include <QFontMetrics>
#include <QImage>

namespace zantoro::test {
namespace {

using ControllerDrawing = GridFixture;

// Leftmost x of the pixels of one colour inside a rectangle, -1 when none.
int LeftmostPixel(const QImage& img, const QRect& r, const QColor& color)
{
    // Columns form the outer loop, so the first hit is the leftmost one, whatever row it is in.
    // The loops are clipped only at the image's right and bottom, so the rectangle has to start at
    // coordinates of zero or more.
    for (int x = r.left(); x <= r.right() && x < img.width(); ++x)
        for (int y = r.top(); y <= r.bottom() && y < img.height(); ++y)
            if (img.pixelColor(x, y).rgb() == color.rgb())
                return x;
    return -1;
}

// The image starts at the viewport's corner, so rectangles from visualRect index it without any
// shift. The conversion to RGB32 makes each pixel opaque, which lets colours be compared exactly
// by their rgb value.
QImage PaintViewport(TDBGrid& grid)
{
    return grid.viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
}

TEST_F(ControllerDrawing, RecordPassCountsGroupsAndRunsScrollHandlersOnce)
{
    // Ann fills records 2 and 3, so the expected group values show two entries with the same name
    // and different numbers.
    AddRows({{"Tom", 1, ""}, {"Ann", 2, ""}, {"Ann", 3, ""}, {"Bob", 4, ""}});
    TdxDBGridController& c = Attach();
    // Set before the click so that the records stay in the order they were appended; the numbered
    // list below starts with Tom and would not match a sorted dataset.
    c.UseDatasetSorting = false;
    ClickCaption("name"); // primary key, no dataset sort
    int before = 0;
    int after = 0;
    int recNoSeen = 0;
    data.BeforeScroll = [&](db::Dataset&) { ++before; };
    data.AfterScroll = [&](db::Dataset& d) {
        ++after;
        recNoSeen = d.RecNo();
    };
    data.SetRecNo(3);
    // Moving to record 3 can run the handlers by itself, so the counters start again and hold just
    // what RefreshData causes.
    before = after = 0;
    c.RefreshData();
    // Four records are counted, yet the window sees one scroll, with the cursor back on record 3
    // when AfterScroll runs.
    EXPECT_EQ(before, 1);
    EXPECT_EQ(after, 1);
    EXPECT_EQ(recNoSeen, 3);
    EXPECT_EQ(data.RecNo(), 3);
    EXPECT_EQ(c.VisibleRecordCount(), 4);
    EXPECT_EQ(c.GroupValues(), (std::vector<std::string>{"1#Tom", "2#Ann", "3#Ann", "4#Bob"}));
    // A pass that mutes the handlers while it walks the records has to put them back, and has to
    // leave the controls enabled.
    EXPECT_TRUE(data.BeforeScroll);
    EXPECT_TRUE(data.AfterScroll);
    EXPECT_FALSE(data.ControlsDisabled());

    // Refreshing on a closed dataset must drop the four records and group values of the previous
    // pass rather than keep them.
    data.Close();
    c.RefreshData();
    EXPECT_EQ(c.VisibleRecordCount(), 0);
    EXPECT_TRUE(c.GroupValues().empty());
    EXPECT_FALSE(data.ControlsDisabled());
    EXPECT_TRUE(c.DrawNoDataHint());
}

TEST_F(ControllerDrawing, TitleDrawingLaysOutTheFilterRow)
{
    AddRows({{"Tom", 1, ""}});
    TdxDBGridController& c = Attach();
    c.FindProperty("age")->FilterBox()->setText("3");
    // Painting the window brings the title rectangles and box positions up to date; the geometry
    // below is read after it.
    window->grab();
    const int h = grid->DefaultRowHeight();
    EXPECT_EQ(grid->Header().height(), c.ColumnTitleRowHeight() + h);
    for (const char* f : {"name", "age"}) {
        TdxColumnProperty& p = *c.FindProperty(f);
        const QRect r = grid->TitleRect(Column(f).Index());
        EXPECT_EQ(p.TitleRect, r) << f;
        // The box sits in the filter row, right of the find glyph, moved by
        // the grid's place in the container.
        const QRect b = p.FilterBox()->geometry().translated(-grid->pos());
        // One gap lies before the glyph and one after it. With a title at x 100, a glyph of 16 and
        // a spacing of 2, the box starts at 120.
        EXPECT_EQ(b.left(), r.left() + GlyphSize() + 2 * ControlSpacing) << f;
        EXPECT_EQ(b.top(), r.top() + r.height() - h + ControlSpacing) << f;
        // QRect's bottom is the last row inside, hence the extra 1. With a row height of 20 and a
        // spacing of 2, the box covers rows 2 to 17 of the filter row.
        EXPECT_EQ(b.bottom(), r.top() + r.height() - ControlSpacing - 1) << f;
    }
    // Without the filter row the title is one row lower.
    c.SetControllerOptions(WithOption(c.ControllerOptions(), coShowColumnFilter, false));
    EXPECT_EQ(c.GetTitleRowHeight(), c.ColumnTitleRowHeight());
}

TEST_F(ControllerDrawing, SearchMatchIsHighlightedFromTheMatchingLetter)
{
    AddRows({{"Joanna", 1, ""}, {"Bob", 2, ""}});
    TdxDBGridController& c = Attach();
    c.SearchBox()->setText("ann");
    const QModelIndex idx = grid->model()->index(0, Column("name").Index());
    const QRect cell = grid->visualRect(idx);
    const QImage img = PaintViewport(*grid);
    const QFontMetrics fm(grid->font());
    // In "Joanna" the match for "ann" starts at the third letter, so the coloured area begins
    // after the width of "Jo", two pixels further in.
    EXPECT_EQ(LeftmostPixel(img, cell, c.SearchColor), cell.left() + fm.horizontalAdvance("Jo") + 2);
    const QRect other = grid->visualRect(grid->model()->index(1, Column("name").Index()));
    EXPECT_EQ(LeftmostPixel(img, other, c.SearchColor), -1);

    // The column filter colour for a filter box text.
    c.SearchBox()->clear();
    // The grid search is cleared first, so only the column's text can colour the cell. The
    // capitals show that case is ignored: the first "na" in "Joanna" starts at the fifth letter,
    // after "Joan".
    c.FindProperty("name")->FilterBox()->setText("NA");
    const QImage img2 = PaintViewport(*grid);
    EXPECT_EQ(LeftmostPixel(img2, cell, c.ColumnSearchColor), cell.left() + fm.horizontalAdvance("Joan") + 2);
}

// Top and bottom rows of the pixels in a rectangle that stand out from the
// colour at its right end (the glyphs' ink); {-1, -1} when none do.
std::pair<int, int> InkRows(const QImage& img, const QRect& r)
{
    // The background is sampled at the right end, one row down, so a caller must pass a rectangle
    // whose right end is free of glyphs.
    const QColor background = img.pixelColor(r.right(), r.top() + 1);
    int top = -1;
    int bottom = -1;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x < r.right(); ++x)
            if (widgets::ContrastRatio(img.pixelColor(x, y), background) > 2.0) {
                // Rows are visited downwards, so top is set once, while bottom moves on with each
                // later row that has ink.
                if (top < 0)
                    top = y;
                bottom = y;
            }
    return {top, bottom};
}

// The highlighted letters sit on the line of the rest of the cell's text:
// the same letters inside and after the highlight have their ink on the
// same rows.
TEST_F(ControllerDrawing, SearchMatchSitsOnTheLineOfTheCellText)
{
    // The word repeats the search text: the first "na" is highlighted and the second is plain,
    // which gives the same letter shapes to compare on both sides.
    AddRows({{"nana", 1, ""}});
    // In a row much taller than the font, text drawn at the top and text centred in the row land
    // on clearly different lines; in a tight row the two would nearly coincide.
    grid->SetDefaultRowHeight(grid->DefaultRowHeight() + 12);
    TdxDBGridController& c = Attach();
    c.SearchBox()->setText("na");
    // The cell's outermost rows are left out, so whatever is drawn along its edges does not count
    // as ink.
    const QRect cell = grid->visualRect(grid->model()->index(0, Column("name").Index())).adjusted(0, 1, 0, -2);
    const QImage img = PaintViewport(*grid);
    int highlightRight = -1;
    for (int x = cell.left(); x <= cell.right(); ++x)
        if (img.pixelColor(x, cell.center().y()).rgb() == c.SearchColor.rgb())
            highlightRight = x;
    // Without any highlight the value is still -1, and the rectangles below would be meaningless.
    ASSERT_GT(highlightRight, cell.left());
    const int left = LeftmostPixel(img, cell, c.SearchColor);
    // Ending at the last highlighted column makes InkRows take the search colour as the background
    // here, while the rectangle for the rest ends in the plain cell colour.
    const QRect highlighted(QPoint(left, cell.top() + 2), QPoint(highlightRight, cell.bottom() - 2));
    const QRect rest(QPoint(highlightRight + 1, cell.top()), QPoint(cell.right() - 2, cell.bottom()));
    const auto in = InkRows(img, highlighted);
    const auto after = InkRows(img, rest);
    // Two missing inks would both be -1 and pass the comparison below, so ink is required on both
    // sides first.
    ASSERT_GE(in.first, 0);
    ASSERT_GE(after.first, 0);
    EXPECT_NEAR(in.first, after.first, 1);
    EXPECT_NEAR(in.second, after.second, 1);
}

TEST_F(ControllerDrawing, SmallIntegersAreNeverHighlighted)
{
    db::MemDataset nums;
    nums.AddFieldDef("small", db::ftSmallint);
    nums.AddFieldDef("big", db::ftInteger);
    nums.CreateDataset();
    nums.Open();
    nums.Append();
    nums.FieldByName("small").SetAsInteger(1234);
    // Both fields hold 1234 and both contain "23", so the field type is the only thing that can
    // make the results differ.
    nums.FieldByName("big").SetAsInteger(1234);
    nums.Post();
    db::DataSource src(&nums);
    grid->SetDataSource(&src);
    TdxDBGridController& c = Attach();
    c.SearchBox()->setText("23");
    const QImage img = PaintViewport(*grid);
    const QRect small = grid->visualRect(grid->model()->index(0, 0));
    const QRect big = grid->visualRect(grid->model()->index(0, 1));
    EXPECT_EQ(LeftmostPixel(img, small, c.SearchColor), -1);
    EXPECT_NE(LeftmostPixel(img, big, c.SearchColor), -1);
    // The dataset and its source are locals that end with this body, so the controller goes and
    // the grid returns to the fixture's source while they still exist.
    controller.reset();
    grid->SetDataSource(&source);
}

TEST_F(ControllerDrawing, GroupLineUnderTheLastRowOfEachGroup)
{
    AddRows({{"Ann", 1, ""}, {"Ann", 2, ""}, {"Bob", 3, ""}, {"Bob", 4, ""}, {"Cid", 5, ""}});
    TdxDBGridController& c = Attach();
    ClickCaption("name");
    c.GroupLineColor = QColor(0, 200, 0);
    c.SetGroupLineWidth(1);
    c.SetControllerOptions(WithOption(c.ControllerOptions(), coShowGroupLine, true));
    const QImage img = PaintViewport(*grid);
    // Looks at the lowest pixel row of the "age" cell only, which is where a line of width 1 has
    // to be.
    auto lineUnder = [&](int row) {
        const QRect cell = grid->visualRect(grid->model()->index(row, Column("age").Index()));
        return LeftmostPixel(img, QRect(cell.left(), cell.bottom(), cell.width(), 1), c.GroupLineColor) != -1;
    };
    // Row 2 (index 1) ends the group "Ann"; the first record never gets a line.
    EXPECT_FALSE(lineUnder(0));
    // With the names Ann, Ann, Bob, Bob, Cid the groups end at indexes 1 and 3; index 2 opens the
    // Bob group and so has no line.
    EXPECT_TRUE(lineUnder(1));
    EXPECT_FALSE(lineUnder(2));
    EXPECT_TRUE(lineUnder(3));
}

TEST_F(ControllerDrawing, CellHintShowsTheMemosFullText)
{
    const std::string text = "a long memo text\nwith a second line";
    AddRows({{"Tom", 1, text}});
    TdxDBGridController& c = Attach();
    QString hint;
    c.GridGetCellHint(*grid, &Column("note"), hint);
    EXPECT_EQ(hint.toStdString(), text);
    // A hint the window already gave is kept.
    grid->OnGetCellHint = nullptr;
    // Detaching comes before the window's own handler is set, so the second Attach finds that
    // handler in place and must let its answer stand.
    c.SetDBGrid(nullptr);
    grid->OnGetCellHint = [](widgets::DBGrid&, widgets::GridColumn*, QString& t) { t = "own"; };
    Attach();
    QString own;
    grid->OnGetCellHint(*grid, &Column("note"), own);
    EXPECT_EQ(own, "own");
}

// Pixels of the hint's text colour and where their middle lies; the text
// colour appears nowhere else on an empty grid.
struct InkSpot {
    // The middle means something only when the count is above zero; otherwise it stays at (0, 0).
    int count = 0;
    QPoint middle;
};

InkSpot FindInk(const QImage& img, QColor ink)
{
    InkSpot spot;
    // Sums of coordinates outgrow 32 bits on large images: 4000 by 2000 matching pixels add up to
    // about 16 thousand million in x.
    qint64 sx = 0, sy = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) {
            const QColor p = img.pixelColor(x, y);
            // The tolerance admits softened glyph edges. For the ink (255, 0, 255) a pixel of
            // (200, 50, 200) counts, while (190, 0, 190) is 65 away in red and does not.
            if (std::abs(p.red() - ink.red()) < 60 && std::abs(p.green() - ink.green()) < 60 &&
                std::abs(p.blue() - ink.blue()) < 60) {
                ++spot.count;
                sx += x;
                sy += y;
            }
        }
    if (spot.count)
        spot.middle = QPoint(int(sx / spot.count), int(sy / spot.count));
    return spot;
}

TEST_F(ControllerDrawing, EmptyGridPaintsTheLocalisedHintOnlyWithTheOption)
{
    TdxDBGridController& c = Attach();
    const QColor ink(255, 0, 255);
    QPalette pal = grid->palette();
    pal.setColor(QPalette::Text, ink);
    grid->setPalette(pal);
    QStringList asked;
    // Records each text id the controller asks for and swaps in a fixed text, so the test sees
    // both that the hint was requested and that something was painted.
    c.OnLocalize = [&](TdxCustomDBGridController&, QObject*, const QString& id, QString& t) {
        asked << id;
        t = "NODATA NODATA";
    };
    c.RefreshData();
    ASSERT_TRUE(c.DrawNoDataHint());
    const QImage shown = PaintViewport(*grid);
    EXPECT_TRUE(asked.contains("No Data Found!"));
    const InkSpot spot = FindInk(shown, ink);
    EXPECT_GT(spot.count, 20) << "the hint text was not painted";
    // Centred across the grid's client width.
    const int centre = grid->viewport()->mapFrom(grid, QPoint(grid->ClientWidth() / 2, 0)).x();
    // The middle is the average of the inked pixels, not the centre of the text's box, so letter
    // shapes shift it a little.
    EXPECT_NEAR(spot.middle.x(), centre, 30);

    // Emptied so that the check below covers only the paint made with the option off.
    asked.clear();
    c.SetControllerOptions(WithOption(c.ControllerOptions(), coShowNoDataHint, false));
    EXPECT_EQ(FindInk(PaintViewport(*grid), ink).count, 0) << "painted although the option is off";
    EXPECT_FALSE(asked.contains("No Data Found!"));
    EXPECT_TRUE(c.DrawNoDataHint()) << "still reported, so callers repaint";
}

TEST_F(ControllerDrawing, AggregationEventsFramePass)
{
    AddRows({{"Tom", 1, ""}, {"Ann", 2, ""}});
    TdxDBGridController& c = Attach();
    std::vector<std::string> events;
    c.OnAggregation = [&](TdxCustomDBGridController& s) {
        events.push_back("agg" + std::to_string(s.VisibleRecordCount()));
    };
    c.OnAfterAggregation = [&](TdxCustomDBGridController& s) {
        events.push_back("after" + std::to_string(s.VisibleRecordCount()));
    };
    c.RefreshData();
    // OnAggregation runs first with nothing counted, which is a point to reset totals, and again
    // once both records are counted; OnAfterAggregation comes last. The handlers are set after
    // Attach, so passes made while attaching are not in the list.
    EXPECT_EQ(events, (std::vector<std::string>{"agg0", "agg2", "after2"}));
}

} // namespace
} // namespace zantoro::test

namespace zantoro::test {
namespace {

TEST(PlainTextHint, MarkupFromTheDataIsShownLiterally)
{
    const QString shown = PlainTextHint("<b>bold</b> & more");
    // Qt tool tips render text that looks like markup, so the special characters must arrive as
    // entities. Testing with contains leaves the function free to wrap the escaped text.
    EXPECT_TRUE(shown.contains("&lt;b&gt;bold&lt;/b&gt; &amp; more"));
    EXPECT_FALSE(shown.contains("<b>"));
}

// Each title is painted once: the caption in the title line, and under it
// the filter row in the grid's base colour with only the find glyph (the
// filter box is empty), not the header's own title showing through.
TEST_F(ControllerDrawing, TitleIsPaintedOnceAboveAPlainFilterRow)
{
    AddRows({{"Tom", 1, ""}});
    TdxDBGridController& c = Attach();
    window->grab();
    const QImage img = grid->Header().grab().toImage().convertToFormat(QImage::Format_RGB32);
    // Title rectangles are in grid coordinates while the image starts at the header's corner, so
    // each rectangle is moved back by this offset.
    const QPoint origin = grid->Header().mapTo(grid, QPoint(0, 0));
    const int h = grid->DefaultRowHeight();
    const int g = GlyphSize();
    const QRgb base = grid->palette().color(QPalette::Base).rgb();
    auto count = [&](const QRect& area, auto&& pred) {
        int n = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (pred(img.pixel(x, y)))
                    ++n;
        return n;
    };
    for (const char* f : {"name", "age", "note"}) {
        ASSERT_TRUE(c.FindProperty(f)->FilterBox()->text().isEmpty()) << f;
        const QRect r = grid->TitleRect(Column(f).Index()).translated(-origin);
        // The counting lambda reads pixels without a bounds check, so the title has to lie inside
        // the image.
        ASSERT_TRUE(img.rect().contains(r.adjusted(0, 0, -1, -1))) << f;
        // The filter row less its separator line and the find glyph.
        const int glyphRight = r.left() + g + 2 * ControlSpacing;
        // With a title bottom of 39 and a row height of 20, the filter row covers rows 20 to 39
        // and rows 21 to 38 are examined.
        const QRect row(QPoint(glyphRight, r.bottom() - h + 2), QPoint(r.right() - ControlSpacing, r.bottom() - 1));
        EXPECT_EQ(count(row, [&](QRgb p) { return p != base; }), 0) << f << ": something drawn in the filter row";
        const QRect glyph(r.left() + ControlSpacing, r.bottom() - h + 2, g, h - 3);
        EXPECT_GT(count(glyph, [&](QRgb p) { return p != base; }), 0) << f << ": find glyph missing";
        // Stops above the filter row and short of the title's right end. Dark pixels are taken as
        // caption text, which presumes a light title background.
        const QRect caption(r.left(), r.top(), r.width() - g - 3 * ControlSpacing, r.height() - h);
        EXPECT_GT(count(caption, [&](QRgb p) { return qGray(p) < 128; }), 0) << f << ": caption missing";
    }
}

} // namespace
} // namespace zantoro::test
