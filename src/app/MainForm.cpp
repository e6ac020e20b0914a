/*
 * Builds the main window, opens what the program needs at start-up and takes it down again in a
 * fixed order. The constructor only makes the controls, menus and status bar; FormCreate is a
 * separate step that relies on them, opens the two databases, loads the connections and starts the
 * notification check. FormDestroy releases users before the databases they use, and also copes
 * with a start-up that stopped halfway. User actions and timer ticks run through RunHandler, which
 * turns an exception into a message box. LayoutStatusPanels and the mouse code share the panel
 * widths in PanelWidths.
 */
#include "app/MainForm.h"

#include "ai/LumetraTask.h"
#include "app/Dialogs.h"
#include "app/DocRun.h"
#include "app/FileSelector.h"
#include "app/LogMemo.h"
#include "app/ProgressBarWithTextUnit.h"
#include "app/ProgressGrids.h"
#include "app/QuickGuide.h"
#include "app/StartDatabases.h"
#include "app/TlsPreload.h"
#include "app/workflow/DocCheckState.h"
#include "platform/core/Exception.h"
#include "platform/os/KeepAwake.h"
#include "platform/widgets/Contrast.h"
#include "platform/widgets/ScreenFit.h"
#include "store/AIConnectionDB.h"
#include "store/FileTool.h"
#include "store/SQLiteManager.h"
#include "store/logger.h"
#include "windows/NotificationChecker.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <random>

namespace zantoro {

namespace {

QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    // Without this, QLabel guesses the format, and a text that looks like HTML would be rendered
    // as such.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QComboBox* MakeCombo(QWidget* parent, const char* name)
{
    auto* combo = new QComboBox(parent);
    combo->setObjectName(QString::fromLatin1(name));
    combo->setEditable(false);
    return combo;
}

QPushButton* MakeButton(QWidget* parent, const char* name, const QString& text)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

// Starts empty at position 0. The background is read from the parent's palette once, at creation.
TProgressBarWithText* MakeBar(QWidget* parent, const char* name)
{
    auto* bar = new TProgressBarWithText(parent);
    bar->setObjectName(QString::fromLatin1(name));
    bar->SetPosition(0);
    bar->SetBarColor(TProgressBarWithText::DefaultBarColor());
    bar->SetBgColor(parent->palette().color(QPalette::Button));
    bar->SetTextColor(Qt::black);
    bar->setMinimumHeight(20);
    return bar;
}

} // namespace

// Slots call their handlers through this because Qt does not support exceptions that pass through
// its event loop. A std::exception is shown with its message, anything else with a general text.
void TForm1::RunHandler(const std::function<void()>& handler)
{
    // An error no handler catches is shown by the application-wide error box,
    // and the window stays open.
    try {
        handler();
    } catch (const std::exception& e) {
        ui::ShowMessage(this, ui::BoxKind::Error, ui::AppTitle(), QString::fromStdString(ErrorMessage(e)));
    } catch (...) {
        ui::ShowMessage(this, ui::BoxKind::Error, ui::AppTitle(), QStringLiteral("未知错误"));
    }
}

TForm1::TForm1(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("Form1"));
    setWindowTitle(QStringLiteral("Zantoro"));
    resize(1376, 749);
    widgets::FitToScreen(*this);
    CreateControls();
    CreateMenus();
    CreateStatusBar();
}

// The call does nothing when FormDestroy has already run. It must happen here, while the child
// widgets it touches still exist; the QMainWindow base deletes them later.
TForm1::~TForm1()
{
    FormDestroy();
}

