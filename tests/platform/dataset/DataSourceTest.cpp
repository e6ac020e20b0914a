/*
 * Checks how events of a dataset travel through a DataSource to its handlers and to the links
 * attached to it. Changes pass through at once unless controls are disabled; then they are held
 * and merged into one event at the last enable. Dataset, source and link may be destroyed in any
 * of the orders tried here, and the survivors drop their pointers to the one that went.
 */
#include "DatasetFixture.h"

#include "platform/db/DataSource.h"

#include <gtest/gtest.h>

namespace zantoro::db::test {
namespace {

// A link that keeps the kinds of event in the order they arrive and ignores the field.
struct Recorder : DataLink {
    std::vector<DataEvent> events;
    void DataSetEvent(DataEvent e, Field*) override { events.push_back(e); }
};

TEST(DataSource, NotifiesDataChangeWithTheChangedField)
{
    auto ds = MakeDataset({{1, "a"}, {2, "b"}});
    DataSource src(ds.get());
    std::vector<std::string> changes;
    // A null field means the change is not tied to one field; it is noted as "-".
    src.OnDataChange = [&](DataSource&, Field* f) { changes.push_back(f ? f->FieldName() : "-"); };
    int updates = 0;
    src.OnUpdateData = [&](DataSource&) { ++updates; };

    // The new dataset stands on its last row, so this First really moves and gives one change.
    ds->First();
    EXPECT_EQ(changes, (std::vector<std::string>{"-"}));
    ds->First(); // no move: no data change
    EXPECT_EQ(changes.size(), 1u);
    changes.clear();
    ds->Edit();
    ds->FieldByName("name").SetAsString("x");
    ds->Post();
    // The change of the single field lies between two changes of the whole record.
    EXPECT_EQ(changes, (std::vector<std::string>{"-", "name", "-"}));
    EXPECT_EQ(updates, 1);
}

TEST(DataSource, DisabledControlsHoldEventsUntilTheLastEnable)
{
    auto ds = MakeDataset({{1, "a"}, {2, "b"}});
    DataSource first(ds.get());
    DataSource second(ds.get()); // several sources on one dataset
    Recorder r1, r2;
    r1.SetDataSource(&first);
    r2.SetDataSource(&second);
    int scrolls = 0;
    ds->AfterScroll = [&](Dataset&) { ++scrolls; };

    // The calls are counted: after two of them, one EnableControls still leaves the controls
    // disabled.
    ds->DisableControls();
    ds->DisableControls();
    ds->First();
    ds->SetIndexFieldNames("name");
    ds->Append();
    ds->FieldByName("id").SetAsInteger(3);
    ds->Post();
    ds->EnableControls();
    EXPECT_TRUE(r1.events.empty());
    EXPECT_TRUE(ds->ControlsDisabled());
    ds->EnableControls();
    EXPECT_FALSE(ds->ControlsDisabled());
    // The move, the sort and the added row reach a link as a single DataSetChange.
    EXPECT_EQ(r1.events, (std::vector<DataEvent>{DataEvent::DataSetChange}));
    EXPECT_EQ(r2.events, r1.events);
    EXPECT_EQ(scrolls, 2); // scroll handlers ran while disabled
    ds->EnableControls();  // unbalanced: ignored
    EXPECT_EQ(r1.events.size(), 1u);
}

TEST(DataSource, LinksAndSourcesOutliveEachOtherSafely)
{
    Recorder link;
    {
        auto ds = MakeDataset({{1, "a"}});
        DataSource src(ds.get());
        link.SetDataSource(&src);
        EXPECT_EQ(link.DataSet(), ds.get());
        // Destroys the dataset while source and link live on: the source's pointer becomes null,
        // its state Inactive, and the link is told by an ActiveChange.
        ds.reset();
        EXPECT_EQ(src.DataSet(), nullptr);
        EXPECT_EQ(link.events.back(), DataEvent::ActiveChange);
        EXPECT_EQ(src.State(), DatasetState::Inactive);
    }
    // The source has left its scope and cleared the link's pointer to it.
    EXPECT_EQ(link.GetDataSource(), nullptr);

    auto ds = MakeDataset({{1, "a"}});
    {
        DataSource src(ds.get());
        Recorder inner;
        inner.SetDataSource(&src);
    } // link, then source, go away before the dataset
    // This move would notify destroyed objects if inner and src had not detached themselves.
    ds->First();
    EXPECT_EQ(ds->RecordCount(), 1);
}

TEST(DataSource, CloseAndOpenReachTheViews)
{
    auto ds = MakeDataset({{1, "a"}});
    DataSource src(ds.get());
    Recorder link;
    // Attaching to an open dataset adds no event, so the list below holds just those of Close and
    // Open.
    link.SetDataSource(&src);
    int states = 0;
    src.OnStateChange = [&](DataSource&) { ++states; };
    ds->Close();
    ds->Open();
    EXPECT_EQ(link.events, (std::vector<DataEvent>{DataEvent::ActiveChange, DataEvent::ActiveChange}));
    EXPECT_EQ(states, 2);
}

} // namespace
} // namespace zantoro::db::test
