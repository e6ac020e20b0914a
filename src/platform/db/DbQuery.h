#pragma once

#include "platform/db/DbValue.h"

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace zantoro::db {

class DbConnection;

// One SQL statement on a connection, with named parameters (":name"), made
// for a single operation. Parameters keep their values until rebound, so one
// query can run the same statement several times with new values.
// Parameters that the SQL names but nobody bound are NULL.
class DbQuery {
public:
    explicit DbQuery(DbConnection& connection);
    ~DbQuery();
    DbQuery(const DbQuery&) = delete;
    DbQuery& operator=(const DbQuery&) = delete;

    // Setting new SQL closes the query and forgets the bound values.
    void SetSQL(std::string sql);
    const std::string& SQL() const { return sql_; }
    DbConnection& Connection() const { return connection_; }

    // name with or without the leading ':'. Text is bound as text, also
    // when empty (never NULL).
    void BindText(std::string_view name, std::string value);
    void BindInt32(std::string_view name, std::int32_t value);
    void BindInt64(std::string_view name, std::int64_t value);
    void BindDouble(std::string_view name, double value);
    void BindNull(std::string_view name);
    // Parameter names of the SQL (without ':'), in order of appearance.
    std::vector<std::string> ParamNames();

    // Runs the statement(s) to completion; rows are discarded. Throws DbError.
    void ExecSQL();
    // Rows changed by the last ExecSQL.
    int RowsAffected() const { return rowsAffected_; }

    // Runs a statement that returns rows and stands on the first one (Eof
    // when there is none). Throws DbError.
    void Open();
    void Close() noexcept;
    bool Active() const { return active_; }
    bool Eof() const { return eof_; }
    void Next();

    int FieldCount() const;
    std::string FieldName(int index) const;
    // Index of the column with that name (ASCII case-insensitive), or -1.
    int FieldIndex(std::string_view name) const;
    // The declared SQLite type of a result column ("INTEGER", "TEXT", ...,
    // empty for expressions).
    std::string FieldDeclType(int index) const;
    // Cells of the current row; throw DbError outside a row or for an unknown
    // column.
    DbValue Field(int index) const;
    DbValue FieldByName(std::string_view name) const;

private:
    void Prepare(std::string_view sql, const char** tail);
    void BindAll();
    void Step();
    // Gives the statement back to the connection, or finalizes it when it
    // cannot be reused.
    void Finalize() noexcept;
    void Set(std::string_view name, DbValue value);

    DbConnection& connection_;
    std::string sql_;
    std::map<std::string, DbValue, std::less<>> params_;
    std::weak_ptr<const void> connectionAlive_;
    sqlite3_stmt* stmt_ = nullptr;
    // stmt_ was compiled from the whole SQL alone, so the connection may keep
    // it for the next query of the same text.
    bool single_ = false;
    bool active_ = false;
    bool eof_ = true;
    int rowsAffected_ = 0;
};

} // namespace zantoro::db
