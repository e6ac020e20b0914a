/*
 * Base for the grid tests: it shows a real window with a grid over an in-memory table and offers
 * helpers to fill the table, attach a controller and click titles as a user would. SetUp opens the
 * dataset empty and binds it to the grid through the data source, so a test adds its own rows and
 * attaches when it needs to. LayoutTitles and ClickCaption use the controller directly, so Attach
 * has to come before them. TearDown takes the controller down before the window that owns the
 * grid.
 */
#pragma once

#include "gridctl/ColumnProperty.h"
#include "gridctl/DBGridController.h"
#include "gridctl/FormLookup.h"
#include "gridctl/TDBGrid.h"
#include "platform/db/DataSource.h"
#include "platform/db/MemDataset.h"

#include <QApplication>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace zantoro::test {

struct PersonRow {
    std::string name;
    int age;
    std::string note;
};

// A window holding one grid over an in-memory dataset of people
// (name: string, age: integer, note: memo).
class GridFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>();
        window->resize(640, 400);
        layout = new QVBoxLayout(window.get());
        grid = new TDBGrid(window.get());
        layout->addWidget(grid);
        window->show();
        data.AddFieldDef("name", db::ftString, 40);
        data.AddFieldDef("age", db::ftInteger);
        data.AddFieldDef("note", db::ftMemo);
        data.CreateDataset();
        data.Open();
        source.SetDataSet(&data);
        grid->SetDataSource(&source);
    }

    void TearDown() override
    {
        // The exec handler is static and outlives the test; handlers set by tests capture locals
        // by reference, which must not be called later.
        TdxFormLookup::SetExecHandler(nullptr);
        // Goes while the grid still lives, so that it can hand back the grid's handlers and
        // parent.
        controller.reset();
        window.reset();
    }

    void AddRows(const std::vector<PersonRow>& rows)
    {
        for (const auto& r : rows) {
            data.Append();
            data.FieldByName("name").SetAsString(r.name);
            data.FieldByName("age").SetAsInteger(r.age);
            data.FieldByName("note").SetAsString(r.note);
            data.Post();
        }
        // Appending leaves the cursor on the last row; tests start from the first.
        data.First();
    }

    TdxDBGridController& Attach()
    {
        if (!controller)
            controller = std::make_unique<TdxDBGridController>();
        // Runs on each call, so a test can detach and attach again with the same controller.
        controller->SetDBGrid(grid);
        return *controller;
    }

    std::vector<std::string> Names()
    {
        std::vector<std::string> out;
        for (int i = 0; i < data.RecordCount(); ++i)
            out.push_back(data.DisplayTextAt(i, 0));
        return out;
    }

    // The lookup result is dereferenced unchecked, so the field must have a column.
    widgets::GridColumn& Column(const std::string& field) { return *grid->ColumnByFieldName(field); }

    // Gives a column's property the title rectangle a title drawing would.
    void LayoutTitles()
    {
        for (int i = 0; i < grid->ColumnCount(); ++i)
            controller->UpdateColumnProperty(grid->Columns(i), grid->TitleRect(i));
    }

    // A click in the caption zone of a column's title, through the header's
    // mouse events as the user makes it.
    void ClickCaption(const std::string& field, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        LayoutTitles();
        const QRect r = grid->TitleRect(Column(field).Index());
        QWidget* area = grid->Header().viewport();
        // TitleRect is in grid coordinates, while the header's viewport receives the mouse events,
        // hence the mapping.
        QTest::mouseClick(area, Qt::LeftButton, mods, area->mapFrom(grid, QPoint(r.left() + 4, r.top() + 2)));
    }

    std::unique_ptr<QWidget> window;
    QVBoxLayout* layout = nullptr; // owned by window
    TDBGrid* grid = nullptr;       // owned by window
    // Members are destroyed in reverse order, which would end the dataset and source before the
    // window; the reset in TearDown makes the grid go first.
    db::MemDataset data;
    db::DataSource source;
    std::unique_ptr<TdxDBGridController> controller;
};

} // namespace zantoro::test