void TForm1::CreateControls()
{
    auto* central = new QWidget(this);
    central->setObjectName(QStringLiteral("centralWidget"));
    setCentralWidget(central);
    auto* outer = new QVBoxLayout(central);
    outer->setContentsMargins(6, 6, 6, 0);
    outer->setSpacing(4);

    // Top band: selection and settings on two rows, the check button beside both.
    auto* top = new QHBoxLayout();
    auto* rows = new QVBoxLayout();
    auto* row1 = new QHBoxLayout();
    lblSelect = MakeLabel(central, "lblSelect", QStringLiteral("选择:"));
    fileSelector1 = new TFileSelector(central);
    fileSelector1->setObjectName(QStringLiteral("fileSelector1"));
    // Word opens macro-enabled documents and templates as well; the engine reads
    // them like .docx.
    fileSelector1->SetFileFilter(QStringLiteral("*.doc;*.docx;*.docm;*.dotx;*.dotm"));
    fileSelector1->SetDialogTitle(QStringLiteral("选择Word文档"));
    fileSelector1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fileSelector1->setFixedHeight(35);
    row1->addWidget(lblSelect);
    row1->addWidget(fileSelector1, 1);

    auto* row2 = new QHBoxLayout();
    lblConnection = MakeLabel(central, "lblConnection", QStringLiteral("AI连接:"));
    cmbConnection = MakeCombo(central, "cmbConnection");
    cmbConnection->setMinimumWidth(200);
    cmbConnection->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    btnManageConnection = MakeButton(central, "btnManageConnection", QStringLiteral("管理连接"));
    bevSep = new QFrame(central);
    bevSep->setObjectName(QStringLiteral("bevSep"));
    bevSep->setFrameShape(QFrame::VLine);
    bevSep->setFrameShadow(QFrame::Sunken);
    lblBatch = MakeLabel(central, "lblBatch", QStringLiteral("单任务内容分块大小:"));
    cmbBatchSize = MakeCombo(central, "cmbBatchSize");
    cmbBatchSize->setMinimumWidth(80);
    btnBatchHelp = MakeButton(central, "btnBatchHelp", QStringLiteral("?"));
    btnBatchHelp->setFixedWidth(28);
    lblThread = MakeLabel(central, "lblThread", QStringLiteral("最大并发数:"));
    cmbThreadCount = MakeCombo(central, "cmbThreadCount");
    cmbThreadCount->setMinimumWidth(70);
    btnThreadHelp = MakeButton(central, "btnThreadHelp", QStringLiteral("?"));
    btnThreadHelp->setFixedWidth(28);
    lblNotification = MakeLabel(central, "lblNotification", QStringLiteral("● 新品推荐"));
    widgets::SetNamedTextColor(*lblNotification, Qt::blue);
    lblNotification->setCursor(Qt::PointingHandCursor);
    row2->addWidget(lblConnection);
    row2->addWidget(cmbConnection);
    row2->addWidget(btnManageConnection);
    row2->addSpacing(4);
    row2->addWidget(bevSep);
    row2->addSpacing(4);
    row2->addWidget(lblBatch);
    row2->addWidget(cmbBatchSize);
    row2->addWidget(btnBatchHelp);
    row2->addSpacing(12);
    row2->addWidget(lblThread);
    row2->addWidget(cmbThreadCount);
    row2->addWidget(btnThreadHelp);
    row2->addSpacing(12);
    row2->addWidget(lblNotification);
    // Takes the spare width, so the controls of this row stay together at the left.
    row2->addStretch(1);

    rows->addLayout(row1);
    rows->addLayout(row2);
    top->addLayout(rows, 1);
    btnCheck = MakeButton(central, "btnCheck", QStringLiteral("检查"));
    QFont checkFont = btnCheck->font();
    checkFont.setBold(true);
    checkFont.setPixelSize(18);
    btnCheck->setFont(checkFont);
    btnCheck->setMinimumWidth(110);
    // Expanding in height makes the button as tall as the two rows beside it.
    btnCheck->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    top->addWidget(btnCheck);
    outer->addLayout(top);

    // Three progress rows.
    auto* progress = new QGridLayout();
    progress->setHorizontalSpacing(6);
    progress->setVerticalSpacing(3);
    lblFileProgress = MakeLabel(central, "lblFileProgress", QStringLiteral("整体进度："));
    pbFileProgress = MakeBar(central, "pbFileProgress");
    lblCurrentDocProgress = MakeLabel(central, "lblCurrentDocProgress", QStringLiteral("当前文档进度："));
    lblChapterExtract = MakeLabel(central, "lblChapterExtract", QStringLiteral("章节提取"));
    pbChapterProgress = MakeBar(central, "pbChapterProgress");
    lblThreadProgress = MakeLabel(central, "lblThreadProgress", QStringLiteral("AI检查"));
    pbThreadProgress = MakeBar(central, "pbThreadProgress");
    // Column 0 holds the row captions, column 1 the names of the two bars of the current document,
    // and column 2 the bars. Only column 2 stretches, so all three bars start and end at the same
    // x whatever the length of the captions.
    progress->addWidget(lblFileProgress, 0, 0);
    progress->addWidget(pbFileProgress, 0, 2);
    progress->addWidget(lblCurrentDocProgress, 1, 0);
    progress->addWidget(lblChapterExtract, 1, 1, Qt::AlignRight);
    progress->addWidget(pbChapterProgress, 1, 2);
    progress->addWidget(lblThreadProgress, 2, 1, Qt::AlignRight);
    progress->addWidget(pbThreadProgress, 2, 2);
    progress->setColumnStretch(2, 1);
    outer->addLayout(progress);

    // Page control over the rest.
    pageControl1 = new QTabWidget(central);
    pageControl1->setObjectName(QStringLiteral("pageControl1"));
    tabSheet1 = new QWidget();
    tabSheet1->setObjectName(QStringLiteral("tabSheet1"));
    tabSheet2 = new QWidget();
    tabSheet2->setObjectName(QStringLiteral("tabSheet2"));
    pageControl1->addTab(tabSheet1, QStringLiteral("日志"));
    pageControl1->addTab(tabSheet2, QStringLiteral("检查进度"));
    pageControl1->setCurrentIndex(0);
    auto* logLayout = new QVBoxLayout(tabSheet1);
    logLayout->setContentsMargins(0, 0, 0, 0);
    memoLog = new TLogMemo(tabSheet1);
    memoLog->setObjectName(QStringLiteral("memoLog"));
    logLayout->addWidget(memoLog);
    auto* gridLayout = new QVBoxLayout(tabSheet2);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(3);
    // Still empty at this point; the member keeps the layout reachable after this method returns.
    ProgressGridLayout = gridLayout;
    outer->addWidget(pageControl1, 1);

    // Only set up here, not started. Once running it ticks twice a second, and FormDestroy stops
    // it before it releases anything the handler might use.
    tmrStatus = new QTimer(this);
    tmrStatus->setObjectName(QStringLiteral("tmrStatus"));
    tmrStatus->setInterval(500);
    connect(tmrStatus, &QTimer::timeout, this, [this] { RunHandler([this] { tmrStatusTimer(); }); });

    connect(btnCheck, &QPushButton::clicked, this, [this] { RunHandler([this] { btnCheckClick(); }); });
    // activated is emitted for a choice by the user only, unlike currentIndexChanged. So the
    // setCurrentIndex call in FormCreate restores the last connection without running the handler;
    // the same holds for the two combos below.
    connect(cmbConnection, &QComboBox::activated, this, [this](int) { RunHandler([this] { cmbConnectionChange(); }); });
    connect(cmbBatchSize, &QComboBox::activated, this, [this](int) { RunHandler([this] { cmbBatchSizeChange(); }); });
    connect(cmbThreadCount, &QComboBox::activated, this,
            [this](int) { RunHandler([this] { cmbThreadCountChange(); }); });
    connect(btnBatchHelp, &QPushButton::clicked, this, [this] { RunHandler([this] { btnBatchHelpClick(); }); });
    connect(btnThreadHelp, &QPushButton::clicked, this, [this] { RunHandler([this] { btnThreadHelpClick(); }); });
    connect(btnManageConnection, &QPushButton::clicked, this,
            [this] { RunHandler([this] { btnManageConnectionClick(); }); });
    // A label has no click signal: the release of the left button over it is the click.
    lblNotification->installEventFilter(this);
}

