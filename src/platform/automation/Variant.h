#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <variant>
#include <vector>

namespace zantoro::automation {

class Object;
using ObjectPtr = std::shared_ptr<Object>;

// A late-bound value: what a member of an automation object takes and gives.
// Strings are UTF-8. Conversions follow the usual automation rules: numbers
// convert to text and back, Empty converts to 0 / "" / false, Null and
// Omitted convert to nothing and raise VariantConversionError.
class Variant {
public:
    enum class Type { Empty, Null, Bool, Int, Double, String, Object, Omitted };

    Variant() = default;
    Variant(bool v) : value_(v) {}
    Variant(int v) : value_(static_cast<std::int64_t>(v)) {}
    Variant(long v) : value_(static_cast<std::int64_t>(v)) {}
    Variant(long long v) : value_(static_cast<std::int64_t>(v)) {}
    Variant(unsigned v) : value_(static_cast<std::int64_t>(v)) {}
    Variant(double v) : value_(v) {}
    Variant(std::string v) : value_(std::move(v)) {}
    Variant(const char* v) : value_(std::string(v)) {}
    Variant(ObjectPtr v);

    static Variant Null();
    // The marker of an omitted positional parameter.
    static Variant Omitted();

    Type type() const;
    bool IsEmpty() const { return type() == Type::Empty; }
    bool IsNull() const { return type() == Type::Null; }
    bool IsOmitted() const { return type() == Type::Omitted; }
    bool IsObject() const { return type() == Type::Object; }
    bool IsString() const { return type() == Type::String; }
    // Empty or Null: what a caller tests before using an object variant.
    bool IsUnassigned() const { return IsEmpty() || IsNull(); }

    bool ToBool() const;
    std::int64_t ToInt64() const;
    // Raises VariantConversionError when the value does not fit 32 bits.
    std::int32_t ToInt32() const;
    double ToDouble() const;
    std::string ToString() const;
    // Raises VariantConversionError unless the variant holds an object.
    ObjectPtr ToObject() const;

    // Member access on an object variant (raises VariantConversionError for
    // any other variant).
    Variant Get(const std::string& member, const std::vector<Variant>& args = {}) const;
    void Put(const std::string& member, const Variant& value) const;
    void Put(const std::string& member, std::vector<Variant> args, const Variant& value) const;
    Variant Call(const std::string& member, const std::vector<Variant>& args = {}) const;

    bool operator==(const Variant& other) const;

private:
    struct NullTag {
        bool operator==(const NullTag&) const = default;
    };
    struct OmittedTag {
        bool operator==(const OmittedTag&) const = default;
    };
    std::variant<std::monostate, NullTag, bool, std::int64_t, double, std::string, ObjectPtr, OmittedTag> value_;
};

using Args = std::vector<Variant>;

} // namespace zantoro::automation
