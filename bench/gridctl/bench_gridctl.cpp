// A grid controller over a 20 000-row in-memory dataset: one filter-row
// filter, one search and one title-click sort, each with the record pass
// that follows it, in a shown window; and opening a column's value-filter
// popup over 1 000 and 20 000 distinct values (collecting and sorting them,
// filling the check list, showing and painting the popup once; nothing is
// checked, so every opening reloads the list, as a first opening does).
#include "gridctl/ColumnProperty.h"
#include "gridctl/DBGridController.h"
#include "gridctl/FormLookup.h"
#include "gridctl/TDBGrid.h"
#include "platform/db/DataSource.h"
#include "platform/db/MemDataset.h"

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>
#include <string>

using namespace zantoro;

namespace {

// Times a grid controller's filtering, sorting, record pass and value popup by driving it from
// code as a user would through the window. A Fixture wires dataset, data source, grid and
// controller together and shows them. The filter, search, sort and record-pass benchmarks share
// one Fixture, so state left by one is seen by the next; the popup benchmark builds its own
// because it needs other row counts and distinct names. Event processing inside the timed loops
// makes the resulting window work part of the measurement.
constexpr int kRows = 20000;

// Member order matters: destruction runs in reverse, so the controller goes first, then the window
// with its grid, then the source, and the dataset last.
struct Fixture {
    // distinctNames: every chapter name differs from the others.
    explicit Fixture(int rows = kRows, bool distinctNames = false)
    {
        data.AddFieldDef("doc_id", db::ftInteger);
        data.AddFieldDef("chapter_no", db::ftString, 100);
        data.AddFieldDef("chapter_name", db::ftString, 500);
        data.AddFieldDef("issue_count", db::ftInteger);
        data.CreateDataset();
        data.Open();
        std::mt19937 rng(42);
        data.DisableControls();
        for (int i = 0; i < rows; ++i) {
            data.Append();
            data.FieldByName("doc_id").SetAsInteger(static_cast<int>(rng() % 200));
            data.FieldByName("chapter_no").SetAsString(std::to_string(rng() % 50) + "." + std::to_string(rng() % 50));
            data.FieldByName("chapter_name")
                .SetAsString("第" + std::to_string(rng() % 1000) + "章 检查项目说明" +
                             (distinctNames ? " " + std::to_string(i) : std::string()));
            data.FieldByName("issue_count").SetAsInteger(static_cast<int>(rng() % 30));
            data.Post();
        }
        data.EnableControls();
        // Appending leaves the cursor on the last row added; the grid is to start from the first.
        data.First();
        source.SetDataSet(&data);
        window.resize(900, 600);
        auto* layout = new QVBoxLayout(&window);
        grid = new TDBGrid(&window);
        layout->addWidget(grid);
        grid->SetDataSource(&source);
        window.show();
        controller.SetDBGrid(grid);
        QApplication::processEvents();
        // Comes after show and processEvents, so the title rectangles are those of the laid-out
        // grid. It gives the controller each column's title area before a benchmark simulates
        // input.
        for (int i = 0; i < grid->ColumnCount(); ++i)
            controller.UpdateColumnProperty(grid->Columns(i), grid->TitleRect(i));
    }
    // Detaches the controller while the grid still exists; the members are destroyed only after
    // this body.
    ~Fixture() { controller.SetDBGrid(nullptr); }

