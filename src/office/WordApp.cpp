/*
 * Runs a hidden word processor through automation and opens documents in it. The constructor
 * initialises the thread and starts the application; Release undoes both, from the destructor or
 * after a failed start. Quit can also be called earlier, since it empties App and Release then
 * finds nothing to quit.
 */
#include "office/WordApp.h"

#include "office/ComAppFactory.h"
#include "platform/automation/ClassRegistry.h"
#include "platform/core/Exception.h"
#include "store/FileTool.h"
#include "store/logger.h"

namespace zantoro {

using automation::Variant;

namespace {

void CheckExists(const std::string& path)
{
    // Checked before the automation call, so a missing file is reported with its path.
    if (!TFileTool::FileExists(path))
        throw Exception("文档路径不存在，无法打开：" + path);
}

} // namespace

TWordApp::TWordApp()
{
    // Outside the try, so Release runs only after a completed initialisation.
    automation::InitializeThread();
    try {
        if (!CreateComApp(TComAppType::catWord, App, IsMicrosoft)) {
            Log("文档调用失败，请安装金山WPS或微软OFFICE!");
            throw Exception("启动Word/WPS失败，请先安装金山WPS或微软Office软件！");
        }
        App.Put("Visible", false);
        App.Put("ScreenUpdating", false);
        try {
            App.Get("Options").Put("CheckSpellingAsYouType", false);
            App.Get("Options").Put("CheckGrammarAsYouType", false);
            App.Get("Options").Put("Pagination", false);
            App.Put("DisplayAlerts", 0);
        } catch (const std::exception&) {
            // Options and alerts only tune the application; any of them may
            // be missing.
        }
        Documents = App.Get("Documents");
    } catch (...) {
        // The destructor does not run for a failed constructor: quit what
        // was started and keep initialise/uninitialise balanced.
        Release();
        throw;
    }
}

TWordApp::~TWordApp()
{
    Release();
}

void TWordApp::Release()
{
    Quit();
    // The references must be released while automation is still initialised on this thread.
    App = Variant();
    Documents = Variant();
    automation::UninitializeThread();
}

void TWordApp::Quit()
{
    if (App.IsUnassigned())
        return;
    try {
        App.Call("Quit");
    } catch (const std::exception& e) {
        Log(std::string("TWordApp.Quit: 退出Word/WPS时出错（可忽略）: ") + e.what());
    }
    // Reached after a failed quit as well, so the application is not asked twice.
    App = Variant();
    Documents = Variant();
}

std::unique_ptr<TDocument> TWordApp::OpenDocument(const std::string& path)
{
    CheckExists(path);
    Log("正在打开文档：" + path);
    auto doc = std::make_unique<TDocument>(Documents.Call("Open", {path}));
    doc->ReadOnly = false;
    return doc;
}

std::unique_ptr<TDocument> TWordApp::OpenDocumentReadOnly(const std::string& path)
{
    CheckExists(path);
    TLogger::Debug("只读打开文档：" + path);
    // The omitted second argument holds its place so that true lands on the third, Word's
    // ReadOnly.
    auto doc = std::make_unique<TDocument>(Documents.Call("Open", {path, Variant::Omitted(), true}));
    doc->ReadOnly = true;
    return doc;
}

} // namespace zantoro
