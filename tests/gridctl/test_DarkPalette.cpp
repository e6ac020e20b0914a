/*
 * Measures how well glyphs, texts and check boxes stand out from their backgrounds under a dark
 * palette, and tests the colour functions on fixed pairs. ScopedDarkPalette comes first in the
 * tests that use it, because images, palettes and controls created afterwards take their colours
 * from it. The grid tests also hand the application palette to the grid before attaching the
 * controller. Legibility is judged by a contrast ratio of at least 3.0.
 */
#include "GridFixture.h"
#include "gridctl/ControllerImages.h"
#include "gridctl/FormLookup.h"
#include "gridctl/ValueList.h"
#include "platform/widgets/Contrast.h"
#include "support/support_DarkPalette.h"

#include <QImage>
#include <QListWidget>

namespace zantoro::test {
namespace {

// The strongest contrast any opaque pixel of a glyph has on a background.
double BestGlyphContrast(const QPixmap& glyph, const QColor& background)
{
    const QImage img = glyph.toImage().convertToFormat(QImage::Format_ARGB32);
    // A ratio of 1.0 means no contrast at all, so an empty or fully transparent glyph returns it
    // and fails the tests.
    double best = 1.0;
    for (int y = 0; y < img.height(); ++y) {
        for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            // Faint edge pixels are skipped, since their stored colour says little about what is
            // seen once they are blended.
            if (c.alpha() > 100)
                best = std::max(best, widgets::ContrastRatio(c, background));
        }
    }
    return best;
}

TEST(DarkPalette, TitleGlyphsReadOnTheTitleRow)
{
    ScopedDarkPalette dark;
    const QColor title = QApplication::palette().color(QPalette::Button);
    for (const char* name : {"filter", "search", "menu"})
        EXPECT_GE(BestGlyphContrast(LoadControllerImage(QString::fromLatin1(name)), title), 3.0) << name;
}

using DarkGrid = GridFixture;

TEST_F(DarkGrid, FilterBoxTextReadsOnTheFilterRow)
{
    ScopedDarkPalette dark;
    grid->setPalette(QApplication::palette());
    AddRows({{"Tom", 1, ""}});
    TdxDBGridController& c = Attach();
    LayoutTitles();
    TdxColumnSearchEditor* box = c.FindProperty("name")->FilterBox();
    const QPalette pal = box->palette();
    EXPECT_EQ(pal.color(QPalette::Base), grid->palette().color(QPalette::Base));
    EXPECT_GE(widgets::ContrastRatio(pal.color(QPalette::Text), pal.color(QPalette::Base)), 3.0);
    // After a title repaint, which sets the box's text colour again.
    grid->Header().viewport()->repaint();
    // The palette taken above is a copy from before the repaint, so it is read from the box again.
    EXPECT_GE(widgets::ContrastRatio(box->palette().color(QPalette::Text), box->palette().color(QPalette::Base)), 3.0);
}

// The check boxes of a value-filter popup and of the column chooser stand out
// from their rows: some pixel of each box's square contrasts with the row's
// base colour as text does, checked or not.
TEST_F(DarkGrid, PopupCheckBoxesShowOnTheirRows)
{
    ScopedDarkPalette dark;
    grid->setPalette(QApplication::palette());
    AddRows({{"Tom", 1, ""}, {"Ann", 2, ""}});
    TdxDBGridController& c = Attach();
    LayoutTitles();
    // Filled by both popups in turn: first the value rows, then the chooser's rows.
    std::vector<double> contrasts;
    auto measure = [&](QAbstractItemView& view) {
        // A fixed size gives the rows a known viewport to be laid out in before it is grabbed.
        view.resize(200, 120);
        const QImage img = view.viewport()->grab().toImage();
        const QColor base = view.palette().color(QPalette::Base);
        for (int row = 0; row < view.model()->rowCount(); ++row) {
            const QRect cell = view.visualRect(view.model()->index(row, 0));
            // A square as wide as the row is high, at the row's left end, is where the check box
            // is expected.
            const QRect box(cell.left(), cell.top(), cell.height(), cell.height());
            double best = 1.0;
            for (int y = box.top(); y <= box.bottom(); ++y)
                for (int x = box.left(); x <= box.right(); ++x)
                    if (img.valid(x, y))
                        best = std::max(best, widgets::ContrastRatio(img.pixelColor(x, y), base));
            contrasts.push_back(best);
        }
    };
    // One handler serves both popups. findChild returns null for the list a popup does not have,
    // so only the matching branch measures.
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        popup.show();
        if (TdxValueList* list = popup.findChild<TdxValueList*>()) {
            // Tom and Ann give two rows; checking the first one gets both box states measured.
            list->SetCheckState(0, Qt::Checked);
            measure(*list);
        }
        if (auto* columns = popup.findChild<QListWidget*>())
            measure(*columns);
        return int(QDialog::Rejected);
    });
    c.ShowColumnValueFilter(&Column("name"));
    ASSERT_EQ(contrasts.size(), 2u) << "a checked and an unchecked value";
    c.ShowColumnChooser();
    // The handler refers to locals of this test, so it is removed before they go out of scope.
    TdxFormLookup::SetExecHandler({});
    ASSERT_GT(contrasts.size(), 2u);
    for (size_t i = 0; i < contrasts.size(); ++i)
        EXPECT_GE(contrasts[i], 3.0) << "row box " << i;
}

TEST(Contrast, NamedColourKeptWhereItReads)
{
    struct Case {
        QColor preferred, background, expected;
    };
    const QColor fallback(Qt::white);
    // Black on the grey of 53 reaches a ratio of only about 1.7, so the fallback is taken; on
    // white or light grey black is kept.
    for (const Case& c : {Case{Qt::black, Qt::white, Qt::black}, Case{Qt::black, QColor(240, 240, 240), Qt::black},
                          Case{Qt::black, QColor(53, 53, 53), fallback}, Case{Qt::black, QColor(42, 42, 42), fallback}})
        EXPECT_EQ(widgets::ReadableOn(c.preferred, c.background, fallback), c.expected)
            << c.background.name().toStdString();
    // Black on white is the largest ratio there is: (1 + 0.05) / (0 + 0.05) = 21.
    EXPECT_NEAR(widgets::ContrastRatio(Qt::black, Qt::white), 21.0, 0.01);
}

TEST(Contrast, NamedShadeKeepsItsHueAndReads)
{
    struct Case {
        QColor named, background;
        bool unchanged;
    };
    const QColor purple(0x80, 0x00, 0x80);
    // The dark backgrounds call for a lighter shade and the pale yellow on white for a darker one,
    // so both directions are covered. Purple on the grey of 53 starts at about 1.3.
    for (const Case& c : {Case{purple, QColor(240, 240, 240), true}, Case{Qt::blue, Qt::white, true},
                          Case{purple, QColor(53, 53, 53), false}, Case{Qt::blue, QColor(42, 42, 42), false},
                          Case{QColor(255, 255, 160), Qt::white, false}}) {
        const QColor shade = widgets::ReadableShade(c.named, c.background);
        EXPECT_GE(widgets::ContrastRatio(shade, c.background), 3.0) << c.named.name().toStdString();
        EXPECT_EQ(shade == c.named, c.unchanged) << c.named.name().toStdString();
        // A fallback to white or black would fail here, as Qt gives colours without a hue the
        // value -1. The margin of 2 allows for rounding.
        EXPECT_NEAR(shade.toHsl().hslHue(), c.named.toHsl().hslHue(), 2) << "the hue stays";
    }
}

} // namespace
} // namespace zantoro::test
