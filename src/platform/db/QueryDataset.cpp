/*
 * Runs one SQL select and copies its whole result into the dataset's in-memory rows. Both opening
 * and refreshing go through Fetch, which fills master parameters, binds, steps the query, works
 * out column definitions and appends converted rows. Opening may also create the fields from those
 * definitions, while a refresh relies on the fields already there. A link object listens to the
 * master data source and reopens the detail when the master moves, so the parameter map is shared
 * between the caller's values and the master's. Sort specifications and declared column types are
 * parsed by hand on the way.
 */
#include "platform/db/QueryDataset.h"

#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbValue.h"

#include <QByteArray>
#include <QString>

#include <algorithm>
#include <cctype>

namespace zantoro::db {

namespace {

std::string Upper(std::string s)
{
    // std::toupper is undefined for negative values, so each char goes through unsigned char
    // first; bytes of UTF-8 text may be negative as plain char.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string StripColon(const std::string& name)
{
    // DbQuery::ParamNames gives names without the colon, so the parameter map is keyed the same
    // way: ":id" and "id" both reach the entry "id".
    return !name.empty() && name[0] == ':' ? name.substr(1) : name;
}

std::string Trimmed(const std::string& s)
{
    size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos)
        return {};
    size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
}

QVariant ToVariant(const DbValue& v)
{
    switch (v.GetType()) {
    case DbValue::Type::Integer:
        return QVariant(static_cast<qlonglong>(v.AsInt64()));
    case DbValue::Type::Float:
        return QVariant(v.AsFloat());
    case DbValue::Type::Text:
        return QVariant(QString::fromStdString(v.AsString()));
    case DbValue::Type::Blob:
        return QVariant(QByteArray::fromStdString(v.AsString()));
    case DbValue::Type::Null:
        break;
    }
    // NULL becomes an invalid QVariant, which also reports isNull().
    return QVariant();
}

// Brings a fetched value to the field's representation; SQLite may store a
// value of another kind in any column, which is then kept as it came.
QVariant ForField(const Field& field, QVariant value)
{
    // A null cell skips conversion and stays null whatever the field's type.
    if (value.isNull())
        return value;
    const int t = value.typeId();
    if (IsTextType(field.DataType()) && t == QMetaType::QString)
        return value;
    if (IsIntegerType(field.DataType()) && t == QMetaType::LongLong)
        return value;
    // A value that will not convert must not abort the whole fetch, so the DatasetError ends here
    // and the cell keeps its fetched form.
    try {
        return field.Coerce(value);
    } catch (const DatasetError&) {
        return value;
    }
}

} // namespace

// Forwards the master's scroll, data and active-state events to its owner and ignores the others.
// The owner holds it through a unique_ptr, so the plain reference back stays valid for the link's
// life.
class QueryDataset::MasterLink : public DataLink {
public:
    explicit MasterLink(QueryDataset& owner) : owner_(owner) {}
    void DataSetEvent(DataEvent event, Field*) override
    {
        if (event == DataEvent::DataSetScroll || event == DataEvent::DataSetChange || event == DataEvent::ActiveChange)
            owner_.MasterChanged();
    }

private:
    QueryDataset& owner_;
};

QueryDataset::QueryDataset(DbConnection& connection)
    : connection_(connection), masterLink_(std::make_unique<MasterLink>(*this))
{
}

// Defaulted here rather than in the header because destroying the unique_ptr needs the complete
// MasterLink type.
QueryDataset::~QueryDataset() = default;

void QueryDataset::SetSQL(std::string sql)
{
    Close();
    sql_ = std::move(sql);
}

void QueryDataset::SetParam(const std::string& name, const QVariant& value)
{
    params_[StripColon(name)] = value;
}

void QueryDataset::SetMasterSource(DataSource* master)
{
    // Its own events would otherwise lead to MasterChanged closing and reopening the very dataset
    // that raised them. A null master skips this check and is handed to the link.
    if (master && master->DataSet() == this)
        throw DatasetError("查询不能以自身为主数据源");
    masterLink_->SetDataSource(master);
}

void QueryDataset::SetSortedFields(const std::string& spec)
{
    std::vector<SortKey> keys;
    std::string item;
    // Turns the collected text into one sort key and empties the buffer. Blank items are dropped,
    // so "a,,b;" gives two keys.
    auto flush = [&]() {
        std::string s = Trimmed(item);
        item.clear();
        if (s.empty())
            return;
        SortKey key;
        // Splits at the last blank: for "Name Desc" sp is 4, last is "DESC" and the field is
        // "Name". A single word has no blank and is taken as a field name, even if it reads "Asc".
        size_t sp = s.find_last_of(" \t");
        std::string last = sp == std::string::npos ? std::string() : Upper(s.substr(sp + 1));
        if (last == "ASC" || last == "DESC") {
            key.descending = last == "DESC";
            key.field = Trimmed(s.substr(0, sp));
        } else if (sp != std::string::npos) {
            throw DatasetError("排序方向“" + s.substr(sp + 1) + "”无效：只能是 Asc 或 Desc");
        } else {
            key.field = s;
        }
        keys.push_back(std::move(key));
    };
    for (char c : spec) {
        if (c == ',' || c == ';')
            flush();
        else
            item += c;
    }
    flush();
    // Reached after every item has parsed, so an invalid direction word leaves the previous order
    // and its text in place.
    SetSortKeys(std::move(keys));
    sortedFields_ = spec;
}

// The tests run from specific to general, and the first match wins: "BIGINT" also contains "INT",
// so it has to be tested earlier. firstValueType is a DbValue::Type passed as int and matters only
// when declType is empty.
FieldDef QueryDataset::MapColumn(const std::string& name, const std::string& declType, int firstValueType)
{
    const std::string t = Upper(declType);
    auto has = [&](const char* s) { return t.find(s) != std::string::npos; };
    FieldDef d{name, ftMemo, 0};
    if (t.empty()) {
        switch (static_cast<DbValue::Type>(firstValueType)) {
        case DbValue::Type::Integer:
            d.type = ftLargeint;
            break;
        case DbValue::Type::Float:
            d.type = ftFloat;
            break;
        case DbValue::Type::Blob:
            d.type = ftBlob;
            break;
        default:
            d.type = ftMemo;
            break;
        }
        return d;
    }
    if (has("BIGINT") || has("INT64")) {
        d.type = ftLargeint;
    } else if (has("INT")) {
        d.type = ftInteger;
    } else if (has("BOOL")) {
        d.type = ftBoolean;
    } else if (has("CHAR") && t.find('(') != std::string::npos) {
        size_t open = t.find('(');
        // atoi reads the digits after the parenthesis and stops at the first other character:
        // "VARCHAR(40)" gives size 40. Without a positive number, as in "VARCHAR(MAX)", the column
        // stays a memo.
        int n = std::atoi(t.c_str() + open + 1);
        if (n > 0) {
            d.type = ftString;
            d.size = n;
        }
    } else if (has("CHAR") || has("CLOB") || has("TEXT")) {
        d.type = ftMemo;
    } else if (has("REAL") || has("FLOA") || has("DOUB") || has("NUMERIC") || has("DEC")) {
        d.type = ftFloat;
    } else if (has("DATE") || has("TIME")) {
        d.type = ftString;
        d.size = 20;
    } else if (has("BLOB")) {
        d.type = ftBlob;
    }
    return d;
}

void QueryDataset::CreateFields()
{
    if (defs_.empty())
        throw DatasetError("没有列定义，不能创建字段：请先打开一次查询");
    // The rows already read are laid out by field position, so the new fields must match the
    // current ones in count, order and name. All checks come before ClearFields, so a refusal
    // leaves the fields untouched.
    if (Active()) {
        if (State() != DatasetState::Browse || FieldCount() != static_cast<int>(defs_.size()))
            throw DatasetError("查询已打开，字段与列定义不一致，不能创建字段");
        for (size_t i = 0; i < defs_.size(); ++i) {
            const Field& f = Fields(static_cast<int>(i));
            const FieldDef& d = defs_[i];
            const bool sameKind = f.DataType() == d.type || (IsTextType(f.DataType()) && IsTextType(d.type));
            if (f.Calculated() || f.FieldName() != d.name || !sameKind)
                throw DatasetError("查询已打开，字段“" + f.FieldName() + "”与列定义不一致，不能创建字段");
        }
    }
    ClearFields();
    for (const FieldDef& d : defs_)
        AddField(d.name, d.type, d.size);
    // From now on DoClose keeps the fields, and the next open matches columns to them instead of
    // defining new ones.
    persistentFields_ = true;
    if (Active())
        NotifyDataEvent(DataEvent::DataSetChange);
}

void QueryDataset::FillParamsFromMaster(const std::vector<std::string>& names)
{
    Dataset* master = masterLink_->DataSet();
    if (!master)
        return;
    const bool hasRow = master->Active() && !master->IsEmpty();
    std::vector<std::string> filled;
    for (const std::string& name : names) {
        Field* f = master->FindField(name);
        // Remembers whether the previous run took this parameter from the master. If the master
        // has since lost the field, the parameter is set to null instead of keeping the old row's
        // value; one the master never filled keeps what SetParam gave it.
        const bool before = std::find(masterFilled_.begin(), masterFilled_.end(), name) != masterFilled_.end();
        if (f && hasRow) {
            params_[name] = f->Value();
            filled.push_back(name);
        } else if (f || before) {
            // The master has no current row (or lost its fields when it
            // closed): the detail shows nothing rather than stale rows.
            params_[name] = QVariant();
            filled.push_back(name);
        }
    }
    masterFilled_ = std::move(filled);
}

void QueryDataset::MasterChanged()
{
    if (!Active())
        return;
    // Reopening rather than refreshing sends the new master values through the parameter filling
    // in Fetch.
    Close();
    Open();
}

void QueryDataset::Fetch(bool defineFields)
{
    if (Trimmed(sql_).empty())
        throw DatasetError("查询没有 SQL 语句");
    // The query lives only for this call; the rows are copied out before it is destroyed.
    DbQuery q(connection_);
    q.SetSQL(sql_);
    const std::vector<std::string> names = q.ParamNames();
    FillParamsFromMaster(names);
    for (const std::string& name : names) {
        auto it = params_.find(name);
        // A parameter nobody has set is bound as NULL, like one set to null.
        const QVariant v = it == params_.end() ? QVariant() : it->second;
        if (v.isNull() || !v.isValid()) {
            q.BindNull(name);
            continue;
        }
        switch (v.typeId()) {
        case QMetaType::Int:
        case QMetaType::LongLong:
        case QMetaType::UInt:
        case QMetaType::ULongLong:
            q.BindInt64(name, v.toLongLong());
            break;
        case QMetaType::Bool:
            q.BindInt32(name, v.toBool() ? 1 : 0);
            break;
        case QMetaType::Double:
            q.BindDouble(name, v.toDouble());
            break;
        default:
            q.BindText(name, v.toString().toStdString());
            break;
        }
    }
    q.Open();

    const int columns = q.FieldCount();
    std::vector<FieldDef> defs;
    for (int c = 0; c < columns; ++c) {
        // Must be read before the first Next, while the query stands on the first row. With no
        // rows the type counts as Null, which maps an undeclared column to a memo.
        const int firstType = q.Eof() ? static_cast<int>(DbValue::Type::Null) : static_cast<int>(q.Field(c).GetType());
        defs.push_back(MapColumn(q.FieldName(c), q.FieldDeclType(c), firstType));
    }
    defs_ = defs;
    if (defineFields) {
        for (const FieldDef& d : defs)
            AddField(d.name, d.type, d.size);
    }

    // Where each column goes: the field of that name, or nowhere.
    std::vector<int> target(static_cast<size_t>(columns), -1);
    for (int c = 0; c < columns; ++c) {
        // A column that shares its name with a calculated field is discarded, since that field's
        // cell does not come from the query.
        if (Field* f = FindField(defs[static_cast<size_t>(c)].name); f && !f->Calculated())
            target[static_cast<size_t>(c)] = f->Index();
    }
    // Every data field needs a source column. This is checked before any row is appended, so a
    // changed select fails here instead of leaving a field silently empty.
    for (int i = 0; i < FieldCount(); ++i) {
        const Field& f = Fields(i);
        if (!f.Calculated() && std::find(target.begin(), target.end(), i) == target.end())
            throw DatasetError("查询结果中没有字段“" + f.FieldName() + "”");
    }

    while (!q.Eof()) {
        // Cells start as null and are indexed by field, not by column; those of calculated fields
        // stay null here.
        std::vector<QVariant> cells(static_cast<size_t>(FieldCount()));
        for (int c = 0; c < columns; ++c) {
            const int t = target[static_cast<size_t>(c)];
            if (t >= 0)
                cells[static_cast<size_t>(t)] = ForField(Fields(t), ToVariant(q.Field(c)));
        }
        AppendStoredRow(std::move(cells));
        q.Next();
    }
}

void QueryDataset::DoOpen()
{
    const bool define = !HasFields();
    try {
        Fetch(define);
    } catch (...) {
        // Fields made by a failed open are removed, or the next open would take them for
        // predefined ones.
        if (define)
            ClearFields();
        throw;
    }
}

void QueryDataset::DoClose()
{
    // With the fields gone, the next open defines them afresh from its own result columns.
    if (!persistentFields_) {
        // Calculated fields added to dynamic ones go with them.
        ClearFields();
    }
}

void QueryDataset::DoRefresh()
{
    // Fetch appends, so the old rows have to go first or they would appear twice.
    ClearRows();
    Fetch(false);
}

} // namespace zantoro::db
