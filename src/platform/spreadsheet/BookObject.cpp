/*
 * Answers automation calls on a workbook and on its collection of sheets. Both Invoke methods
 * first check that the workbook can still be used, then refuse assignments, then match the member
 * name. The workbook owns its sheets and refers weakly to the application, while a SheetsObject
 * keeps its workbook alive even after Close. The active sheet is an index into the sheet list, so
 * code that reorders or removes sheets must adjust it.
 */
#include "platform/spreadsheet/BookObject.h"
#include "platform/core/Ascii.h"

#include "platform/automation/AutomationError.h"
#include "platform/spreadsheet/AppObject.h"
#include "platform/spreadsheet/Arguments.h"
#include "platform/spreadsheet/SheetObject.h"
#include "platform/spreadsheet/XlsxFile.h"

namespace zantoro::spreadsheet {

using automation::Args;
using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;

// The first sheet is added here because it needs a shared pointer to the workbook, which does not
// exist yet inside the constructor. A workbook constructed directly has no sheets, and ActiveSheet
// then throws std::out_of_range.
std::shared_ptr<BookObject> BookObject::Create(const std::shared_ptr<AppObject>& app)
{
    auto book = std::make_shared<BookObject>(app);
    book->sheets_.push_back(std::make_shared<SheetObject>(book, "Sheet1"));
    return book;
}

void BookObject::CheckOpen() const
{
    auto app = app_.lock();
    if (!app)
        throw AutomationError("表格应用程序已退出");
    app->CheckRunning();
    if (closed_)
        throw AutomationError("工作簿已关闭");
}

std::shared_ptr<SheetObject> BookObject::ActiveSheet() const
{
    return sheets_.at(active_);
}

// A sheet that is not in this workbook leaves the active one unchanged.
void BookObject::ActivateSheet(const SheetObject* sheet)
{
    for (std::size_t i = 0; i < sheets_.size(); ++i)
        if (sheets_[i].get() == sheet)
            active_ = i;
}

std::shared_ptr<SheetObject> BookObject::FindSheet(const std::string& name, const SheetObject* except) const
{
    const std::string wanted = AsciiLower(name);
    for (const auto& sheet : sheets_)
        if (sheet.get() != except && AsciiLower(sheet->Model().Name()) == wanted)
            return sheet;
    return nullptr;
}

// A null argument matches no sheet. With Sheet1 and Sheet2, adding after Sheet2 gives position 2,
// the end of the list. When both arguments are given, the match furthest along the list decides.
std::shared_ptr<SheetObject> BookObject::AddSheet(const SheetObject* before, const SheetObject* after)
{
    std::size_t at = active_;
    for (std::size_t i = 0; i < sheets_.size(); ++i) {
        if (sheets_[i].get() == before)
            at = i;
        if (sheets_[i].get() == after)
            at = i + 1;
    }
    // Gaps are filled: with Sheet1 and Sheet3 present, the new name is Sheet2.
    int n = 1;
    while (FindSheet("Sheet" + std::to_string(n)))
        ++n;
    auto sheet = std::make_shared<SheetObject>(std::static_pointer_cast<BookObject>(shared_from_this()),
                                               "Sheet" + std::to_string(n));
    sheets_.insert(sheets_.begin() + static_cast<std::ptrdiff_t>(at), sheet);
    active_ = at;
    return sheet;
}

void BookObject::SaveAs(const std::string& path)
{
    if (path.empty())
        throw AutomationError("SaveAs 缺少文件名");
    std::vector<const SheetModel*> models;
    models.reserve(sheets_.size());
    for (const auto& sheet : sheets_)
        models.push_back(&sheet->Model());
    WriteXlsx(models, active_, path);
    // Remembered only once the write has returned, so an exception keeps the earlier path for
    // Close.
    savedPath_ = path;
}

void BookObject::Close(const Args& args)
{
    // Without a save argument the workbook closes unsaved. If saving throws, it stays open.
    const Variant& save = automation::Arg(args, 0);
    if (!save.IsOmitted() && !save.IsUnassigned() && save.ToBool()) {
        // Saving on close needs a file the workbook was saved to before;
        // a hidden application has nobody to ask for a name.
        if (savedPath_.empty())
            throw AutomationError("工作簿尚未保存过，关闭时无法保存");
        SaveAs(savedPath_);
    }
    // Marked before removal, so objects still holding this workbook fail in CheckOpen from now on.
    closed_ = true;
    if (auto app = app_.lock())
        app->RemoveBook(this);
}

Variant BookObject::Invoke(InvokeKind kind, const std::string& member, const Args& args)
{
    CheckOpen();
    if (kind == InvokeKind::Put)
        ThrowReadOnly(member);
    // With arguments, Worksheets(2) gives the sheet itself rather than the collection.
    if (Is(member, "Worksheets") || Is(member, "Sheets")) {
        if (!args.empty())
            return SheetsObject::Item(*this, args);
        return Variant(std::make_shared<SheetsObject>(std::static_pointer_cast<BookObject>(shared_from_this())));
    }
    if (Is(member, "ActiveSheet"))
        return Variant(automation::ObjectPtr(ActiveSheet()));
    if (Is(member, "SaveAs")) {
        const Variant& path = automation::Arg(args, 0);
        if (!path.IsString())
            throw AutomationError("SaveAs 缺少文件名");
        SaveAs(path.ToString());
        return {};
    }
    if (Is(member, "Close")) {
        Close(args);
        return {};
    }
    ThrowUnknown("Workbook", member);
}

Variant SheetsObject::Item(const BookObject& book, const Args& args)
{
    const Variant& key = automation::Arg(args, 0);
    if (key.IsString()) {
        if (auto sheet = book.FindSheet(key.ToString()))
            return Variant(automation::ObjectPtr(sheet));
        throw AutomationError("下标越界：" + key.ToString());
    }
    // A string key is always a name, even "1". Numbers count from 1: with three sheets, 3 reads
    // element 2, and 0 or 4 raises.
    const int index = IntArgument(args, 0, "Item");
    if (index < 1 || static_cast<std::size_t>(index) > book.Sheets().size())
        throw AutomationError("下标越界：" + std::to_string(index));
    return Variant(automation::ObjectPtr(book.Sheets()[static_cast<std::size_t>(index) - 1]));
}

Variant SheetsObject::Invoke(InvokeKind kind, const std::string& member, const Args& args)
{
    book_->CheckOpen();
    if (kind == InvokeKind::Put)
        ThrowReadOnly(member);
    if (Is(member, "Count"))
        return static_cast<int>(book_->Sheets().size());
    if (Is(member, "Item"))
        return Item(*book_, args);
    if (Is(member, "Add")) {
        // Add(Before, After): each, when given, one of this workbook's sheets.
        auto sheetArg = [&](std::size_t i) -> const SheetObject* {
            const Variant& v = automation::Arg(args, i);
            if (v.IsOmitted() || v.IsUnassigned())
                return nullptr;
            // AddSheet would silently ignore a foreign sheet and insert before the active one, so
            // it is refused here.
            const auto* sheet = dynamic_cast<const SheetObject*>(v.ToObject().get());
            if (!sheet || sheet->OpenBook() != book_)
                throw AutomationError("Add 的参数不是本工作簿的工作表");
            return sheet;
        };
        return Variant(automation::ObjectPtr(book_->AddSheet(sheetArg(0), sheetArg(1))));
    }
    ThrowUnknown("Worksheets", member);
}

} // namespace zantoro::spreadsheet
