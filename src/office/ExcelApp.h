#pragma once

#include "office/WorkBook.h"
#include "platform/automation/Variant.h"

#include <memory>

namespace zantoro {

// The spreadsheet application, started hidden, without screen updates and
// without alerts, for writing result workbooks. Destroying it quits the
// application, so it is freed after every workbook and sheet it handed out.
// Main thread only; created and destroyed on the same thread.
class TExcelApp {
public:
    // Starts the WPS spreadsheet or else Excel. Raises Exception
    // "启动Excel/WPS表格失败，请先安装金山WPS或微软Office软件！" when neither
    // starts; an automation error of the start-up settings passes through.
    TExcelApp();
    virtual ~TExcelApp();
    TExcelApp(const TExcelApp&) = delete;
    TExcelApp& operator=(const TExcelApp&) = delete;

    // Quits the application when one is held, then lets it go. Errors pass
    // to the caller.
    void Quit();

    // A new workbook; raises Exception "创建新工作簿失败：" + message.
    std::unique_ptr<TWorkBook> AddWorkbook();

    bool IsRunning() const { return App.IsObject(); }

private:
    void Release() noexcept;

    automation::Variant App;
    automation::Variant Workbooks;
};

} // namespace zantoro