    db::MemDataset data;
    db::DataSource source;
    QWidget window;
    TDBGrid* grid = nullptr; // owned by window
    TdxDBGridController controller;
};

Fixture& Shared()
{
    // Built on the first call, which happens inside a benchmark and so after main has created the
    // QApplication. A namespace-scope object would be constructed before main, too early for a
    // QWidget.
    static Fixture f;
    return f;
}

void BM_FilterRow(benchmark::State& state)
{
    Fixture& f = Shared();
    TdxColumnProperty* p = f.controller.FindProperty("chapter_name");
    const char* texts[] = {"12", "第3", "检查", ""};
    int i = 0;
    for (auto _ : state) {
        // The index cycles through 0 to 3, so two passes in a row never set the same text.
        p->FilterBox()->setText(texts[i++ % 4]);
        f.controller.ApplyFilter();
        QApplication::processEvents();
        benchmark::DoNotOptimize(f.data.RecordCount());
    }
    // Undoes the filter outside the timed loop. The fixture is shared, and text left here would
    // narrow the rows that BM_Search works on.
    p->FilterBox()->clear();
    f.controller.ApplyFilter();
}
BENCHMARK(BM_FilterRow)->Unit(benchmark::kMillisecond);

void BM_Search(benchmark::State& state)
{
    Fixture& f = Shared();
    const char* texts[] = {"7", "章 检", "xyz", ""};
    int i = 0;
    for (auto _ : state) {
        f.controller.SearchBox()->setText(texts[i++ % 4]);
        f.controller.ApplyFilter();
        QApplication::processEvents();
        benchmark::DoNotOptimize(f.data.RecordCount());
    }
    // Resets the search for the same reason as in BM_FilterRow: later benchmarks are to see the
    // full dataset.
    f.controller.SearchBox()->clear();
    f.controller.ApplyFilter();
}
BENCHMARK(BM_Search)->Unit(benchmark::kMillisecond);

void BM_TitleSort(benchmark::State& state)
{
    Fixture& f = Shared();
    const char* fields[] = {"chapter_no", "issue_count", "chapter_name", "doc_id"};
    int i = 0;
    for (auto _ : state) {
        // A plain click on the caption of a title: one sort key.
        widgets::GridColumn* col = f.grid->ColumnByFieldName(fields[i++ % 4]);
        // The rectangle is read anew on each pass and handed to the controller before the press,
        // so the click point and the controller's title area agree. The press lands 4 pixels right
        // of and 2 below the title's corner: a title at (120, 0) is pressed at (124, 2).
        const QRect r = f.grid->TitleRect(col->Index());
        f.controller.UpdateColumnProperty(*col, r);
        f.controller.GridMouseDown(*f.grid, Qt::LeftButton, Qt::NoModifier, r.left() + 4, r.top() + 2);
        f.controller.GridTitleClick(*f.grid, *col);
        QApplication::processEvents();
        benchmark::DoNotOptimize(f.data.RecNo());
    }
}
BENCHMARK(BM_TitleSort)->Unit(benchmark::kMillisecond);

void BM_RecordPass(benchmark::State& state)
{
    Fixture& f = Shared();
    for (auto _ : state) {
        // No filter or sort changes here, so this is the baseline for judging how much of the
        // other timings is the record pass.
        f.controller.RefreshData();
        benchmark::DoNotOptimize(f.controller.VisibleRecordCount());
    }
}
BENCHMARK(BM_RecordPass)->Unit(benchmark::kMillisecond);

void BM_OpenValuePopup(benchmark::State& state)
{
    // With distinct names the row index is appended to each name, so 1000 rows give exactly 1000
    // values even where the random chapter numbers repeat.
    Fixture f(static_cast<int>(state.range(0)), true);
    widgets::GridColumn* column = f.grid->ColumnByFieldName("chapter_name");
    int shown = 0;
    // Stands in for the dialog's modal run, which would wait for a user. It paints the popup once
    // and reports it as rejected, so no value filter is chosen between passes.
    TdxFormLookup::SetExecHandler([&](TdxFormLookup& popup) {
        popup.show();
        QApplication::processEvents();
        popup.repaint();
        ++shown;
        popup.hide();
        return int(QDialog::Rejected);
    });
    for (auto _ : state)
        f.controller.ShowColumnValueFilter(column);
    // The handler captures the local counter by reference, so it must be removed before this
    // function returns.
    TdxFormLookup::SetExecHandler(nullptr);
    // Without this check, a call that returned without opening the popup would be reported as a
    // very fast one.
    if (shown != static_cast<int>(state.iterations()))
        state.SkipWithError("the popup was not shown");
}
BENCHMARK(BM_OpenValuePopup)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Set before the QApplication reads it, and only when the caller has not chosen a platform, so
    // the benchmark can run without a display.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
