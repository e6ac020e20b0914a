/*
 * Answers automation calls made on the spreadsheet application and on its Workbooks collection.
 * Each Invoke compares the member name with the ones it knows and ends in ThrowUnknown when none
 * matches. The application owns its open workbooks through books_, while active_ only watches one
 * of them and must be locked before use. Quitting is a lasting state: once quit_ is set,
 * CheckRunning refuses later work, including calls through a WorkbooksObject that still holds the
 * application.
 */
#include "platform/spreadsheet/AppObject.h"

#include "platform/automation/AutomationError.h"
#include "platform/spreadsheet/Arguments.h"
#include "platform/spreadsheet/BookObject.h"
#include "platform/spreadsheet/WindowObject.h"

#include <algorithm>

namespace zantoro::spreadsheet {

using automation::Args;
using automation::AutomationError;
using automation::InvokeKind;
using automation::Variant;

void AppObject::CheckRunning() const
{
    if (quit_)
        throw AutomationError("表格应用程序已退出");
}

std::shared_ptr<BookObject> AppObject::AddBook()
{
    CheckRunning();
    // shared_from_this needs the application itself to be owned by a shared_ptr.
    auto self = std::static_pointer_cast<AppObject>(shared_from_this());
    auto book = BookObject::Create(self);
    books_.push_back(book);
    active_ = book;
    return book;
}

void AppObject::RemoveBook(const BookObject* book)
{
    // Workbooks are matched by address. With A, B and C open, closing an active C makes B active,
    // while closing A leaves C active.
    std::erase_if(books_, [book](const auto& b) { return b.get() == book; });
    if (auto active = active_.lock(); !active || active.get() == book)
        active_ = books_.empty() ? std::weak_ptr<BookObject>() : std::weak_ptr<BookObject>(books_.back());
}

void AppObject::ActivateBook(const std::shared_ptr<BookObject>& book)
{
    active_ = book;
}

std::shared_ptr<BookObject> AppObject::ActiveBook() const
{
    return active_.lock();
}

void AppObject::Quit()
{
    // Callers may hold a workbook after the list drops it, so each one is marked closed first.
    for (const auto& book : books_)
        book->MarkClosed();
    books_.clear();
    active_.reset();
    quit_ = true;
}

Variant AppObject::Invoke(InvokeKind kind, const std::string& member, const Args& args)
{
    // Handled ahead of CheckRunning, so a repeated Quit succeeds and merely finds an empty list.
    if (Is(member, "Quit")) {
        Quit();
        return {};
    }
    CheckRunning();
    const bool put = kind == InvokeKind::Put;
    // flag points at the member variable, so one loop body both reads and writes all three
    // switches.
    for (auto [name, flag] : {std::pair{"Visible", &visible_}, std::pair{"ScreenUpdating", &screenUpdating_},
                              std::pair{"DisplayAlerts", &displayAlerts_}}) {
        if (!Is(member, name))
            continue;
        if (put) {
            *flag = BoolPutValue(args, name);
            return {};
        }
        return *flag;
    }
    if (Is(member, "Workbooks")) {
        if (put)
            ThrowReadOnly("Workbooks");
        return Variant(std::make_shared<WorkbooksObject>(std::static_pointer_cast<AppObject>(shared_from_this())));
    }
    if (Is(member, "ActiveWorkbook")) {
        if (put)
            ThrowReadOnly("ActiveWorkbook");
        return Variant(automation::ObjectPtr(ActiveBook()));
    }
    if (Is(member, "ActiveWindow")) {
        if (put)
            ThrowReadOnly("ActiveWindow");
        // Without an open workbook there is no window: the result is empty.
        auto book = ActiveBook();
        if (!book)
            return {};
        return Variant(std::make_shared<WindowObject>(book));
    }
    ThrowUnknown("Application", member);
}

Variant WorkbooksObject::Invoke(InvokeKind kind, const std::string& member, const Args& args)
{
    app_->CheckRunning();
    if (kind == InvokeKind::Put)
        ThrowReadOnly(member);
    if (Is(member, "Add"))
        return Variant(automation::ObjectPtr(app_->AddBook()));
    if (Is(member, "Count"))
        return static_cast<int>(app_->Books().size());
    if (Is(member, "Item")) {
        const int index = IntArgument(args, 0, "Item");
        // With two workbooks open, 1 and 2 are valid while 0 and 3 raise.
        if (index < 1 || static_cast<std::size_t>(index) > app_->Books().size())
            throw AutomationError("下标越界：" + std::to_string(index));
        return Variant(automation::ObjectPtr(app_->Books()[static_cast<std::size_t>(index) - 1]));
    }
    ThrowUnknown("Workbooks", member);
}

} // namespace zantoro::spreadsheet
