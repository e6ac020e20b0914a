#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

namespace zantoro::db {

// One cell of a result row, copied out of the statement.
class DbValue {
public:
    enum class Type { Null, Integer, Float, Text, Blob };

    DbValue() = default;
    static DbValue Integer(std::int64_t v);
    static DbValue Float(double v);
    static DbValue Text(std::string v);
    static DbValue Blob(std::string bytes);

    Type GetType() const { return type_; }
    bool IsNull() const { return type_ == Type::Null; }

    // Text form: integers and floats as SQLite prints them, NULL as empty.
    std::string AsString() const;
    // Integers; a text that is not a whole number, and NULL, give 0.
    std::int64_t AsInt64() const;
    std::int32_t AsInteger() const { return static_cast<std::int32_t>(AsInt64()); }
    double AsFloat() const;
    // The integer when the value is one, or a text holding exactly one.
    std::optional<std::int64_t> TryAsInt64() const;

private:
    Type type_ = Type::Null;
    std::variant<std::monostate, std::int64_t, double, std::string> value_;
};

} // namespace zantoro::db
