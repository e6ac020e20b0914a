// Opening a column's value-filter popup over N records with N distinct
// values: collecting and sorting the values, filling the check list, and
// showing and painting the popup once. Nothing is checked, so every opening
// reloads the list, as the first opening on a column does.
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

struct Fixture {
    explicit Fixture(int rows)
    {
        data.AddFieldDef("chapter_name", db::ftString, 500);
        data.AddFieldDef("issue_count", db::ftInteger);
        data.CreateDataset();
        data.Open();
        std::mt19937 rng(7);
        data.DisableControls();
        for (int i = 0; i < rows; ++i) {
            data.Append();
            // Distinct values in random order, Chinese text as in the chapter grid.
            data.FieldByName("chapter_name")
                .SetAsString("第" + std::to_string(rng() % 1000) + "章 检查项目说明 " + std::to_string(i));
            data.FieldByName("issue_count").SetAsInteger(i % 30);
            data.Post();
        }
        data.EnableControls();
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
        for (int i = 0; i < grid->ColumnCount(); ++i)
            controller.UpdateColumnProperty(grid->Columns(i), grid->TitleRect(i));
    }
    ~Fixture() { controller.SetDBGrid(nullptr); }

    db::MemDataset data;
    db::DataSource source;
    QWidget window;
    TDBGrid* grid = nullptr; // owned by window
    TdxDBGridController controller;
};

void BM_OpenValuePopup(benchmark::State& state)
{
    Fixture f(static_cast<int>(state.range(0)));
    widgets::GridColumn* column = f.grid->ColumnByFieldName("chapter_name");
    int shown = 0;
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
    TdxFormLookup::SetExecHandler(nullptr);
    if (shown != static_cast<int>(state.iterations()))
        state.SkipWithError("the popup was not shown");
}
BENCHMARK(BM_OpenValuePopup)->Arg(1000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    if (!std::getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
