// Sorting, filtering and showing a 20 000-row in-memory dataset, the size
// the progress and record grids must stay responsive with.
#include "platform/db/DataSource.h"
#include "platform/db/MemDataset.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DatasetModel.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <random>

using namespace zantoro;

namespace {

// Times an in-memory dataset: filling it, sorting by text and by number, filtering by expression
// and by callback, and resetting a shown grid on top of it. The rows come from MakeRows, which
// runs outside the timed loop except where filling is the thing measured. The loops switch keys or
// filters between passes, so a pass does not ask for the state already in place. main creates the
// QApplication before running them because the grid is a widget.
constexpr int kRows = 20000;

std::unique_ptr<db::MemDataset> MakeRows()
{
    auto ds = std::make_unique<db::MemDataset>();
    ds->AddFieldDef("doc_id", db::ftInteger);
    ds->AddFieldDef("chapter_no", db::ftString, 100);
    ds->AddFieldDef("chapter_name", db::ftString, 500);
    ds->AddFieldDef("issue_count", db::ftInteger);
    ds->CreateDataset();
    ds->Open();
    // The fixed seed repeats the same rows in each benchmark and each run, so timings stay
    // comparable.
    std::mt19937 rng(42);
    ds->DisableControls();
    for (int i = 0; i < kRows; ++i) {
        ds->Append();
        ds->FieldByName("doc_id").SetAsInteger(static_cast<int>(rng() % 200));
        ds->FieldByName("chapter_no").SetAsString(std::to_string(rng() % 50) + "." + std::to_string(rng() % 50));
        ds->FieldByName("chapter_name").SetAsString("第" + std::to_string(rng() % 1000) + "章 检查项目说明");
        ds->FieldByName("issue_count").SetAsInteger(static_cast<int>(rng() % 30));
        ds->Post();
    }
    ds->EnableControls();
    return ds;
}

void BM_Append20000(benchmark::State& state)
{
    // The returned dataset is a temporary, so destroying it is timed along with filling it.
    for (auto _ : state)
        benchmark::DoNotOptimize(MakeRows());
}
BENCHMARK(BM_Append20000)->Unit(benchmark::kMillisecond);

void BM_SortByText(benchmark::State& state)
{
    auto ds = MakeRows();
    bool flip = false;
    for (auto _ : state) {
        ds->SetIndexFieldNames(flip ? "chapter_name" : "chapter_no");
        flip = !flip;
    }
}
BENCHMARK(BM_SortByText)->Unit(benchmark::kMillisecond);

void BM_SortByInteger(benchmark::State& state)
{
    auto ds = MakeRows();
    bool flip = false;
    for (auto _ : state) {
        // Both keys are full of ties: 20000 rows share 30 issue_count values (about 667 rows each)
        // or 200 doc_id values (about 100 each).
        ds->SetIndexFieldNames(flip ? "issue_count" : "doc_id");
        flip = !flip;
    }
}
BENCHMARK(BM_SortByInteger)->Unit(benchmark::kMillisecond);

void BM_FilterIntegerEquals(benchmark::State& state)
{
    auto ds = MakeRows();
    ds->SetFiltered(true);
    // Wraps at 200 to stay in the range MakeRows gives doc_id: pass 200 asks for 0 again, and a
    // filter matches about 100 of the 20000 rows.
    int id = 0;
    for (auto _ : state)
        ds->SetFilter("doc_id = " + std::to_string(id++ % 200));
}
BENCHMARK(BM_FilterIntegerEquals)->Unit(benchmark::kMillisecond);

void BM_FilterRecordSubstring(benchmark::State& state)
{
    // The grid controller's kind of filter: lower-cased text search per record.
    auto ds = MakeRows();
    // Accepts names whose number ends in 9, about 2000 rows: 第129章 passes, 第912章 does not.
    ds->OnFilterRecord = [](db::Dataset& d, bool& accept) {
        accept = d.FieldByName("chapter_name").AsString().find("9章") != std::string::npos;
    };
    for (auto _ : state) {
        ds->SetFiltered(false);
        ds->SetFiltered(true);
    }
}
BENCHMARK(BM_FilterRecordSubstring)->Unit(benchmark::kMillisecond);

void BM_SortedAndFilteredGridReset(benchmark::State& state)
{
    auto ds = MakeRows();
    // Declared after the dataset and before the grid, so that destruction runs grid, source,
    // dataset and no raw pointer outlives its target.
    db::DataSource source(ds.get());
    widgets::DBGrid grid;
    grid.resize(800, 600);
    grid.SetDataSource(&source);
    grid.show();
    QApplication::processEvents();
    bool flip = false;
    for (auto _ : state) {
        ds->DisableControls();
        ds->SetIndexFieldNames(flip ? "chapter_no" : "issue_count");
        ds->SetFiltered(flip);
        ds->EnableControls(); // one model reset, current row synced
        grid.repaint();
        flip = !flip;
    }
}
BENCHMARK(BM_SortedAndFilteredGridReset)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    // Must precede the QApplication, which picks its platform plugin on construction; a value set
    // by the caller is kept.
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
