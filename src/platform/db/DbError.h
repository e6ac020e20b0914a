#pragma once

#include "platform/core/Exception.h"

#include <string>

namespace zantoro::db {

// A failure the SQLite engine reported for a statement (syntax, constraint,
// locked or full file, ...). The message is SQLite's own text; the class name
// is the one callers test for to recognise a driver error.
class DbError : public Exception {
public:
    DbError(const std::string& message, int code = 0) : Exception(message), code_(code) {}
    std::string ClassName() const override { return "EZSQLException"; }
    // SQLite's extended result code, 0 when the error is our own (unknown
    // field, query not open, ...).
    int Code() const { return code_; }

private:
    int code_;
};

// The database file could not be opened or created (missing folder, no
// permission). Kept apart from DbError so that the opener can tell a file
// access problem from a driver error.
class DbOpenError : public DbError {
public:
    using DbError::DbError;
    std::string ClassName() const override { return "EZDatabaseError"; }
};

} // namespace zantoro::db