void TForm1::CreateMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("MainMenu1"));
    // Makes one menu entry. The slot runs long after this lambda has returned, so the handler
    // pointer is captured by value. With the window as context object, the connection ends when
    // the window is destroyed.
    auto addItem = [this](QMenu* menu, const char* name, const QString& caption, void (TForm1::*handler)()) {
        QAction* a = menu->addAction(caption);
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this, handler] { RunHandler([this, handler] { (this->*handler)(); }); });
        return a;
    };
    mnuFile = bar->addMenu(QStringLiteral("文件(&F)"));
    mnuFile->setObjectName(QStringLiteral("mnuFile"));
    addItem(mnuFile, "mnuFileExit", QStringLiteral("退出(&X)"), &TForm1::mnuFileExitClick);

    mnuSettings = bar->addMenu(QStringLiteral("设置(&S)"));
    mnuSettings->setObjectName(QStringLiteral("mnuSettings"));
    addItem(mnuSettings, "mnuConnectionManager", QStringLiteral("连接管理..."), &TForm1::mnuConnectionManagerClick);
    mnuSettings->addSeparator();
    // Created without entries, as the connections are loaded only later, in FormCreate.
    mnuCurrentConnection = mnuSettings->addMenu(QStringLiteral("当前连接"));
    mnuCurrentConnection->setObjectName(QStringLiteral("mnuCurrentConnection"));

    mnuRecord = bar->addMenu(QStringLiteral("记录管理(&R)"));
    mnuRecord->setObjectName(QStringLiteral("mnuRecord"));
    addItem(mnuRecord, "mnuRecordView", QStringLiteral("检查记录管理"), &TForm1::mnuRecordViewClick);

    mnuHelp = bar->addMenu(QStringLiteral("帮助(&H)"));
    mnuHelp->setObjectName(QStringLiteral("mnuHelp"));
    addItem(mnuHelp, "mnuHelpUsage", QStringLiteral("使用帮助"), &TForm1::mnuHelpUsageClick);
    addItem(mnuHelp, "mnuHelpWeChat", QStringLiteral("微信公众号"), &TForm1::mnuHelpWeChatClick);
    addItem(mnuHelp, "mnuHelpRecommend", QStringLiteral("推荐给朋友"), &TForm1::mnuHelpRecommendClick);
    addItem(mnuHelp, "mnuHelpNotifications", QStringLiteral("新品推荐"), &TForm1::mnuHelpNotificationsClick);
    addItem(mnuHelp, "mnuHelpAbout", QStringLiteral("关于(&A)..."), &TForm1::mnuHelpAboutClick);
}

