/*
 * Starts a hidden spreadsheet application through automation, hands out new workbooks and shuts
 * the application down again. The constructor pairs the thread's automation initialisation with
 * Release, which runs either in its own catch block or in the destructor. App and Workbooks stand
 * for the running application, and both are emptied by Quit.
 */
#include "office/ExcelApp.h"

#include "office/ComAppFactory.h"
#include "office/WorkBook.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/core/Exception.h"
#include "store/logger.h"

namespace zantoro {

TExcelApp::TExcelApp()
{
    // Stands outside the try: if this call itself raises, Release must not undo an initialisation
    // that never completed.
    automation::InitializeThread();
    try {
        int isMicrosoft = 0;
        if (!CreateComApp(TComAppType::catExcel, App, isMicrosoft)) {
            Log("请安装金山WPS或者微软Excel之一后再运行");
            throw Exception("启动Excel/WPS表格失败，请先安装金山WPS或微软Office软件！");
        }
        App.Put("Visible", false);
        App.Put("ScreenUpdating", false);
        App.Put("DisplayAlerts", false);
        Workbooks = App.Get("Workbooks");
    } catch (...) {
        // The destructor does not run for a failed constructor: an
        // application that did start is told to quit here, and the thread's
        // initialisation stays paired.
        Release();
        throw;
    }
}

TExcelApp::~TExcelApp()
{
    Release();
}

void TExcelApp::Release() noexcept
{
    // Quit may raise, and an exception leaving this noexcept function would end the program, so it
    // is swallowed here.
    if (App.IsObject()) {
        try {
            Quit();
        } catch (...) {
        }
    }
    // Quit leaves both references set when its call fails. They must be gone before the thread's
    // automation is uninitialised.
    App = automation::Variant();
    Workbooks = automation::Variant();
    automation::UninitializeThread();
}

void TExcelApp::Quit()
{
    if (!App.IsObject())
        return;
    App.Call("Quit");
    App = automation::Variant();
    Workbooks = automation::Variant();
}

std::unique_ptr<TWorkBook> TExcelApp::AddWorkbook()
{
    try {
        automation::Variant book = Workbooks.Call("Add");
        // Raised inside the try, so the caller sees it with the prefix: "创建新工作簿失败：未得到工作簿对象".
        if (!book.IsObject())
            throw Exception("未得到工作簿对象");
        return std::make_unique<TWorkBook>(book);
    } catch (const std::exception& e) {
        throw Exception("创建新工作簿失败：" + std::string(e.what()));
    }
}

} // namespace zantoro
