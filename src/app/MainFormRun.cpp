/*
 * Carries a check from the button click to the closing summary in the log. btnCheckClick tests the
 * connection, clears what the previous run left, lists the files, hands them to CheckFiles and
 * then reports from the counters gathered in members. Window messages are processed during the
 * run, so a click on the same button arrives inside the first call and is taken as a wish to
 * abort. An abort only sets a flag; the controls come back when the first call returns.
 */
#include "ai/LumetraTask.h"
#include "app/Dialogs.h"
#include "app/FileSelector.h"
#include "app/LogMemo.h"
#include "app/MainForm.h"
#include "app/ProgressBarWithTextUnit.h"
#include "app/RunFormat.h"
#include "app/ScopeExit.h"
#include "platform/core/Ascii.h"
#include "platform/core/MainThread.h"
#include "platform/os/KeepAwake.h"
#include "store/AIConnection.h"
#include "store/AIConnectionDB.h"
#include "store/SQLiteManager.h"
#include "store/logger.h"

#include <QComboBox>
#include <QMenu>
#include <QPushButton>

namespace zantoro {

void TForm1::ProcessMessages()
{
    // The pipeline asks once per chapter and table slice; the window
    // repaints and answers at a screen's rate.
    mainthread::ProcessEventsPaced();
}

// btnCheck is left out on purpose: it has to stay clickable during a run, since it is then the
// abort button. The menus are switched through their menuAction, the entry in the menu bar, so a
// disabled menu cannot be opened at all.
void TForm1::SetControlsEnabled(bool enabled)
{
    fileSelector1->setEnabled(enabled);
    cmbConnection->setEnabled(enabled);
    cmbBatchSize->setEnabled(enabled);
    btnBatchHelp->setEnabled(enabled);
    cmbThreadCount->setEnabled(enabled);
    btnThreadHelp->setEnabled(enabled);
    btnManageConnection->setEnabled(enabled);
    mnuFile->menuAction()->setEnabled(enabled);
    mnuSettings->menuAction()->setEnabled(enabled);
    mnuRecord->menuAction()->setEnabled(enabled);
    mnuHelp->menuAction()->setEnabled(enabled);
}

void TForm1::KeepSystemAwake()
{
    // A request already held is kept, so repeated calls never stack and one release is enough.
    if (!AwakeRequest)
        AwakeRequest = std::make_unique<os::KeepAwake>("AI检查正在进行");
}

void TForm1::ReleaseSystemAwake()
{
    // Resetting an empty pointer does nothing, so this may be called when no request is held.
    AwakeRequest.reset();
}

void TForm1::btnCheckClick()
{
    // FChecking tells the two meanings of the click apart. Without this branch a click during a
    // run would start a second run nested in the first.
    if (FChecking) {
        AskToAbort();
        return;
    }
    if (!fileSelector1->HasFiles()) {
        ui::ShowMessage(this, ui::BoxKind::Information, ui::AppTitle(), QStringLiteral("请先选择文件或目录。"));
        return;
    }
    // Set before the connection test, which processes window messages: a click arriving then must
    // already find the flag.
    FChecking = true;
    btnCheck->setText(QStringLiteral("中止"));
    // Covers the early returns below as well as the normal end. It also restores the caption and
    // the disabled state that AskToAbort leaves on the button.
    ScopeExit end([this] {
        FChecking = false;
        btnCheck->setEnabled(true);
        btnCheck->setText(QStringLiteral("检查"));
        SetControlsEnabled(true);
        ReleaseSystemAwake();
    });

    const std::uint64_t start = TickCount64();
    SetLogMemo(memoLog);
    // Stored before the connection test, so the choice is remembered even if the run does not
    // start. An empty id leaves the stored one alone.
    if (CheckDB && CheckDB->IsInitialized()) {
        const std::string id = SelectedConnectionId();
        if (!id.empty())
            SetAppSetting("last_connection_id", id);
    }
    KeepSystemAwake();
    if (!ConnectionReadyForRun())
        return;
    // The test processed window messages; the selection may not change
    // during a run, but the object is looked up again to be safe.
    const TAIConnection* conn = CurrentConnection();
    if (!conn)
        return;

    // Comes after the connection test, so a start that is refused keeps the previous log and
    // results on screen. It must come before GetFiles, because it clears UnreadableFiles, which
    // GetFiles fills.
    ResetForRun();
    SetControlsEnabled(false);
    Log("开始使用AI检查文档（仅限于错别字、标点符号、病句等文字错误）...");
    Log("使用连接: " + conn->Name + " [模型名称: " + conn->ModelName + "]");

    std::vector<std::string> leftovers;
    // leftovers is only logged here, while UnreadableFiles is a member because WriteRunSummary
    // lists it again at the end.
    const std::vector<std::string> files = fileSelector1->GetFiles(&leftovers, &UnreadableFiles);
    for (const std::string& path : leftovers)
        Log("跳过检查临时副本文件（上次检查中断时遗留，可删除）: " + path);
    for (const TUnreadableFile& f : UnreadableFiles)
        Log("跳过无法检查的文件: " + f.path + "（" + f.reason + "）");
    // FileIndex is 0 after the reset, so with 12 files the bar starts at "0/12".
    FileCount = static_cast<int>(files.size());
    UpdateFileProgress();
    UpdateChapterProgress();
    FillDocGrid(files);
    // An empty list is not an early return: the run goes on to the message below and still writes
    // its summary.
    CheckFiles(files);
    if (files.empty())
        Log("未找到Word文档");
    Log("所有文档AI检查结束");
    WriteRunSummary(start);
    StatusChapter.clear();
    ShowIdlePanels(QStringLiteral("AI连接: 空闲"));
}

void TForm1::AskToAbort()
{
    if (!ui::Confirm(this, ui::BoxKind::Question, QStringLiteral("中止检查"),
                     QStringLiteral("确定要中止当前AI检查吗？\n中止后，未完成的部分将不再检查。"),
                     QStringLiteral("确定"), QStringLiteral("取消")))
        return;
    // Nothing is stopped here. FChecking stays true until btnCheckClick returns.
    FAbortRequested = true;
    // Prevents a second question while the run winds down.
    btnCheck->setEnabled(false);
    btnCheck->setText(QStringLiteral("中止中…"));
    mainthread::ProcessEvents();
}

// Returns true when the run may go on, which includes a failed test the user chose to ignore. The
// stored settings are checked first, so the test call is made only with address, key and model
// name filled in.
bool TForm1::ConnectionReadyForRun()
{
    TAIConnection* conn = CurrentConnection();
    if (!conn) {
        ui::ShowMessage(this, ui::BoxKind::Information, ui::AppTitle(),
                        QStringLiteral("请先配置AI连接（点击\"管理连接\"按钮或菜单[设置→连接管理]）"));
        return false;
    }
    // A key that could not be decrypted loads empty; say why rather than
    // only that it is empty.
    if (const std::string notice = ConnManager ? ConnManager->UnreadableKeyNotice(conn->Id) : std::string();
        !notice.empty()) {
        ui::ShowMessage(this, ui::BoxKind::Error, ui::AppTitle(),
                        QStringLiteral("当前AI连接\"") + QString::fromStdString(conn->Name) + QStringLiteral("\"的") +
                            QString::fromStdString(notice) +
                            QStringLiteral("（点击\"管理连接\"按钮或菜单[设置→连接管理]）"));
        return false;
    }
    // Values of blanks only count as empty. The trimming serves the comparison; the connection
    // itself is not changed.
    if (TrimText(conn->ApiUrl).empty() || TrimText(conn->ApiKey).empty()) {
        ui::ShowMessage(this, ui::BoxKind::Information, ui::AppTitle(),
                        QStringLiteral("当前AI连接的API地址或API密钥为空，请检查连接配置"));
        return false;
    }
    if (TrimText(conn->ModelName).empty()) {
        ui::ShowMessage(this, ui::BoxKind::Information, ui::AppTitle(),
                        QStringLiteral("当前AI连接的模型名为空，请检查连接配置"));
        return false;
    }
    std::string errorText;
    if (TestConnection(*conn, errorText))
        return true;
    const QString text = QStringLiteral("AI连接测试失败：\n") + QString::fromStdString(errorText) +
                         QStringLiteral("\n\n是否仍然继续检查？");
    return ui::Confirm(this, ui::BoxKind::Warning, ui::AppTitle(), text, QStringLiteral("仍然继续"),
                       QStringLiteral("取消"));
}

void TForm1::ResetForRun()
{
    memoLog->ClearLines();
    // The object is created once and then reset in place, so other holders of the shared pointer
    // keep counting into the same one.
    if (!Stats)
        Stats = std::make_shared<TAIClientStats>();
    Stats->Reset();
    TotalBytes = 0;
    ProcessedFiles = 0;
    ProcessedNames.clear();
    SkippedNames.clear();
    UnreadableFiles.clear();
    ResultFiles.clear();
    StatusChapter.clear();
    RunFailedTasks = 0;
    RunCancelledTasks = 0;
    FAbortRequested = false;
    FileCount = 0;
    FileIndex = 0;
    ChapterCount = 0;
    ChapterIndex = 0;

    for (TProgressBarWithText* bar : {pbFileProgress, pbChapterProgress, pbThreadProgress}) {
        bar->SetPosition(0);
        bar->SetBarText(QStringLiteral("0/0"));
    }
    // Otherwise the orange of a failed task would carry over into the new run until the next
    // UpdateAiProgress.
    pbThreadProgress->SetBarColor(TProgressBarWithText::DefaultBarColor());
    ShowIdlePanels(QStringLiteral("AI连接: 就绪"));
}

void TForm1::ShowIdlePanels(const QString& connectionText)
{
    SetPanelText(0, QStringLiteral("文档: -"));
    SetPanelText(1, connectionText);
    SetPanelText(2, QStringLiteral("活跃线程数:0"));
    SetPanelText(3, QStringLiteral("章节: 无"));
    SetPanelText(4, QStringLiteral("段落: 0/0"));
    // Laid out at once, not queued as in ShowChapterStatus, since this is not called per
    // paragraph.
    LayoutStatusPanels();
}

// start is the TickCount64 value taken when the run began. Everything else comes from members, so
// this has to run after CheckFiles and before the next ResetForRun.
void TForm1::WriteRunSummary(std::uint64_t start)
{
    Log("============ 本次执行总结 ============");
    Log("检查文件：" + std::to_string(ProcessedFiles) + " 个，共 " + FormatFileSize(TotalBytes) + "，文件名：");
    for (const std::string& name : ProcessedNames)
        Log("  " + name);
    if (!SkippedNames.empty()) {
        Log("跳过已检查文件：" + std::to_string(SkippedNames.size()) + " 个，文件名：");
        for (const std::string& name : SkippedNames)
            Log("  " + name);
    }
    if (!UnreadableFiles.empty()) {
        Log("未能检查的文件：" + std::to_string(UnreadableFiles.size()) + " 个，文件名：");
        for (const TUnreadableFile& f : UnreadableFiles)
            Log("  " + f.path + "（" + f.reason + "）");
    }
    Log("发送字节数统计: " + FormatFileSize(Stats->BytesSent()));
    Log("检查过程AI调用次数: " + std::to_string(Stats->CallCount()) + " 次");
    // What did not reach the service, or did not come back, is said apart.
    if (Stats->UndeliveredCount() > 0)
        Log("未能送达AI服务的调用: " + std::to_string(Stats->UndeliveredCount()) +
            " 次（无法连接到AI服务，未计入发送字节数和调用次数）");
    if (RunFailedTasks > 0)
        Log("检查失败的任务: " + std::to_string(RunFailedTasks) + " 个（所涉章节未检查，下次检查时重新发送）");
    if (RunCancelledTasks > 0)
        Log("中止时取消的任务: " + std::to_string(RunCancelledTasks) + " 个（所涉章节未检查，下次检查时重新发送）");
    // A total of 0 has two causes, told apart by the call count: with 0 calls it is a true zero,
    // with 3 calls the replies carried no token figures.
    if (Stats->TotalTokens() > 0)
        Log("消耗token数: " + std::to_string(Stats->TotalTokens()));
    else if (Stats->CallCount() == 0)
        Log("消耗token数: 0"); // nothing was asked, so nothing went unreported
    else
        Log("消耗token数: 0（AI未返回token统计字段）");
    Log("总耗时: " + FormatDuration(TickCount64() - start));
    // Each path gets a line of its own without indent, so it can be copied whole.
    if (!ResultFiles.empty()) {
        Log("生成的检查结果Excel表格如下，可复制路径在文件管理器中打开，也可在检查进度页签中双击原文件打开检查结"
            "果文件：");
        for (const std::string& path : ResultFiles)
            Log(path);
    }
    Log("注意：校对结果由AI生成，可能存在错误或遗漏，仅供人工复核参考，请确认无误后再应用。");
    Log("==================================");
}

} // namespace zantoro
