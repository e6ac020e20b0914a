/*
 * Builds the chain the grid tests run on: dataset, then data source, then grid, connected in SetUp
 * so that each test starts with an open, empty dataset. Tests change the dataset through Add or
 * directly and read the result back through the grid's model.
 */
#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/MemDataset.h"
#include "platform/widgets/DBGrid.h"
#include "platform/widgets/DatasetModel.h"

#include <QApplication>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zantoro::widgets::test {

// A grid over an in-memory dataset (id integer, name string, done Boolean),
// shown offscreen.
class GridTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        data.AddFieldDef("id", db::ftInteger);
        data.AddFieldDef("name", db::ftString, 50);
        data.AddFieldDef("done", db::ftBoolean);
        data.CreateDataset();
        data.Open();
        source.SetDataSet(&data);
        grid = std::make_unique<DBGrid>();
        grid->resize(500, 300);
        grid->SetDataSource(&source);
    }

    void Add(int id, const std::string& name, bool done = false)
    {
        // Append starts a new record, the setters fill it and Post stores it.
        data.Append();
        data.FieldByName("id").SetAsInteger(id);
        data.FieldByName("name").SetAsString(name);
        data.FieldByName("done").SetAsBoolean(done);
        data.Post();
    }

    // Texts of one model column, top to bottom.
    std::vector<std::string> Column(int col) const
    {
        std::vector<std::string> out;
        auto& m = grid->Model();
        for (int r = 0; r < m.rowCount(); ++r)
            out.push_back(m.data(m.index(r, col), Qt::DisplayRole).toString().toStdString());
        return out;
    }

    void ShowGrid()
    {
        grid->show();
        // Handles the pending show and layout events before a test asks for cell positions.
        QApplication::processEvents();
    }

    // Declaration order matters: members are destroyed in reverse, so the grid goes before the
    // source and the dataset it uses.
    db::MemDataset data;
    db::DataSource source;
    std::unique_ptr<DBGrid> grid;
};

} // namespace zantoro::widgets::test
