/*
 * Shared helpers for automation objects: matching member names, reporting an unknown one and
 * reading positional arguments.
 */
#include "platform/automation/Object.h"

#include "platform/automation/AutomationError.h"

namespace zantoro::automation {

bool Object::Is(std::string_view member, std::string_view name)
{
    if (member.size() != name.size())
        return false;
    for (std::size_t i = 0; i < member.size(); ++i) {
        char a = member[i];
        char b = name[i];
        // Folding only A to Z keeps the match independent of the locale and leaves UTF-8 bytes
        // alone.
        if (a >= 'A' && a <= 'Z')
            a = static_cast<char>(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z')
            b = static_cast<char>(b - 'A' + 'a');
        if (a != b)
            return false;
    }
    return true;
}

void Object::ThrowUnknown(std::string_view object, std::string_view member)
{
    throw UnknownMemberError("未知名称。" + std::string(object) + " 没有成员 " + std::string(member));
}

const Variant& Arg(const Args& args, std::size_t i)
{
    // Static because a reference to it is returned; with two arguments, index 2 yields this
    // marker.
    static const Variant omitted = Variant::Omitted();
    return i < args.size() ? args[i] : omitted;
}

} // namespace zantoro::automation