void TForm1::CreateStatusBar()
{
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    // Without tracking, move events arrive only while a button is held, and the hints would not
    // follow a plain hover.
    StatusBar1->setMouseTracking(true);
    StatusBar1->installEventFilter(this);
    setStatusBar(StatusBar1);
    const std::array<QString, 5> texts = {QStringLiteral("文档: -"), QStringLiteral("AI连接: 空闲"),
                                          QStringLiteral("活跃线程数:0"), QStringLiteral("章节: 无"),
                                          QStringLiteral("段落: 0/0")};
    for (std::size_t i = 0; i < StatusPanels.size(); ++i) {
        auto* panel = new QLabel(texts[i], StatusBar1);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setTextFormat(Qt::PlainText);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->setFrameShadow(QFrame::Sunken);
        panel->setMouseTracking(true);
        // A panel covers its part of the bar and gets the mouse events there itself, so the filter
        // is needed on every panel as well as on the bar.
        panel->installEventFilter(this);
        // The Ignored policy drops the text's own width from the layout, so a long text in panel 0
        // cannot force the window wider. The other panels have fixed widths.
        if (i == 0) {
            // Panel 0 takes what the others leave, but never less than 100 pixels.
            panel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            panel->setMinimumWidth(100);
        } else {
            // A starting value, replaced when LayoutStatusPanels measures the texts.
            panel->setFixedWidth(PanelWidths[i]);
        }
        StatusBar1->addWidget(panel, i == 0 ? 1 : 0);
        StatusPanels[i] = panel;
    }
}

// The index counts from 0 at the left to 4 and is used directly as a subscript, so the caller has
// to keep it in that range.
QString TForm1::PanelText(int index) const
{
    return StatusPanels[static_cast<std::size_t>(index)]->text();
}

void TForm1::SetPanelText(int index, const QString& text)
{
    StatusPanels[static_cast<std::size_t>(index)]->setText(text);
}

