/*
 * Builds and reads a cell that pairs a type tag with a variant. The factories set both together
 * and the readers choose the alternative by the tag, so the two must stay in step or std::get
 * throws. Text and blobs share the string alternative, which leaves the tag as their only
 * difference.
 */
#include "platform/db/DbValue.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace zantoro::db {

DbValue DbValue::Integer(std::int64_t v)
{
    DbValue d;
    d.type_ = Type::Integer;
    d.value_ = v;
    return d;
}

DbValue DbValue::Float(double v)
{
    DbValue d;
    d.type_ = Type::Float;
    d.value_ = v;
    return d;
}

DbValue DbValue::Text(std::string v)
{
    DbValue d;
    d.type_ = Type::Text;
    d.value_ = std::move(v);
    return d;
}

DbValue DbValue::Blob(std::string bytes)
{
    DbValue d;
    d.type_ = Type::Blob;
    d.value_ = std::move(bytes);
    return d;
}

std::string DbValue::AsString() const
{
    switch (type_) {
    case Type::Null:
        return {};
    case Type::Integer:
        return std::to_string(std::get<std::int64_t>(value_));
    case Type::Float: {
        char buf[32];
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3, and 2.0 prints as
        // 2.
        std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(value_));
        return buf;
    }
    case Type::Text:
    case Type::Blob:
        return std::get<std::string>(value_);
    }
    return {};
}

std::optional<std::int64_t> DbValue::TryAsInt64() const
{
    switch (type_) {
    case Type::Integer:
        return std::get<std::int64_t>(value_);
    case Type::Text: {
        const std::string& s = std::get<std::string>(value_);
        std::int64_t v = 0;
        const char* end = s.data() + s.size();
        auto [ptr, ec] = std::from_chars(s.data(), end, v);
        // The whole text must be consumed: "42" gives 42, while " 42", "42.5" and an overflowing
        // number give nothing.
        if (ec == std::errc() && ptr == end && !s.empty())
            return v;
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::int64_t DbValue::AsInt64() const
{
    if (type_ == Type::Float) {
        const double d = std::get<double>(value_);
        // Truncates toward zero, so -2.7 gives -2; NaN and infinities give 0.
        return std::isfinite(d) ? static_cast<std::int64_t>(d) : 0;
    }
    return TryAsInt64().value_or(0);
}

double DbValue::AsFloat() const
{
    switch (type_) {
    case Type::Integer:
        return static_cast<double>(std::get<std::int64_t>(value_));
    case Type::Float:
        return std::get<double>(value_);
    case Type::Text:
        try {
            // Unlike TryAsInt64, stod accepts a numeric prefix, so "12abc" gives 12; it throws
            // when no number starts the text.
            return std::stod(std::get<std::string>(value_));
        } catch (const std::exception&) {
            return 0.0;
        }
    default:
        return 0.0;
    }
}

} // namespace zantoro::db
