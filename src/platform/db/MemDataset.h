#pragma once

#include "platform/db/Dataset.h"

#include <string>
#include <vector>

namespace zantoro::db {

struct FieldDef {
    std::string name;
    FieldType type = ftString;
    int size = 0;
};

// An in-memory dataset. Its fields come from field definitions
// (CreateDataset); its rows live only while it is open: Close empties it.
class MemDataset : public Dataset {
public:
    std::string ClassName() const override { return "TMemDataset"; }

    // Field definitions, used by CreateDataset. Only while closed.
    void AddFieldDef(const std::string& name, FieldType type, int size = 0);
    const std::vector<FieldDef>& FieldDefs() const { return defs_; }
    // Creates the fields from the definitions (once; calculated fields added
    // afterwards stay).
    void CreateDataset();

    // Sort order: field names separated by ';', ascending, stable, null
    // first; empty for insertion order. Throws DatasetError for an unknown
    // field while open.
    const std::string& IndexFieldNames() const { return indexFieldNames_; }
    void SetIndexFieldNames(const std::string& names);

protected:
    void DoOpen() override;

private:
    std::vector<FieldDef> defs_;
    std::string indexFieldNames_;
};

} // namespace zantoro::db
