#pragma once

#include "platform/automation/Object.h"
#include "platform/spreadsheet/SheetModel.h"

#include <memory>

namespace zantoro::spreadsheet {

class SheetObject;

// A block of cells of one sheet. A columns view (Columns, Columns(c)) counts
// and indexes columns; a cell view counts cells. Formatting a block of
// entire columns formats the columns.
class RangeObject : public automation::Object {
public:
    RangeObject(std::shared_ptr<SheetObject> sheet, CellRect rect, bool columnsView = false)
        : sheet_(std::move(sheet)), rect_(rect), columnsView_(columnsView)
    {
    }

    automation::Variant Invoke(automation::InvokeKind kind, const std::string& member,
                               const automation::Args& args) override;

    const std::shared_ptr<SheetObject>& Sheet() const { return sheet_; }
    const CellRect& Rect() const { return rect_; }

private:
    automation::Variant ColumnOfRange(const automation::Args& args, const std::string& member) const;
    void AutoFilter();
    void SetValue(const automation::Variant& value);

    std::shared_ptr<SheetObject> sheet_;
    CellRect rect_;
    bool columnsView_;
};

// The font of a block of cells (Bold only).
class FontObject : public automation::Object {
public:
    FontObject(std::shared_ptr<SheetObject> sheet, CellRect rect) : sheet_(std::move(sheet)), rect_(rect) {}
    automation::Variant Invoke(automation::InvokeKind kind, const std::string& member,
                               const automation::Args& args) override;

private:
    std::shared_ptr<SheetObject> sheet_;
    CellRect rect_;
};

// The value of a style property over a block: the common value, or Null
// when the block mixes values.
automation::Variant CommonStyleValue(const SheetModel& model, const CellRect& rect,
                                     automation::Variant (*property)(const Style&));

} // namespace zantoro::spreadsheet
