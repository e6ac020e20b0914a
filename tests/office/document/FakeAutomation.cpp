/*
 * Implements scriptable automation objects and the log that records what was asked of them. A test
 * gives a member a handler or a plain value; Invoke logs the call, then tries the handler, then
 * the stored value. Member names are folded to lower case when stored and when looked up, so their
 * case does not matter.
 */
#include "FakeAutomation.h"

namespace zantoro::test {

// Folds ASCII letters only; the bytes of multi-byte UTF-8 characters lie outside A to Z and pass
// unchanged.
std::string Lower(std::string s)
{
    for (char& ch : s)
        if (ch >= 'A' && ch <= 'Z')
            ch = static_cast<char>(ch - 'A' + 'a');
    return s;
}

namespace {

std::string Show(const Variant& v)
{
    switch (v.type()) {
    case Variant::Type::Empty:
        return "Empty";
    case Variant::Type::Null:
        return "Null";
    case Variant::Type::Omitted:
        return "<omitted>";
    case Variant::Type::Object:
        return "<object>";
    case Variant::Type::String:
        // The quotes keep the text "1" apart from the number 1 in a trace.
        return "\"" + v.ToString() + "\"";
    default:
        return v.ToString();
    }
}

} // namespace

std::string FakeCall::Describe() const
{
    std::string s = object + "." + member;
    // The last argument of a put is the assigned value; index arguments before it are not shown.
    if (kind == InvokeKind::Put)
        return s + "=" + (args.empty() ? std::string("?") : Show(args.back()));
    // A call always gets parentheses, as in "Find.Execute()", while a get without arguments stays
    // bare, as in "Find.Parent".
    if (kind == InvokeKind::Call || !args.empty()) {
        s += "(";
        for (std::size_t i = 0; i < args.size(); ++i)
            s += (i ? "," : "") + Show(args[i]);
        s += ")";
    }
    return s;
}

int CallLog::Count(const std::string& member) const
{
    int n = 0;
    for (const auto& c : calls_)
        n += Lower(c.member) == Lower(member);
    return n;
}

int CallLog::Count(const std::string& object, const std::string& member) const
{
    int n = 0;
    // The object name must match exactly; just the member name ignores case.
    for (const auto& c : calls_)
        n += c.object == object && Lower(c.member) == Lower(member);
    return n;
}

std::vector<std::string> CallLog::Trace() const
{
    std::vector<std::string> out;
    for (const auto& c : calls_)
        out.push_back(c.Describe());
    return out;
}

FakeObject& FakeObject::On(const std::string& member, Handler h)
{
    handlers_[Lower(member)] = std::move(h);
    return *this;
}

FakeObject& FakeObject::Prop(const std::string& member, Variant v)
{
    props_[Lower(member)] = std::move(v);
    return *this;
}

FakeObject& FakeObject::Fail(const std::string& member, const std::string& message)
{
    // Installed as a handler, so it also overrides a plain value set for the same member.
    return On(member, [message](InvokeKind, const Args&) -> Variant { throw automation::AutomationError(message); });
}

// Reads without logging and gives Empty for an unknown name. Values written by a put are found
// here unless a handler took the put.
Variant FakeObject::PropValue(const std::string& member) const
{
    auto it = props_.find(Lower(member));
    return it == props_.end() ? Variant() : it->second;
}

Variant FakeObject::Invoke(InvokeKind kind, const std::string& member, const Args& args)
{
    // Logged before anything can throw, so failed calls are counted too.
    if (log_)
        log_->Add({name_, kind, member, args});
    const std::string key = Lower(member);
    if (auto it = handlers_.find(key); it != handlers_.end())
        return it->second(kind, args);
    if (kind == InvokeKind::Put) {
        // A put to an unknown member creates it; a get or call of one raises an error.
        props_[key] = args.empty() ? Variant() : args.back();
        return {};
    }
    if (auto it = props_.find(key); it != props_.end())
        return it->second;
    ThrowUnknown(name_, member);
}

} // namespace zantoro::test
