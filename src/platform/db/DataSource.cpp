/*
 * Passes a dataset's events on to the links registered with a source, then to the source's own
 * handlers. Links, sources and datasets point at each other without ownership, so re-pointing or
 * destroying one must update the other side. Delivery walks a copy of the link list and skips a
 * link that has left it meanwhile, since a handler may link or unlink views.
 */
#include "platform/db/DataSource.h"

#include <algorithm>

namespace zantoro::db {

DataLink::~DataLink()
{
    SetDataSource(nullptr);
}

// Moves the registration from the old source's list to the new one's; the early return keeps a
// link registered once.
void DataLink::SetDataSource(DataSource* source)
{
    if (source == source_)
        return;
    if (source_) {
        auto& links = source_->links_;
        links.erase(std::remove(links.begin(), links.end(), this), links.end());
    }
    source_ = source;
    if (source_)
        source_->links_.push_back(this);
}

void DataLink::RowChanged(int)
{
    DataSetEvent(DataEvent::DataSetChange, nullptr);
}

Dataset* DataLink::DataSet() const
{
    return source_ ? source_->DataSet() : nullptr;
}

DataSource::DataSource(Dataset* dataset)
{
    SetDataSet(dataset);
}

DataSource::~DataSource()
{
    SetDataSet(nullptr);
    // All links are detached before the first is told, so a link that hears ActiveChange here
    // finds no source left.
    auto links = links_;
    for (DataLink* l : links)
        l->source_ = nullptr;
    links_.clear();
    for (DataLink* l : links)
        l->DataSetEvent(DataEvent::ActiveChange, nullptr);
}

void DataSource::SetDataSet(Dataset* dataset)
{
    if (dataset == dataset_)
        return;
    if (dataset_) {
        auto& s = dataset_->sources_;
        s.erase(std::remove(s.begin(), s.end(), this), s.end());
    }
    dataset_ = dataset;
    if (dataset_)
        dataset_->sources_.push_back(this);
    NotifyLinks(DataEvent::ActiveChange, nullptr);
    if (OnStateChange)
        OnStateChange(*this);
}

// The dying dataset runs this, so its list of sources is left alone, and the pointer is cleared
// before views can ask for it.
void DataSource::DatasetGone()
{
    dataset_ = nullptr;
    NotifyLinks(DataEvent::ActiveChange, nullptr);
    if (OnStateChange)
        OnStateChange(*this);
}

void DataSource::NotifyLinks(DataEvent event, Field* field)
{
    auto links = links_;
    for (DataLink* l : links) {
        if (std::find(links_.begin(), links_.end(), l) != links_.end())
            l->DataSetEvent(event, field);
    }
}

void DataSource::DeliverRowChange(int pos)
{
    auto links = links_;
    for (DataLink* l : links) {
        if (std::find(links_.begin(), links_.end(), l) != links_.end())
            l->RowChanged(pos);
    }
    if (OnDataChange) {
        auto h = OnDataChange;
        h(*this, nullptr);
    }
}

void DataSource::Deliver(DataEvent event, Field* field)
{
    NotifyLinks(event, field);
    switch (event) {
    case DataEvent::UpdateRecord:
        if (OnUpdateData) {
            auto h = OnUpdateData;
            h(*this);
        }
        break;
    case DataEvent::UpdateState:
    case DataEvent::ActiveChange:
        if (OnStateChange) {
            auto h = OnStateChange;
            h(*this);
        }
        if (OnDataChange) {
            auto h = OnDataChange;
            h(*this, nullptr);
        }
        break;
    // Only FieldChange names a field; a scroll or a data change passes null.
    default:
        if (OnDataChange) {
            auto h = OnDataChange;
            h(*this, event == DataEvent::FieldChange ? field : nullptr);
        }
        break;
    }
}

} // namespace zantoro::db
