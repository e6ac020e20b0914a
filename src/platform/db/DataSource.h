#pragma once

#include "platform/db/Dataset.h"

#include <functional>
#include <vector>

namespace zantoro::db {

class DataSource;

// A view's connection to a data source (a grid's model, a navigator, a
// detail query's master link). Registration ends with the link or the
// source, whichever goes first.
class DataLink {
public:
    DataLink() = default;
    virtual ~DataLink();
    DataLink(const DataLink&) = delete;
    DataLink& operator=(const DataLink&) = delete;

    void SetDataSource(DataSource* source);
    DataSource* GetDataSource() const { return source_; }
    // The linked dataset, or null.
    Dataset* DataSet() const;

    // Events of the linked dataset. ActiveChange also arrives when the source
    // is given another dataset or goes away.
    virtual void DataSetEvent(DataEvent event, Field* field) = 0;
    // The record at view position pos changed in place (pos is -1 when the
    // record is not visible); the order and the current record are as they
    // were. A link that cannot redraw one row takes it as DataSetChange.
    virtual void RowChanged(int pos);

private:
    friend class DataSource;
    DataSource* source_ = nullptr;
};

// Links one dataset to its views; several data sources may sit on one
// dataset. Neither owns the other: a dataset that goes away leaves its data
// sources empty, a data source that goes away leaves its views unlinked.
class DataSource {
public:
    explicit DataSource(Dataset* dataset = nullptr);
    ~DataSource();
    DataSource(const DataSource&) = delete;
    DataSource& operator=(const DataSource&) = delete;

    Dataset* DataSet() const { return dataset_; }
    void SetDataSet(Dataset* dataset);
    DatasetState State() const { return dataset_ ? dataset_->State() : DatasetState::Inactive; }

    // Runs after the views heard of a change of the current record or the
    // data (field is null unless one field changed).
    std::function<void(DataSource&, Field*)> OnDataChange;
    // Runs before a record is posted.
    std::function<void(DataSource&)> OnUpdateData;
    // Runs when the dataset's state or activity changed.
    std::function<void(DataSource&)> OnStateChange;

private:
    friend class DataLink;
    friend class Dataset;
    void Deliver(DataEvent event, Field* field);
    void DeliverRowChange(int pos);
    void DatasetGone();
    void NotifyLinks(DataEvent event, Field* field);

    Dataset* dataset_ = nullptr;
    std::vector<DataLink*> links_;
};

} // namespace zantoro::db
