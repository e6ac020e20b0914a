#pragma once

#include "platform/automation/Object.h"
#include "platform/spreadsheet/SheetModel.h"

#include <memory>
#include <string>

namespace zantoro::spreadsheet {

class BookObject;

// One worksheet: its name, cells, columns, used range, auto filter and
// activation. The sheet belongs to its workbook; once that is closed the
// sheet answers no member.
class SheetObject : public automation::Object {
public:
    SheetObject(std::weak_ptr<BookObject> book, std::string name) : book_(std::move(book)), model_(std::move(name)) {}

    automation::Variant Invoke(automation::InvokeKind kind, const std::string& member,
                               const automation::Args& args) override;

    // The workbook, checked to be open (raises AutomationError otherwise).
    std::shared_ptr<BookObject> OpenBook() const;
    SheetModel& Model() { return model_; }
    const SheetModel& Model() const { return model_; }

    // Stores a value the way the application does: text stays text;
    // numbers and booleans become text in a cell whose format is "@".
    void StoreValue(int row, int column, const automation::Variant& value);

private:
    void SetName(const std::string& requested);
    CellRect RangeArgument(const automation::Args& args) const;
    std::shared_ptr<SheetObject> Self();

    std::weak_ptr<BookObject> book_;
    SheetModel model_;
};

} // namespace zantoro::spreadsheet