// Call once, after construction. When a database does not open, the method returns early: the
// managers, grids and run state are then not created, and FormDestroy has to cope with that.
void TForm1::FormCreate()
{
    // Adds the maximized flag and keeps the other state flags.
    setWindowState(windowState() | Qt::WindowMaximized);
    // Set before the first step that may log, so a failed TLS preload already shows in the window.
    SetLogMemo(memoLog);
    // Put in before the first Log call, so the log lines follow below the guide.
    memoLog->setPlainText(QuickGuideText());
    try {
        PreloadTlsLibraries();
    } catch (const std::exception& e) {
        // Not fatal: the failure is logged and start-up goes on.
        Log("!! OpenSSL预初始化失败: " + DescribeException(e));
    }
    btnCheck->setText(QStringLiteral("检查"));
    FChecking = false;
    ConnIds.clear();

    // Comes before the databases, whose files are opened in the data directory.
    EnsureDataDirs();
    const std::string dataDir = GetAppDataDir();

    bool quit = false;
    // Start-up ends without a database; the label then drops its design
    // caption as it does whenever there is nothing unread to count.
    const auto stopStartUp = [this, &quit] {
        // Both controls need the connection database or what is loaded after it, so they are
        // switched off.
        cmbConnection->setEnabled(false);
        btnManageConnection->setEnabled(false);
        UpdateNotificationLabel();
        // Queued, so the window closes from the event loop after FormCreate has returned. With
        // quit unset the window stays open with the two controls disabled.
        if (quit)
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    };
    // The result is used without a null test, so OpenStartDatabase has to return an object even
    // when opening fails; IsInitialized tells the two cases apart. The file name is appended as it
    // is, so dataDir must end with a separator.
    ConnDB = OpenStartDatabase(this, dataDir + "ai_conn.data", QStringLiteral("AI连接数据库初始化失败"), quit);
    if (!ConnDB->IsInitialized()) {
        stopStartUp();
        return;
    }
    CheckDB = OpenStartDatabase(this, dataDir + "lumetra.idx", QStringLiteral("项目数据库初始化失败"), quit);
    if (!CheckDB->IsInitialized()) {
        stopStartUp();
        return;
    }
    // Set before the table and settings calls below, which are handed no database of their own.
    SetGlobalDB(CheckDB.get());
    CreateCheckTables();
    InitDefaultSettings();

    // The manager gets a plain pointer to the database, so it must be gone before ConnDB is;
    // FormDestroy resets them in that order.
    ConnManager = std::make_unique<TAIConnectionManager>(ConnDB.get());
    ConnManager->EnsureTable();
    // The callback holds this window's pointer. That works because the window owns the manager and
    // drops it in FormDestroy.
    ConnManager->SetOnTestConnection(
        [this](TAIConnection& conn, std::string& errorMessage) { return TestConnection(conn, errorMessage); });
    ConnManager->LoadAll();

    FillConnectionCombo();
    BuildConnectionMenu();
    const std::string lastId = GetAppSetting("last_connection_id", "");
    if (!lastId.empty()) {
        // ConnIds runs parallel to the combo's rows: an id found at position 2 selects row 2. An
        // id that is no longer in the list leaves the selection as the combo was filled.
        const auto it = std::find(ConnIds.begin(), ConnIds.end(), lastId);
        if (it != ConnIds.end())
            cmbConnection->setCurrentIndex(static_cast<int>(it - ConnIds.begin()));
    }
    LoadThreadCountCombo();
    LoadBatchSizeCombo();
    LayoutStatusPanels();
    SetupProgressGrids();
    CreateRunState();
    std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
    // The callback is in place before the check starts, so an early result finds it.
    windows::NotificationCallback = [this] { UpdateNotificationLabel(); };
    // Set before the start, so FormDestroy stops the check and clears the callback even if one of
    // the next two calls throws.
    FetcherStarted = true;
    UpdateNotificationLabel();
    windows::StartNotificationCheck();
}

// Safe order from users to used: timer, notification check, connection manager, grids and run
// state, then the databases, and the log target last. Members that start-up did not reach are
// still empty, and resetting them does nothing.
void TForm1::FormDestroy()
{
    if (Destroyed)
        return;
    // Set before the work, so a second call, such as the one from the destructor, returns at once.
    Destroyed = true;
    tmrStatus->stop();
    // CheckDB is null when start-up stopped at the connection database; the choice is then not
    // saved.
    if (CheckDB && CheckDB->IsInitialized()) {
        const std::string id = SelectedConnectionId();
        // With nothing selected the id saved earlier is kept and not overwritten by an empty one.
        if (!id.empty()) {
            try {
                SetAppSetting("last_connection_id", id);
            } catch (...) {
                // Saving the choice must not keep the window from closing.
            }
        }
    }
    if (FetcherStarted) {
        // The fetcher stores its rows and runs its callback on this thread
        // through the process-wide database: it must be gone, and the
        // callback into this window cleared, before the database goes.
        windows::StopNotificationCheck(kFetcherStopWaitMs);
        windows::NotificationCallback = nullptr;
        FetcherStarted = false;
    }
    ConnIds.clear();
    ConnManager.reset();
    DestroyProgressGrids();
    DestroyRunState();
    // Cleared while CheckDB still exists, so the global pointer does not outlast the object behind
    // it.
    SetGlobalDB(nullptr);
    // Destructors are noexcept: closing a database never throws here.
    CheckDB.reset();
    ConnDB.reset();
    // Another target may have been set in the meantime; that one is left in place.
    if (LogMemo() == memoLog)
        SetLogMemo(nullptr);
}

