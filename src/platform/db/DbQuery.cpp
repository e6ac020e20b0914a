/*
 * Runs SQL text with named parameters on a DbConnection and reads result rows one at a time.
 * Values wait by name until Open or ExecSQL has Prepare compile the text and BindAll copies them
 * into the statement. Open stops on the first row and Next moves on, while ExecSQL runs each
 * statement in the text to its end. Finalize ends each use, handing a reusable statement back to
 * the connection. A new text discards the values; running the same text again keeps them.
 */
#include "platform/db/DbQuery.h"

#include "platform/db/DbConnection.h"
#include "platform/db/DbError.h"
#include "platform/db/SqlText.h"

#include <sqlite3.h>

#include <cctype>

namespace zantoro::db {

namespace {

// Drops one leading marker, so ":id", "@id", "$id" and "id" share one key. A numbered "?1" keeps
// its question mark.
std::string_view StripColon(std::string_view name)
{
    if (!name.empty() && (name.front() == ':' || name.front() == '@' || name.front() == '$'))
        name.remove_prefix(1);
    return name;
}

bool EqualsAsciiNoCase(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        // The casts matter for UTF-8 names: tolower is undefined for a negative char.
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    }
    return true;
}

} // namespace

DbQuery::DbQuery(DbConnection& connection) : connection_(connection), connectionAlive_(connection.Lifetime()) {}

DbQuery::~DbQuery()
{
    Finalize();
}

void DbQuery::SetSQL(std::string sql)
{
    // Must come before sql_ changes: Finalize keeps the statement under the text in sql_, so the
    // old statement would otherwise be filed under the new text.
    Close();
    sql_ = std::move(sql);
    params_.clear();
}

// Stores the value only; rows already open are not affected until the next Open or ExecSQL binds
// it.
void DbQuery::Set(std::string_view name, DbValue value)
{
    const std::string_view key = StripColon(name);
    auto it = params_.find(key);
    if (it == params_.end())
        params_.emplace(std::string(key), std::move(value));
    else
        it->second = std::move(value);
}

void DbQuery::BindText(std::string_view name, std::string value)
{
    Set(name, DbValue::Text(std::move(value)));
}

void DbQuery::BindInt32(std::string_view name, std::int32_t value)
{
    Set(name, DbValue::Integer(value));
}

void DbQuery::BindInt64(std::string_view name, std::int64_t value)
{
    Set(name, DbValue::Integer(value));
}

void DbQuery::BindDouble(std::string_view name, double value)
{
    Set(name, DbValue::Float(value));
}

void DbQuery::BindNull(std::string_view name)
{
    // Also replaces a value set earlier, which would otherwise be bound again on the next run.
    Set(name, DbValue());
}

void DbQuery::Prepare(std::string_view sql, const char** tail)
{
    Finalize();
    if (!connection_.Connected())
        throw DbError("database is not connected");
    // Compares the position in memory, not the text: only a call that passes all of sql_ may take
    // or keep a statement. For "UPDATE ...; DELETE ..." the first pass is whole but leaves a tail,
    // and the second starts further on, so neither is kept.
    const bool whole = sql.data() == sql_.data() && sql.size() == sql_.size();
    if (whole) {
        stmt_ = connection_.TakeStatement(sql_);
        if (stmt_) {
            single_ = true;
            // A kept statement was the entire text, so a null tail tells the calling loops to
            // stop.
            if (tail)
                *tail = nullptr;
            return;
        }
    }
    const char* rest = nullptr;
    const int rc = sqlite3_prepare_v2(connection_.Handle(), sql.data(), static_cast<int>(sql.size()), &stmt_, &rest);
    if (rc != SQLITE_OK) {
        Finalize();
        ThrowIfError(connection_.Handle(), rc);
    }
    single_ =
        whole && rest && OnlyBlanks(std::string_view(rest, static_cast<std::size_t>(sql.data() + sql.size() - rest)));
    if (tail)
        *tail = rest;
}

