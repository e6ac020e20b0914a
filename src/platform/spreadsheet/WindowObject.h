#pragma once

#include "platform/automation/Object.h"

#include <memory>

namespace zantoro::spreadsheet {

class BookObject;

// A workbook's window: the split and the frozen panes of the workbook's
// active sheet. FreezePanes False removes panes and split; SplitRow and
// SplitColumn then place the split that FreezePanes True freezes.
class WindowObject : public automation::Object {
public:
    explicit WindowObject(std::shared_ptr<BookObject> book) : book_(std::move(book)) {}
    automation::Variant Invoke(automation::InvokeKind kind, const std::string& member,
                               const automation::Args& args) override;

private:
    std::shared_ptr<BookObject> book_;
};

} // namespace zantoro::spreadsheet
