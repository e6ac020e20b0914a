#pragma once

#include "store/SQLiteManager.h"

#include <string>
#include <vector>

namespace zantoro::test {

// The rows of a SELECT on GlobalDB, each column read as text.
inline std::vector<std::vector<std::string>> QueryRows(const std::string& sql)
{
    std::vector<std::vector<std::string>> rows;
    auto q = GetGlobalDB()->CreateQuery();
    q->SetSQL(sql);
    q->Open();
    while (!q->Eof()) {
        std::vector<std::string> row;
        for (int i = 0; i < q->FieldCount(); ++i)
            row.push_back(q->Field(i).AsString());
        rows.push_back(std::move(row));
        q->Next();
    }
    return rows;
}

} // namespace zantoro::test
