/*
 * Keeps the connection combo, the connection menu and the thread and chunk-size combos in step
 * with the connection store, and runs the connection test. The selected row leads through ConnIds
 * to an id, and that id both finds the connection in the store and forms the key its settings are
 * saved under. So the store has to be loaded before the combo and menu are filled, and a row
 * selected before the two setting combos are loaded. The test runs while a local loop keeps
 * processing events, so the caller gets its result as a plain return value.
 */
#include "ai/PlainHttp.h"
#include "app/Dialogs.h"
#include "app/MainForm.h"
#include "app/QuickGuide.h"
#include "app/RunFormat.h"
#include "app/workflow/ChunkSize.h"
#include "app/workflow/ConnectionTest.h"
#include "app/workflow/DocumentRules.h"
#include "platform/core/Ascii.h"
#include "store/AIConnectionDB.h"
#include "store/SQLiteManager.h"
#include "store/logger.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <thread>

namespace zantoro {

// ConnIds runs parallel to the combo's rows, so the row number indexes it directly. With no row
// selected Qt reports -1, and the result is an empty string, which CurrentConnection takes as no
// connection.
std::string TForm1::SelectedConnectionId() const
{
    const int index = cmbConnection->currentIndex();
    if (index >= 0 && index < static_cast<int>(ConnIds.size()))
        return ConnIds[static_cast<std::size_t>(index)];
    return {};
}

void TForm1::FillConnectionCombo()
{
    cmbConnection->clear();
    ConnIds.clear();
    if (!ConnManager)
        return;
    // A null entry adds neither a row nor an id, which keeps the combo and ConnIds aligned.
    for (int i = 0; i < ConnManager->Count(); ++i) {
        const TAIConnection* c = ConnManager->GetItem(i);
        if (!c)
            continue;
        cmbConnection->addItem(QString::fromStdString(c->Name));
        ConnIds.push_back(c->Id);
    }
    // The first row is the fallback, or -1 for an empty list; the store's default connection
    // replaces it when its id is among the rows.
    int select = ConnIds.empty() ? -1 : 0;
    if (const TAIConnection* def = ConnManager->GetDefault()) {
        const auto it = std::find(ConnIds.begin(), ConnIds.end(), def->Id);
        if (it != ConnIds.end())
            select = static_cast<int>(it - ConnIds.begin());
    }
    cmbConnection->setCurrentIndex(select);
}

void TForm1::BuildConnectionMenu()
{
    // actions() returns the list by value, so removing and deleting actions inside the loop does
    // not disturb the iteration.
    for (QAction* a : mnuCurrentConnection->actions()) {
        mnuCurrentConnection->removeAction(a);
        delete a;
    }
    if (!ConnManager)
        return;
    for (int i = 0; i < ConnManager->Count(); ++i) {
        const TAIConnection* c = ConnManager->GetItem(i);
        if (!c)
            continue;
        const QString caption =
            (c->IsDefault ? QStringLiteral("★ ") : QStringLiteral("  ")) + QString::fromStdString(c->Name);
        auto* item = new QAction(caption, mnuCurrentConnection);
        // The click handler uses this number as a combo row, so the menu and the combo must walk
        // the store in the same order.
        item->setData(i);
        connect(item, &QAction::triggered, this,
                [this, item] { RunHandler([this, item] { mnuCurrentConnectionClick(item); }); });
        mnuCurrentConnection->addAction(item);
    }
}

// The pointer is looked up in the store on each call and stays the store's property; callers must
// handle nullptr.
TAIConnection* TForm1::CurrentConnection() const
{
    if (!ConnManager)
        return nullptr;
    const std::string id = SelectedConnectionId();
    if (id.empty())
        return nullptr;
    return ConnManager->FindById(id);
}

// Gives each connection its own settings: base "batch_size" with id "a1" becomes "batch_size_a1".
// With no connection the bare base is the key.
std::string TForm1::ConnSettingKey(const std::string& base) const
{
    const TAIConnection* c = CurrentConnection();
    return c ? base + "_" + c->Id : base;
}

void TForm1::LoadThreadCountCombo()
{
    cmbThreadCount->clear();
    for (int n : ThreadCountChoices)
        cmbThreadCount->addItem(n == 0 ? QStringLiteral("自动") : QString::number(n));
    const int value = ThreadCountSetting(GetAppSetting(ConnSettingKey("thread_count"), "0"));
    // A value that matches none of the choices leaves row 0, the automatic one; a value of 8
    // selects row 4.
    int index = 0;
    for (std::size_t i = 0; i < ThreadCountChoices.size(); ++i)
        if (ThreadCountChoices[i] == value)
            index = static_cast<int>(i);
    cmbThreadCount->setCurrentIndex(index);
}

// Offers only the sizes within the limit derived from the connection's context length and selects
// the largest that does not exceed the saved one. With a limit of 20480 bytes and 48 saved, the
// rows are 8, 12 and 16 KB, and 16 is selected.
void TForm1::LoadBatchSizeCombo()
{
    cmbBatchSize->clear();
    const TAIConnection* conn = CurrentConnection();
    if (!conn) {
        cmbBatchSize->setCurrentIndex(-1);
        cmbBatchSize->setEnabled(false);
        return;
    }
    cmbBatchSize->setEnabled(true);
    const int limit = RecommendedChunkBytes(conn->ContextLength);
    const std::string key = ConnSettingKey("batch_size");
    const int saved = SettingIntOr(GetAppSetting(key, "48"), 48);
    int chosen = 8;
    int chosenIndex = 0;
    for (int kb : ChunkSizeChoicesKB) {
        if (kb * 1024 > limit)
            continue;
        cmbBatchSize->addItem(QStringLiteral("%1 KB").arg(kb));
        if (kb <= saved) {
            chosen = kb;
            chosenIndex = cmbBatchSize->count() - 1;
        }
    }
    // A limit below 8192 bytes rules out the whole list; 8 KB is then offered regardless, so the
    // combo is never empty while a connection is selected.
    if (cmbBatchSize->count() == 0) {
        cmbBatchSize->addItem(QStringLiteral("8 KB"));
        chosen = 8;
        chosenIndex = 0;
    }
    cmbBatchSize->setCurrentIndex(chosenIndex);
    // The adjusted size is written back so that the stored setting agrees with the row shown: in
    // the case of 48 saved and 16 selected, "16" replaces it.
    if (chosen != saved)
        SetAppSetting(key, std::to_string(chosen));
}

// Both loaders build their keys from the current selection, so this must run after the combo's row
// has changed.
void TForm1::cmbConnectionChange()
{
    if (CheckDB) {
        LoadThreadCountCombo();
        LoadBatchSizeCombo();
    }
}

void TForm1::cmbBatchSizeChange()
{
    if (cmbBatchSize->currentIndex() < 0)
        return;
    QString text = cmbBatchSize->currentText();
    // The number is read back from the row's text, so the suffix must match the one
    // LoadBatchSizeCombo adds: "16 KB" is stored as "16".
    text.remove(QStringLiteral(" KB"));
    const int kb = SettingIntOr(text.toStdString(), 48);
    SetAppSetting(ConnSettingKey("batch_size"), std::to_string(kb));
    Log("分块大小默认值已设置为: " + std::to_string(kb) + " KB");
}

void TForm1::cmbThreadCountChange()
{
    const int index = cmbThreadCount->currentIndex();
    if (index < 0 || index >= static_cast<int>(ThreadCountChoices.size()))
        return;
    const int n = ThreadCountChoices[static_cast<std::size_t>(index)];
    SetAppSetting(ConnSettingKey("thread_count"), std::to_string(n));
    Log(std::string("并发线程数默认值已设置为: ") + (n == 0 ? std::string("自动") : std::to_string(n)));
}

void TForm1::btnBatchHelpClick()
{
    ui::ShowMessage(this, ui::BoxKind::Information, QStringLiteral("分块大小说明"), BatchHelpText());
}

void TForm1::btnThreadHelpClick()
{
    ui::ShowMessage(this, ui::BoxKind::Information, QStringLiteral("最大并发数说明"), ThreadHelpText());
}

void TForm1::mnuCurrentConnectionClick(QAction* item)
{
    if (!item)
        return;
    // ok tells an action without a usable number from one that holds 0, which is a valid row.
    bool ok = false;
    const int tag = item->data().toInt(&ok);
    if (!ok || tag < 0 || tag >= cmbConnection->count())
        return;
    cmbConnection->setCurrentIndex(tag);
    // The per-connection choices follow the selection, as a choice in the combo does.
    cmbConnectionChange();
}

// The order matters: the combo and the menu are built from the reloaded store. Filling the combo
// selects the default connection, then the previous id takes over if it still exists; otherwise
// the default stays.
void TForm1::ReloadConnections(const std::string& previousId)
{
    if (!ConnManager)
        return;
    ConnManager->LoadAll();
    FillConnectionCombo();
    BuildConnectionMenu();
    if (!previousId.empty()) {
        const auto it = std::find(ConnIds.begin(), ConnIds.end(), previousId);
        if (it != ConnIds.end())
            cmbConnection->setCurrentIndex(static_cast<int>(it - ConnIds.begin()));
    }
    if (CheckDB) {
        LoadThreadCountCombo();
        LoadBatchSizeCombo();
    }
}

bool TForm1::TestConnection(TAIConnection& conn, std::string& errorMessage)
{
    errorMessage.clear();
    const std::string url = TrimText(conn.ApiUrl);
    const std::string key = TrimText(conn.ApiKey);
    const std::string model = TrimText(conn.ModelName);
    if (url.empty() || key.empty() || model.empty()) {
        errorMessage = "API地址、API密钥和模型名不能为空";
        return false;
    }
    // The warning is only logged; the test goes ahead.
    if (const std::string warning = PlainHttpWarning(url); !warning.empty())
        Log(warning);

    // The test lives on this stack frame and the wait borrows it by reference. The wait returns
    // only once the test has finished, so the result is read after that.
    TConnectionTest test(url, key, model);
    test.Start();
    WaitForConnectionTest(test);
    if (!test.Succeeded())
        errorMessage = test.Error();
    return test.Succeeded();
}

void TForm1::WaitForConnectionTest(TConnectionTest& test)
{
    // A quick answer ends the wait before anything is shown; a slow one gets
    // a modal window whose "取消" ends the test at once. Until that window
    // shows, input is held back, so no click starts anything meanwhile; then
    // modality keeps it to the window.
    constexpr auto kShowAfter = std::chrono::milliseconds(300);
    const auto started = std::chrono::steady_clock::now();
    QWidget* owner = QApplication::activeWindow() ? QApplication::activeWindow() : this;
    QDialog waiting(owner);
    waiting.setObjectName(QStringLiteral("dlgConnectionTest"));
    waiting.setWindowTitle(QStringLiteral("测试连接"));
    // Its text alone would make it narrower than the title bar's title and buttons.
    waiting.setMinimumWidth(360);
    waiting.setWindowModality(Qt::ApplicationModal);
    auto* layout = new QVBoxLayout(&waiting);
    layout->addWidget(new QLabel(QStringLiteral("正在测试AI连接，请稍候…"), &waiting));
    auto* cancel = new QPushButton(QStringLiteral("取消"), &waiting);
    cancel->setObjectName(QStringLiteral("btnCancelConnectionTest"));
    layout->addWidget(cancel, 0, Qt::AlignRight);
    connect(cancel, &QPushButton::clicked, &waiting, [&test] { test.Cancel(); });
    // Closing the window (Esc, the title bar) cancels as well.
    connect(&waiting, &QDialog::rejected, &waiting, [&test] { test.Cancel(); });
    bool shown = false;
    // Cancelling does not leave the loop by itself; it still runs until the test reports that it
    // has finished. As shown stays true, a window closed by the user is not opened again.
    while (!test.Finished()) {
        if (!shown && std::chrono::steady_clock::now() - started >= kShowAfter) {
            waiting.show();
            shown = true;
        }
        QCoreApplication::processEvents(shown ? QEventLoop::AllEvents : QEventLoop::ExcludeUserInputEvents);
        // processEvents returns at once when nothing is pending, so the short sleep keeps the loop
        // from occupying a processor core.
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

} // namespace zantoro
