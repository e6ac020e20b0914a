#pragma once

#include "platform/automation/AutomationError.h"
#include "platform/automation/Object.h"

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace zantoro::test {

using automation::Args;
using automation::InvokeKind;
using automation::Variant;

// One recorded member call of a fake object.
struct FakeCall {
    std::string object;
    InvokeKind kind;
    std::string member;
    Args args;
    // "Obj.Member(1,\"x\")" for gets and calls, "Obj.Member=False" for puts.
    std::string Describe() const;
};

// Shared by all fake objects of one test: every call in order.
class CallLog {
public:
    void Add(FakeCall c) { calls_.push_back(std::move(c)); }
    const std::vector<FakeCall>& Calls() const { return calls_; }
    int Count(const std::string& member) const;
    int Count(const std::string& object, const std::string& member) const;
    std::vector<std::string> Trace() const;
    void Clear() { calls_.clear(); }

private:
    std::vector<FakeCall> calls_;
};

// An automation object whose members are handlers or plain properties.
// Unknown members raise like a real dispatch object; every call is logged.
class FakeObject : public automation::Object {
public:
    using Handler = std::function<Variant(InvokeKind, const Args&)>;

    FakeObject(std::string name, std::shared_ptr<CallLog> log) : name_(std::move(name)), log_(std::move(log)) {}

    FakeObject& On(const std::string& member, Handler h);
    FakeObject& Prop(const std::string& member, Variant v);
    // A member that always fails with an automation error.
    FakeObject& Fail(const std::string& member, const std::string& message);
    Variant PropValue(const std::string& member) const;

    Variant Invoke(InvokeKind kind, const std::string& member, const Args& args) override;
    const std::string& Name() const { return name_; }

private:
    std::string name_;
    std::shared_ptr<CallLog> log_;
    std::map<std::string, Handler> handlers_;
    std::map<std::string, Variant> props_;
};

using FakePtr = std::shared_ptr<FakeObject>;

inline FakePtr MakeFake(const std::string& name, const std::shared_ptr<CallLog>& log)
{
    return std::make_shared<FakeObject>(name, log);
}

std::string Lower(std::string s);

} // namespace zantoro::test
