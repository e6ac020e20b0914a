/*
 * Turns each automation call into one line of text and then forwards it to the wrapped object.
 * Arguments are unwrapped on the way in and object results wrapped on the way out, so a whole
 * chain of calls ends up in one list.
 */
#include "RecordingProxy.h"

namespace zantoro::test {

using automation::Args;
using automation::InvokeKind;
using automation::Variant;

namespace {

std::string Show(const Variant& v)
{
    switch (v.type()) {
    case Variant::Type::Object:
        return "obj";
    case Variant::Type::Empty:
        return "empty";
    case Variant::Type::Null:
        return "null";
    case Variant::Type::Omitted:
        return "omitted";
    default:
        return v.ToString();
    }
}

} // namespace

Variant RecordingProxy::Wrap(automation::ObjectPtr object, std::shared_ptr<Log>& log)
{
    log = std::make_shared<Log>();
    return Variant(std::make_shared<RecordingProxy>(std::move(object), log));
}

Variant RecordingProxy::Invoke(InvokeKind kind, const std::string& member, const Args& args)
{
    Args inner;
    std::string line = kind == InvokeKind::Get ? "Get " : kind == InvokeKind::Put ? "Put " : "Call ";
    line += member + "(";
    // A Put carries the new value as its last argument, which is shown after the equals sign.
    // Cells(1,3)=c arrives as three arguments, two of them inside the parentheses.
    const std::size_t shown = kind == InvokeKind::Put && !args.empty() ? args.size() - 1 : args.size();
    for (std::size_t i = 0; i < args.size(); ++i) {
        Variant a = args[i];
        if (a.IsObject())
            if (auto* proxy = dynamic_cast<RecordingProxy*>(a.ToObject().get()))
                a = Variant(proxy->inner_);
        inner.push_back(a);
        if (i < shown)
            line += (i ? "," : "") + Show(args[i]);
    }
    line += ")";
    if (kind == InvokeKind::Put && !args.empty())
        line += "=" + Show(args.back());
    // Recording comes before forwarding, so a call that throws is still listed.
    log_->push_back(line);
    Variant result = inner_->Invoke(kind, member, inner);
    if (result.IsObject())
        return Variant(std::make_shared<RecordingProxy>(result.ToObject(), log_));
    return result;
}

} // namespace zantoro::test
