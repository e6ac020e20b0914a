#pragma once

#include "office/WorkSheet.h"
#include "platform/automation/Variant.h"

#include <memory>
#include <optional>
#include <string>

namespace zantoro {

// One workbook of the spreadsheet application: sheet access, save, close.
// Holds the workbook's automation object only; the application object must
// outlive it.
class TWorkBook {
public:
    explicit TWorkBook(automation::Variant book) : Book(std::move(book)) {}
    virtual ~TWorkBook() = default;
    TWorkBook(const TWorkBook&) = delete;
    TWorkBook& operator=(const TWorkBook&) = delete;

    // Sheet Index (1-based), or nullptr after logging "获取工作表失败：" +
    // message when the workbook has no such sheet.
    std::unique_ptr<TWorkSheet> GetSheet(int Index);

    // A new sheet placed after `after` (Worksheets.Add with After); it
    // becomes the active sheet. Automation errors pass to the caller.
    std::unique_ptr<TWorkSheet> AddSheetAfter(const TWorkSheet& after);

    // Saves the workbook at Path exactly as given (the application's default
    // format for a new workbook, .xlsx) and returns the path written, or
    // nothing after logging "保存工作簿失败：" + message. Callers record the
    // returned path, never a path they merely asked for.
    [[nodiscard]] std::optional<std::string> SaveAs(const std::string& Path);

    // Closes without saving again; a failure is logged as
    // "关闭工作簿失败：" + message. The reference stays until destruction.
    void Close();

    const automation::Variant& GetBook() const { return Book; }

private:
    automation::Variant Book;
};

} // namespace zantoro
