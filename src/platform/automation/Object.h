#pragma once

#include "platform/automation/Variant.h"

#include <string>
#include <string_view>

namespace zantoro::automation {

enum class InvokeKind { Get, Put, Call };

// An automation object whose members are reached by name, as through a
// dispatch interface. Member names compare without regard to ASCII case.
// A property with arguments (Item(i), Cells(r, c)) is a Get with arguments;
// a parameterless Get and a Call of the same name may be treated alike.
class Object : public std::enable_shared_from_this<Object> {
public:
    virtual ~Object() = default;

    // Put receives the assigned value as the last element of args.
    // An unknown member raises UnknownMemberError; a member that fails
    // raises AutomationError.
    virtual Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) = 0;

    Variant Get(const std::string& member, const Args& args = {}) { return Invoke(InvokeKind::Get, member, args); }
    void Put(const std::string& member, const Variant& value) { Invoke(InvokeKind::Put, member, {value}); }
    Variant Call(const std::string& member, const Args& args = {}) { return Invoke(InvokeKind::Call, member, args); }

protected:
    // For implementations: case-insensitive member name comparison.
    static bool Is(std::string_view member, std::string_view name);
    [[noreturn]] static void ThrowUnknown(std::string_view object, std::string_view member);
};

// Argument helpers for implementations: positional argument i, or an
// Omitted variant when the caller passed fewer.
const Variant& Arg(const Args& args, std::size_t i);

} // namespace zantoro::automation
