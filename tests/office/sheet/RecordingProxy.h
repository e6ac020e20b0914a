#pragma once

#include "platform/automation/Object.h"

#include <memory>
#include <string>
#include <vector>

namespace zantoro::test {

// Stands between a caller and an automation object and writes down every
// call, e.g. "Put Cells(1,3)=c" or "Call AutoFilter()". Objects it hands
// back are wrapped too and write into the same list; wrapped objects passed
// as arguments reach the inner object unwrapped.
class RecordingProxy : public automation::Object {
public:
    using Log = std::vector<std::string>;

    RecordingProxy(automation::ObjectPtr inner, std::shared_ptr<Log> log)
        : inner_(std::move(inner)), log_(std::move(log))
    {
    }
    automation::Variant Invoke(automation::InvokeKind kind, const std::string& member,
                               const automation::Args& args) override;

    // Wraps object in a proxy that records into a new list.
    static automation::Variant Wrap(automation::ObjectPtr object, std::shared_ptr<Log>& log);

private:
    automation::ObjectPtr inner_;
    std::shared_ptr<Log> log_;
};

} // namespace zantoro::test
