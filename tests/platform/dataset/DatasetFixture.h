#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/MemDataset.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace zantoro::db::test {

// A document-like in-memory dataset: id (integer), name (string), flag
// (Boolean), opened, with the given rows appended in order. A null id is
// given as INT64_MIN.
struct Rec {
    long long id;
    std::string name;
};

inline constexpr long long kNull = INT64_MIN;

inline std::unique_ptr<MemDataset> MakeDataset(const std::vector<Rec>& rows)
{
    auto ds = std::make_unique<MemDataset>();
    ds->AddFieldDef("id", ftInteger);
    ds->AddFieldDef("name", ftString, 100);
    ds->AddFieldDef("flag", ftBoolean);
    ds->CreateDataset();
    ds->Open();
    for (const Rec& r : rows) {
        ds->Append();
        if (r.id != kNull)
            ds->FieldByName("id").SetAsLargeInt(r.id);
        ds->FieldByName("name").SetAsString(r.name);
        ds->Post();
    }
    return ds;
}

// The names of the visible rows in view order, walking the cursor.
inline std::vector<std::string> Names(Dataset& ds)
{
    std::vector<std::string> out;
    for (ds.First(); !ds.Eof(); ds.Next())
        out.push_back(ds.FieldByName("name").AsString());
    return out;
}

// What the views heard: whole-dataset events and in-place row changes.
struct ViewRecorder : DataLink {
    std::vector<DataEvent> events;
    std::vector<int> rows;
    void DataSetEvent(DataEvent e, Field*) override { events.push_back(e); }
    void RowChanged(int pos) override { rows.push_back(pos); }
};

// A case's test name: its `what` with the spaces as underscores.
template <class Case> std::string CaseName(const ::testing::TestParamInfo<Case>& p)
{
    std::string n = p.param.what;
    for (char& ch : n)
        if (ch == ' ')
            ch = '_';
    return n;
}

} // namespace zantoro::db::test