void DbQuery::BindAll()
{
    const int count = sqlite3_bind_parameter_count(stmt_);
    for (int i = 1; i <= count; ++i) {
        const char* raw = sqlite3_bind_parameter_name(stmt_, i);
        // A plain "?" has no name, nor does a number skipped before "?3"; these stay NULL.
        if (!raw)
            continue;
        auto it = params_.find(StripColon(raw));
        if (it == params_.end())
            continue; // unbound parameters are NULL
        const DbValue& v = it->second;
        int rc = SQLITE_OK;
        switch (v.GetType()) {
        case DbValue::Type::Null:
            rc = sqlite3_bind_null(stmt_, i);
            break;
        case DbValue::Type::Integer:
            rc = sqlite3_bind_int64(stmt_, i, v.AsInt64());
            break;
        case DbValue::Type::Float:
            rc = sqlite3_bind_double(stmt_, i, v.AsFloat());
            break;
        case DbValue::Type::Text: {
            const std::string s = v.AsString();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since s is gone before the statement
            // is stepped.
            rc = sqlite3_bind_text64(stmt_, i, s.data(), s.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        }
        case DbValue::Type::Blob: {
            const std::string s = v.AsString();
            rc = sqlite3_bind_blob64(stmt_, i, s.data(), s.size(), SQLITE_TRANSIENT);
            break;
        }
        }
        ThrowIfError(connection_.Handle(), rc);
    }
}

std::vector<std::string> DbQuery::ParamNames()
{
    std::vector<std::string> names;
    const char* tail = nullptr;
    std::string_view rest = sql_;
    while (!rest.empty()) {
        Prepare(rest, &tail);
        if (stmt_) {
            const int count = sqlite3_bind_parameter_count(stmt_);
            for (int i = 1; i <= count; ++i) {
                if (const char* raw = sqlite3_bind_parameter_name(stmt_, i)) {
                    // Copied, because raw belongs to the statement finalized below.
                    std::string n(StripColon(raw));
                    bool seen = false;
                    for (const auto& m : names)
                        seen = seen || m == n;
                    if (!seen)
                        names.push_back(std::move(n));
                }
            }
        }
        Finalize();
        if (!tail)
            break;
        rest = rest.substr(static_cast<std::size_t>(tail - rest.data()));
    }
    return names;
}

void DbQuery::ExecSQL()
{
    Close();
    rowsAffected_ = 0;
    const char* tail = nullptr;
    std::string_view rest = sql_;
    while (!rest.empty() && !OnlyBlanks(rest)) {
        // Each statement is compiled after the one before has run, so it may use a table that one
        // created. If it fails, the loop does not undo the earlier ones.
        Prepare(rest, &tail);
        if (stmt_) {
            BindAll();
            int rc;
            do {
                rc = sqlite3_step(stmt_);
            } while (rc == SQLITE_ROW);
            if (rc != SQLITE_DONE) {
                // Built before Finalize, which may change the error the connection reports.
                DbError error = DbError::FromSqlite(connection_.Handle(), rc, connection_.Path());
                Finalize();
                throw error;
            }
            rowsAffected_ += sqlite3_changes(connection_.Handle());
            Finalize();
        }
        if (!tail)
            break;
        rest = rest.substr(static_cast<std::size_t>(tail - rest.data()));
    }
}

void DbQuery::Open()
{
    Close();
    // Only the first statement runs; text after it is ignored. Empty text or a lone comment
    // compiles to no statement.
    Prepare(sql_, nullptr);
    if (!stmt_)
        throw DbError("query has no statement");
    BindAll();
    active_ = true;
    // Cleared before the first step, because Step only ever sets it.
    eof_ = false;
    try {
        Step();
    } catch (...) {
        Close();
        throw;
    }
}

void DbQuery::Step()
{
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW)
        return;
    // Set before the throw too, so after a failed step Next does nothing and Field refuses to
    // read.
    eof_ = true;
    if (rc != SQLITE_DONE) {
        throw DbError::FromSqlite(connection_.Handle(), rc, connection_.Path());
    }
}

void DbQuery::Next()
{
    if (!active_ || eof_)
        return;
    Step();
}

void DbQuery::Close() noexcept
{
    Finalize();
    active_ = false;
    eof_ = true;
}

void DbQuery::Finalize() noexcept
{
    if (!stmt_)
        return;
    // connection_ may refer to a destroyed object, so the lifetime token is tested before it is
    // used. sqlite3_finalize needs only the statement.
    if (single_ && !connectionAlive_.expired())
        connection_.KeepStatement(sql_, stmt_);
    else
        sqlite3_finalize(stmt_);
    stmt_ = nullptr;
    single_ = false;
}

int DbQuery::FieldCount() const
{
    // An open query without rows still reports its columns, although Field throws there.
    return active_ && stmt_ ? sqlite3_column_count(stmt_) : 0;
}

std::string DbQuery::FieldName(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw DbError("field index " + std::to_string(index) + " out of range");
    const char* name = sqlite3_column_name(stmt_, index);
    return name ? name : "";
}

int DbQuery::FieldIndex(std::string_view name) const
{
    const int count = FieldCount();
    for (int i = 0; i < count; ++i) {
        const char* n = sqlite3_column_name(stmt_, i);
        // With duplicate names, as in a join with two "id" columns, the leftmost wins.
        if (n && EqualsAsciiNoCase(n, name))
            return i;
    }
    return -1;
}

std::string DbQuery::FieldDeclType(int index) const
{
    if (index < 0 || index >= FieldCount())
        throw DbError("field index " + std::to_string(index) + " out of range");
    const char* t = sqlite3_column_decltype(stmt_, index);
    // SQLite gives no declared type for an expression such as count(*), which yields an empty
    // string.
    return t ? t : "";
}

DbValue DbQuery::Field(int index) const
{
    if (!active_ || eof_)
        throw DbError("query is not on a row");
    if (index < 0 || index >= FieldCount())
        throw DbError("field index " + std::to_string(index) + " out of range");
    // Goes by the type of the value in this row, so one column may give different types from row
    // to row.
    switch (sqlite3_column_type(stmt_, index)) {
    case SQLITE_INTEGER:
        return DbValue::Integer(sqlite3_column_int64(stmt_, index));
    case SQLITE_FLOAT:
        return DbValue::Float(sqlite3_column_double(stmt_, index));
    case SQLITE_TEXT: {
        // Fetched before the byte count, which then refers to the UTF-8 form. The copy outlives
        // the next step, which invalidates p.
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, index));
        return DbValue::Text(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))));
    }
    case SQLITE_BLOB: {
        const auto* p = static_cast<const char*>(sqlite3_column_blob(stmt_, index));
        // SQLite returns a null pointer for an empty blob; it becomes an empty Blob value, not a
        // null one.
        return DbValue::Blob(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(stmt_, index))));
    }
    default:
        return DbValue();
    }
}

DbValue DbQuery::FieldByName(std::string_view name) const
{
    // On a closed query there are no columns, so the error is "not found" rather than "not on a
    // row".
    const int index = FieldIndex(name);
    if (index < 0)
        throw DbError("field " + std::string(name) + " not found");
    return Field(index);
}

} // namespace zantoro::db
