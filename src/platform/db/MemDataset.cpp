/*
 * Collects field definitions and turns them into dataset fields, through CreateDataset or at the
 * first open. Once fields exist, creation does nothing, so definitions added later do not reach
 * them.
 */
#include "platform/db/MemDataset.h"

namespace zantoro::db {

void MemDataset::AddFieldDef(const std::string& name, FieldType type, int size)
{
    if (Active())
        throw DatasetError("数据集已打开，不能添加字段定义“" + name + "”");
    defs_.push_back(FieldDef{name, type, size});
}

void MemDataset::CreateDataset()
{
    if (Active())
        throw DatasetError("数据集已打开，不能重新创建");
    if (HasFields())
        return;
    if (defs_.empty())
        throw DatasetError("没有字段定义，不能创建数据集");
    for (const FieldDef& d : defs_)
        AddField(d.name, d.type, d.size);
}

void MemDataset::SetIndexFieldNames(const std::string& names)
{
    std::vector<SortKey> keys;
    const std::string& rest = names;
    size_t start = 0;
    while (start <= rest.size()) {
        size_t p = rest.find(';', start);
        std::string part = rest.substr(start, p == std::string::npos ? std::string::npos : p - start);
        size_t b = part.find_first_not_of(" \t");
        size_t e = part.find_last_not_of(" \t");
        // Blank parts are skipped and outer spaces cut: " A;; B " gives the keys A and B.
        if (b != std::string::npos)
            keys.push_back(SortKey{part.substr(b, e - b + 1), false});
        if (p == std::string::npos)
            break;
        start = p + 1;
    }
    // The text is stored only after SetSortKeys returns, so if that throws, indexFieldNames_ keeps
    // its old value.
    SetSortKeys(std::move(keys));
    indexFieldNames_ = names;
}

void MemDataset::DoOpen()
{
    if (!HasFields() && !defs_.empty())
        CreateDataset();
}

} // namespace zantoro::db
