#pragma once

#include "platform/db/DataSource.h"
#include "platform/db/Dataset.h"
#include "platform/db/MemDataset.h"

#include <QVariant>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zantoro::db {

class DbConnection;

// A dataset over the rows of one SQL select on a connection. Opening runs
// the query with its named parameters bound (each made for this one run) and
// holds all rows in memory; Refresh runs it again.
//
// Fields: without fields defined beforehand, each Open makes them from the
// result columns (FieldDefs) and Close drops them. CreateFields makes
// persistent fields from FieldDefs (which the caller may adjust first, e.g.
// turn a memo column into a string one); persistent fields and calculated
// fields stay across Close/Open and are matched to result columns by name.
//
// Column types (MapColumn), from the declared type of the result column,
// matched case-insensitively in this order:
//   contains "BIGINT" or "INT64"                 -> ftLargeint
//   contains "INT"                               -> ftInteger
//   contains "BOOL"                              -> ftBoolean
//   "CHAR(n)", "VARCHAR(n)", "NVARCHAR(n)", ...  -> ftString, size n
//   contains "CHAR", "CLOB" or "TEXT"            -> ftMemo
//   contains "REAL", "FLOA", "DOUB", "NUMERIC"
//     or "DEC"                                   -> ftFloat
//   contains "DATE" or "TIME"                    -> ftString, size 20 (stored
//                                                   as "YYYY-MM-DD HH:MM:SS")
//   contains "BLOB"                              -> ftBlob
//   no declared type (an expression): by the first row's value: integer ->
//   ftLargeint, float -> ftFloat, blob -> ftBlob, text or no rows -> ftMemo
//   any other declared type                      -> ftMemo
//
// Bookmarks are row ordinals of the result, so the n-th row of a re-run has
// the bookmark the n-th row had before.
//
// Master-detail: with a master data source, every parameter whose name is a
// field of the master dataset takes that field's value of the master's
// current row (null without one) before each run, and the query runs again
// whenever the master scrolls or its data changes.
class QueryDataset : public Dataset {
public:
    explicit QueryDataset(DbConnection& connection);
    ~QueryDataset() override;

    std::string ClassName() const override { return "TZQuery"; }

    DbConnection& Connection() const { return connection_; }

    // Changing the text closes the dataset.
    void SetSQL(std::string sql);
    const std::string& SQL() const { return sql_; }

    // Name with or without ':'. Integers bind as 64-bit integers, Booleans as
    // 0/1, floats as floats, null as NULL, anything else as text.
    void SetParam(const std::string& name, const QVariant& value);

    void SetMasterSource(DataSource* master);

    // "field Asc" / "field Desc", several separated by ',' or ';'; the
    // direction word is optional (ascending). Empty: the query's own order.
    const std::string& SortedFields() const { return sortedFields_; }
    void SetSortedFields(const std::string& spec);

    // Column definitions of the last run.
    std::vector<FieldDef>& FieldDefs() { return defs_; }
    // Persistent fields from FieldDefs. On an open query the fields are made
    // again in place over the rows already read, so the query need not run
    // again; FieldDefs must then still name the current fields in order and
    // may change a type only between text types (a memo column made a
    // string one), which store their values alike.
    void CreateFields();

    static FieldDef MapColumn(const std::string& name, const std::string& declType, int firstValueType);

protected:
    void DoOpen() override;
    void DoClose() override;
    void DoRefresh() override;

private:
    class MasterLink;
    void Fetch(bool defineFields);
    void FillParamsFromMaster(const std::vector<std::string>& names);
    void MasterChanged();

    DbConnection& connection_;
    std::string sql_;
    std::map<std::string, QVariant> params_;
    std::string sortedFields_;
    std::vector<FieldDef> defs_;
    bool persistentFields_ = false;
    std::vector<std::string> masterFilled_; // parameters the master filled last
    std::unique_ptr<MasterLink> masterLink_;
};

} // namespace zantoro::db
