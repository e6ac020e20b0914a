#pragma once

#include "platform/automation/Object.h"

#include <memory>
#include <string>
#include <vector>

namespace zantoro::spreadsheet {

class AppObject;
class SheetObject;

// One workbook: its sheets (a new one has one sheet, "Sheet1"), the active
// sheet, SaveAs to .xlsx and Close. A closed workbook answers no member.
class BookObject : public automation::Object {
public:
    static std::shared_ptr<BookObject> Create(const std::shared_ptr<AppObject>& app);
    explicit BookObject(std::weak_ptr<AppObject> app) : app_(std::move(app)) {}

    automation::Variant Invoke(automation::InvokeKind kind, const std::string& member,
                               const automation::Args& args) override;

    // Raises AutomationError when the workbook is closed or the
    // application has quit.
    void CheckOpen() const;
    void MarkClosed() { closed_ = true; }
    std::shared_ptr<AppObject> App() const { return app_.lock(); }

    const std::vector<std::shared_ptr<SheetObject>>& Sheets() const { return sheets_; }
    std::shared_ptr<SheetObject> ActiveSheet() const;
    void ActivateSheet(const SheetObject* sheet);
    // The sheet of that name other than except; ASCII letters compare
    // without case, as sheet names do.
    std::shared_ptr<SheetObject> FindSheet(const std::string& name, const SheetObject* except = nullptr) const;
    // A new sheet named "SheetN" (the first N no sheet has), placed before
    // `before` or after `after` (before the active sheet when neither is
    // given), and made the active sheet.
    std::shared_ptr<SheetObject> AddSheet(const SheetObject* before, const SheetObject* after);

private:
    void SaveAs(const std::string& path);
    void Close(const automation::Args& args);

    std::weak_ptr<AppObject> app_;
    std::vector<std::shared_ptr<SheetObject>> sheets_;
    std::size_t active_ = 0;
    bool closed_ = false;
    std::string savedPath_;
};

// A workbook's Worksheets collection.
class SheetsObject : public automation::Object {
public:
    explicit SheetsObject(std::shared_ptr<BookObject> book) : book_(std::move(book)) {}
    automation::Variant Invoke(automation::InvokeKind kind, const std::string& member,
                               const automation::Args& args) override;

    // Item by 1-based index or by name.
    static automation::Variant Item(const BookObject& book, const automation::Args& args);

private:
    std::shared_ptr<BookObject> book_;
};

} // namespace zantoro::spreadsheet
