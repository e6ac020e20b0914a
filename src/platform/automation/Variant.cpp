#include "platform/automation/Variant.h"

#include "platform/automation/AutomationError.h"
#include "platform/automation/Object.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

namespace zantoro::automation {

namespace {

std::string TypeName(Variant::Type t)
{
    switch (t) {
    case Variant::Type::Empty:
        return "Empty";
    case Variant::Type::Null:
        return "Null";
    case Variant::Type::Bool:
        return "Boolean";
    case Variant::Type::Int:
        return "Integer";
    case Variant::Type::Double:
        return "Double";
    case Variant::Type::String:
        return "String";
    case Variant::Type::Object:
        return "Dispatch";
    case Variant::Type::Omitted:
        return "Error";
    }
    return "Unknown";
}

// Being noreturn, it lets the conversions end in a default branch that returns no value.
[[noreturn]] void CastError(Variant::Type from, const char* to)
{
    throw VariantConversionError("Could not convert variant of type (" + TypeName(from) + ") into type (" + to + ")");
}

std::string TrimAscii(const std::string& s)
{
    std::size_t b = 0;
    std::size_t e = s.size();
    // The cast matters where char is signed: UTF-8 bytes from 128 up would be negative there and
    // be trimmed as blanks.
    while (b < e && static_cast<unsigned char>(s[b]) <= ' ')
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

} // namespace

Variant::Variant(ObjectPtr v)
{
    // A null pointer leaves the value Empty, so no Object variant is built around null and
    // IsUnassigned covers this case.
    if (v)
        value_ = std::move(v);
}

Variant Variant::Null()
{
    Variant v;
    v.value_ = NullTag{};
    return v;
}

Variant Variant::Omitted()
{
    Variant v;
    v.value_ = OmittedTag{};
    return v;
}

Variant::Type Variant::type() const
{
    // The numbers are positions in the declaration of value_; reordering its alternatives means
    // changing these cases too.
    switch (value_.index()) {
    case 0:
        return Type::Empty;
    case 1:
        return Type::Null;
    case 2:
        return Type::Bool;
    case 3:
        return Type::Int;
    case 4:
        return Type::Double;
    case 5:
        return Type::String;
    case 6:
        return Type::Object;
    default:
        return Type::Omitted;
    }
}

bool Variant::ToBool() const
{
    switch (type()) {
    case Type::Empty:
        return false;
    case Type::Bool:
        return std::get<bool>(value_);
    case Type::Int:
        return std::get<std::int64_t>(value_) != 0;
    case Type::Double:
        return std::get<double>(value_) != 0.0;
    case Type::String: {
        const std::string s = TrimAscii(std::get<std::string>(value_));
        if (s == "True" || s == "true" || s == "TRUE")
            return true;
        if (s == "False" || s == "false" || s == "FALSE")
            return false;
        return Variant(s).ToDouble() != 0.0;
    }
    default:
        CastError(type(), "Boolean");
    }
}

std::int64_t Variant::ToInt64() const
{
    switch (type()) {
    case Type::Empty:
        return 0;
    case Type::Bool:
        // Automation represents True as -1, so code that expects 1 must use ToBool.
        return std::get<bool>(value_) ? -1 : 0;
    case Type::Int:
        return std::get<std::int64_t>(value_);
    case Type::Double: {
        const double d = std::get<double>(value_);
        // Casting a double outside the 64-bit range is undefined, so the bounds sit just inside
        // its limit of about 9.22e18; NaN and infinities are refused as well.
        if (!std::isfinite(d) || d >= 9.2e18 || d <= -9.2e18)
            CastError(type(), "Int64");
        // Rounds in the current mode, by default to the nearest with halves to even: 2.5 gives 2
        // and 3.5 gives 4.
        return static_cast<std::int64_t>(std::nearbyint(d));
    }
    case Type::String: {
        const std::string s = TrimAscii(std::get<std::string>(value_));
        std::int64_t out = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        // Trying an exact integer first keeps digits a double would lose: "9007199254740993" would
        // otherwise end in 2.
        if (ec == std::errc() && p == s.data() + s.size() && !s.empty())
            return out;
        // "2.5" stops the integer parse at the point, becomes the double 2.5 here and rounds to 2.
        return Variant(Variant(s).ToDouble()).ToInt64();
    }
    default:
        CastError(type(), "Int64");
    }
}

std::int32_t Variant::ToInt32() const
{
    const std::int64_t v = ToInt64();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        CastError(type(), "Integer");
    return static_cast<std::int32_t>(v);
}

double Variant::ToDouble() const
{
    switch (type()) {
    case Type::Empty:
        return 0.0;
    case Type::Bool:
        return std::get<bool>(value_) ? -1.0 : 0.0;
    case Type::Int:
        return static_cast<double>(std::get<std::int64_t>(value_));
    case Type::Double:
        return std::get<double>(value_);
    case Type::String: {
        const std::string s = TrimAscii(std::get<std::string>(value_));
        double out = 0;
        auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
        // The whole trimmed text must be a number with a point as decimal sign: "1,5" raises, and
        // so does blank text, although an Empty variant gives 0.
        if (ec != std::errc() || p != s.data() + s.size() || s.empty())
            CastError(type(), "Double");
        return out;
    }
    default:
        CastError(type(), "Double");
    }
}

std::string Variant::ToString() const
{
    switch (type()) {
    case Type::Empty:
        return {};
    case Type::Bool:
        return std::get<bool>(value_) ? "True" : "False";
    case Type::Int:
        return std::to_string(std::get<std::int64_t>(value_));
    case Type::Double: {
        char buf[64];
        // Fifteen significant digits hide binary noise: 0.1 + 0.2 prints as 0.3, and 3.0 as 3.
        // Text made this way may not convert back to the identical double.
        std::snprintf(buf, sizeof buf, "%.15g", std::get<double>(value_));
        return buf;
    }
    case Type::String:
        return std::get<std::string>(value_);
    default:
        CastError(type(), "String");
    }
}

ObjectPtr Variant::ToObject() const
{
    if (type() != Type::Object)
        CastError(type(), "Dispatch");
    return std::get<ObjectPtr>(value_);
}

Variant Variant::Get(const std::string& member, const std::vector<Variant>& args) const
{
    // The temporary shared pointer keeps the object alive until Invoke returns, even if this
    // variant is changed meanwhile.
    return ToObject()->Invoke(InvokeKind::Get, member, args);
}

void Variant::Put(const std::string& member, const Variant& value) const
{
    ToObject()->Invoke(InvokeKind::Put, member, {value});
}

void Variant::Put(const std::string& member, std::vector<Variant> args, const Variant& value) const
{
    // The assigned value goes last, as Invoke expects for a Put: assigning "x" to Cells(2, 3)
    // sends 2, 3, "x".
    args.push_back(value);
    ToObject()->Invoke(InvokeKind::Put, member, args);
}

Variant Variant::Call(const std::string& member, const std::vector<Variant>& args) const
{
    return ToObject()->Invoke(InvokeKind::Call, member, args);
}

bool Variant::operator==(const Variant& other) const
{
    // No conversion takes place: Int 1 differs from Double 1.0, and objects are equal only when
    // they are the same instance.
    return value_ == other.value_;
}

} // namespace zantoro::automation
