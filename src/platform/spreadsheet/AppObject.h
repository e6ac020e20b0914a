#pragma once

#include "platform/automation/Object.h"

#include <memory>
#include <vector>

namespace zantoro::spreadsheet {

class BookObject;

// The spreadsheet application: its switches, its open workbooks and the
// active one. After Quit every member but Quit fails, as a quit application
// no longer answers.
class AppObject : public automation::Object {
public:
    automation::Variant Invoke(automation::InvokeKind kind, const std::string& member,
                               const automation::Args& args) override;

    void CheckRunning() const;
    std::shared_ptr<BookObject> AddBook();
    const std::vector<std::shared_ptr<BookObject>>& Books() const { return books_; }
    void RemoveBook(const BookObject* book);
    void ActivateBook(const std::shared_ptr<BookObject>& book);
    std::shared_ptr<BookObject> ActiveBook() const;

private:
    void Quit();

    bool visible_ = false;
    bool screenUpdating_ = true;
    bool displayAlerts_ = true;
    bool quit_ = false;
    std::vector<std::shared_ptr<BookObject>> books_;
    std::weak_ptr<BookObject> active_;
};

// The application's Workbooks collection.
class WorkbooksObject : public automation::Object {
public:
    explicit WorkbooksObject(std::shared_ptr<AppObject> app) : app_(std::move(app)) {}
    automation::Variant Invoke(automation::InvokeKind kind, const std::string& member,
                               const automation::Args& args) override;

private:
    std::shared_ptr<AppObject> app_;
};

} // namespace zantoro::spreadsheet