// A running check blocks closing. The request is dropped, not remembered: the user has to close
// the window again once the check has ended.
void TForm1::closeEvent(QCloseEvent* event)
{
    if (FChecking) {
        event->ignore();
        ui::ShowMessage(this, ui::BoxKind::Warning, ui::AppTitle(),
                        QStringLiteral("AI检查正在进行中，请先点击「中止」按钮，等待检查完全结束后再关闭程序。"));
        return;
    }
    event->accept();
}

void TForm1::resizeEvent(QResizeEvent* event)
{
    QMainWindow::resizeEvent(event);
    LayoutStatusPanels();
    FitProgressGrids();
}

void TForm1::LayoutStatusPanels()
{
    // A resize can come before CreateStatusBar has made the panels, and there is nothing to lay
    // out then.
    if (!StatusBar1)
        return;
    const QFontMetrics fm(StatusBar1->font());
    const int w1 = fm.horizontalAdvance(QStringLiteral("AI连接: 就绪")) + 14;
    const int w2 = fm.horizontalAdvance(QStringLiteral("活跃线程数:99")) + 14;
    // Measured from the current text, not from a sample, so a longer text needs another call of
    // this method to fit.
    const int w4 = fm.horizontalAdvance(StatusPanels[4]->text()) + 14;
    // Panel 0 gets the rest, at least 100. With w1 = 90, w2 = 100 and w4 = 70 the others take 610:
    // a bar 1376 wide leaves 766, while one 700 wide would leave 90 and so gives 100.
    const int w0 = std::max(100, StatusBar1->contentsRect().width() - w1 - w2 - 350 - w4);
    // Panel 0 gets no fixed width below, as the layout stretches it; its w0 is stored for
    // StatusBar1MouseMove, which adds up these widths.
    PanelWidths = {w0, w1, w2, 350, w4};
    StatusPanels[1]->setFixedWidth(w1);
    StatusPanels[2]->setFixedWidth(w2);
    StatusPanels[3]->setFixedWidth(350);
    StatusPanels[4]->setFixedWidth(w4);
}

// Takes x in the bar's coordinates and finds the first panel whose right edge lies beyond it. With
// widths 766, 90, 100, 350 and 70 the edges are 766, 856, 956, 1306 and 1376, so x = 1000 is panel
// 3. Beyond the last edge panel stays -1 and the hint is empty.
void TForm1::StatusBar1MouseMove(int x)
{
    int right = 0;
    int panel = -1;
    for (int i = 0; i < static_cast<int>(PanelWidths.size()); ++i) {
        right += PanelWidths[static_cast<std::size_t>(i)];
        if (right > x) {
            panel = i;
            break;
        }
    }
    QString hint;
    if (panel == 0)
        hint = QString::fromStdString(CurrentDocName);
    else if (panel == 3)
        hint = QString::fromStdString(StatusChapter);
    // Moves arrive in quick succession, so the tip is touched only when its text changes. hideText
    // then removes a tip that still shows the previous panel's text.
    if (StatusBar1->toolTip() != hint) {
        StatusBar1->setToolTip(hint);
        QToolTip::hideText();
    }
}

bool TForm1::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends the release to the widget where the button was pressed, even when the pointer has
    // left it. The rectangle test therefore lets the user cancel the click by dragging off the
    // label.
    if (watched == lblNotification && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
        lblNotification->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
        RunHandler([this] { lblNotificationClick(); });
        return true;
    }
    if (event->type() == QEvent::MouseMove) {
        auto* w = qobject_cast<QWidget*>(watched);
        // The notification label uses this filter too, but its parent is not the bar, so its moves
        // are ignored here.
        if (w && (w == StatusBar1 || w->parentWidget() == StatusBar1)) {
            const auto* me = static_cast<QMouseEvent*>(event);
            // A panel reports positions relative to itself: 10 pixels into a panel that starts at
            // 856 becomes 866 on the bar.
            const QPoint p = w->mapTo(StatusBar1, me->position().toPoint());
            StatusBar1MouseMove(p.x());
        }
    }
    // Moves are not consumed, so the bar and its panels still handle them as usual.
    return QMainWindow::eventFilter(watched, event);
}

} // namespace zantoro
