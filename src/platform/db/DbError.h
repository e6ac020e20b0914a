#pragma once

#include "platform/core/Exception.h"
#include "platform/core/FailureAdvice.h"

#include <string>

struct sqlite3;

namespace zantoro::db {

// A failure the SQLite engine reported for a statement (syntax, constraint,
// locked or full file, ...). The class name is the one callers test for to
// recognise a driver error. For a failure the user can act on (the file is
// held by another program, the disk is full, the folder cannot be written)
// the message says so in Chinese and what to do, with SQLite's own text after
// it; otherwise the message is SQLite's text.
class DbError : public Exception {
public:
    DbError(const std::string& message, int code = 0) : Exception(message), code_(code), technical_(message) {}
    std::string ClassName() const override { return "EZSQLException"; }
    // SQLite's extended result code, 0 when the error is our own (unknown
    // field, query not open, ...).
    int Code() const { return code_; }
    FailureKind Kind() const { return kind_; }
    // SQLite's own text, without the advice.
    const std::string& Technical() const { return technical_; }

    // The last failure SQLite reported on db, about the file at path (the
    // connection's main file when empty). message replaces SQLite's text
    // when given.
    static DbError FromSqlite(sqlite3* db, int rc, const std::string& path = {}, const char* message = nullptr);

protected:
    struct Report {
        std::string technical;
        int code = 0;
        FailureKind kind = FailureKind::None;
        std::string where;
    };
    static Report ReportOf(sqlite3* db, int rc, const std::string& path, const char* message);
    explicit DbError(const Report& r)
        : Exception(WithFailureAdvice(r.kind, r.where, r.technical)), code_(r.code), kind_(r.kind),
          technical_(r.technical)
    {
    }

private:
    int code_;
    FailureKind kind_ = FailureKind::None;
    std::string technical_;
};

// The database file could not be opened or created (missing folder, no
// permission). Kept apart from DbError so that the opener can tell a file
// access problem from a driver error.
class DbOpenError : public DbError {
public:
    using DbError::DbError;
    std::string ClassName() const override { return "EZDatabaseError"; }
    static DbOpenError FromSqlite(sqlite3* db, int rc, const std::string& path);

private:
    explicit DbOpenError(const Report& r) : DbError(r) {}
};

// The kind of a failure SQLite reported: its extended result code, and for
// I/O and open failures the system error behind it.
FailureKind FailureKindOfSqlite(int extendedCode, int systemErrno);

} // namespace zantoro::db
