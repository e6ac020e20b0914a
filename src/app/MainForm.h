#pragma once

#include "app/workflow/DocumentRules.h"
#include "app/workflow/WorkflowView.h"

#include <QMainWindow>

#include <array>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QComboBox;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QTabWidget;
class QTimer;
class QVBoxLayout;
class QWidget;

namespace zantoro {

namespace os {
class KeepAwake;
}

class TAIClientStats;
class TChapter;
class TProgressGrids;
class TAIConnection;
class TAIConnectionManager;
class TDocCheckState;
struct TDocRun;
class TConnectionTest;
struct TRunInFlight;
class TLumetraTask;
struct TStoredChapter;
class TSimpleThreadPool;
class TFileSelector;
struct TUnreadableFile;
class TLogMemo;
class TProgressBarWithText;
class TSQLiteManager;

// The program's main window: owns the two local databases, the connection
// store, the run statistics and the progress grids; every check run starts
// here. Everything runs on the main thread.
class TForm1 : public QMainWindow, public IWorkflowView {
    Q_OBJECT
public:
    explicit TForm1(QWidget* parent = nullptr);
    ~TForm1() override;

    // Start-up: opens the databases and the connection store and fills the
    // controls. Stops after an error box when a database cannot be opened.
    void FormCreate();

    // --- status bar
    void LayoutStatusPanels();
    void StatusBar1MouseMove(int x);
    int PanelWidth(int index) const { return PanelWidths[static_cast<std::size_t>(index)]; }
    QString PanelText(int index) const;
    void SetPanelText(int index, const QString& text);
    void tmrStatusTimer();

    // --- connection choice and per-connection settings
    void FillConnectionCombo();
    void BuildConnectionMenu();
    TAIConnection* CurrentConnection() const;
    std::string ConnSettingKey(const std::string& base) const;
    void LoadThreadCountCombo();
    void LoadBatchSizeCombo();
    void cmbConnectionChange();
    void cmbBatchSizeChange();
    void cmbThreadCountChange();
    void btnBatchHelpClick();
    void btnThreadHelpClick();
    void mnuCurrentConnectionClick(QAction* item);
    // What follows closing the connection manager: the store and the choices
    // are reloaded and the previous selection kept when it still exists.
    void ReloadConnections(const std::string& previousId);
    std::string SelectedConnectionId() const;

    // The connection test: true when the service gave a usable answer.
    bool TestConnection(TAIConnection& conn, std::string& errorMessage);
    // Processes messages until the test ends; after a moment shows a modal
    // window whose "取消" ends the test.
    void WaitForConnectionTest(TConnectionTest& test);

    // --- progress display
    void ShowChapterStatus(const std::string& text, int index, int count) override;
    void ProcessMessages() override;
    void UpdateFileProgress();
    void UpdateChapterProgress();
    // cancelled: tasks an abort ended in flight, shown apart from failures.
    void UpdateAiProgress(int ok, int failed, int cancelled, int total);

    // --- menus and window openers; every window opened is modal and freed
    // when it closes
    void btnManageConnectionClick();
    void mnuFileExitClick();
    void mnuConnectionManagerClick();
    void mnuRecordViewClick();
    void mnuHelpUsageClick();
    void mnuHelpWeChatClick();
    void mnuHelpRecommendClick();
    void mnuHelpNotificationsClick();
    void mnuHelpAboutClick();
    void lblNotificationClick();
    void ShowNotifications();
    // "● 新品推荐(n)" with n unread notifications, empty with none; also the
    // notification fetcher's callback.
    void UpdateNotificationLabel();

    // --- check run
    void btnCheckClick();
    // The steps of a run, in order: the abort offer while one runs, the
    // connection's checks and test, the reset, and the summary.
    void AskToAbort();
    bool ConnectionReadyForRun();
    void ResetForRun();
    void WriteRunSummary(std::uint64_t start);
    void ShowIdlePanels(const QString& connectionText);
    void SetControlsEnabled(bool enabled);
    void KeepSystemAwake();
    void ReleaseSystemAwake();
    bool SystemKeptAwake() const { return AwakeRequest != nullptr; }
    // Checks the files in order, several in flight at once (see
    // HasRoomForDocument); an error of the word processor, the document
    // model, the database or the spreadsheet ends the run once the documents
    // before the one it ended have ended.
    void CheckFiles(const std::vector<std::string>& files);
    TFileSelector* FileSelector() const { return fileSelector1; }
    TAIClientStats* RunStats() const { return Stats.get(); }
    // The state of the oldest document of the run still in flight, else nullptr.
    TDocCheckState* DocState() const;

    // --- progress grids
    void FillDocGrid(const std::vector<std::string>& files);
    // stored: the document's chapter rows by order (GetStoredChapters).
    void FillChapterGrid(const std::vector<std::unique_ptr<TChapter>>& chapters, std::int64_t docId,
                         const std::map<int, TStoredChapter>& stored);
    TProgressGrids* ProgressGrids() const { return Grids.get(); }
    void UpdateDocRow(const std::string& docPath, std::int64_t docId, int totalChapters, int emptyCount,
                      int checkedCount, int issueCount, const std::string& startedAt, const std::string& completedAt,
                      const std::string& statusText);
    void UpdateDocRowEmptyCount(const std::string& docPath, int emptyCount);
    void UpdateDocRowCounts(const std::string& path, int checked, int issues) override;
    void UpdateChapterRow(std::int64_t docId, int cid, const std::string& statusText, int issues) override;
    void FilterChaptersToDoc();
    void SetupDocColumns();
    void SetupChapterColumns();
    void FitChapterGridColumns();
    void DocGridDblClick();

    bool Checking() const { return FChecking; }
    bool AbortRequested() const { return FAbortRequested; }
    TSQLiteManager* ConnDatabase() const { return ConnDB.get(); }
    TSQLiteManager* CheckDatabase() const { return CheckDB.get(); }
    TAIConnectionManager* Connections() const { return ConnManager.get(); }
    const std::vector<std::string>& ConnectionIds() const { return ConnIds; }

    // The overall bar at `finished` of `count` documents.
    void SetFileProgress(int finished, int count);
    // The document the status bar names (panel 0 and its hint).
    void ShowDocumentName(const std::string& name);
    // The chapter last shown by ShowChapterStatus (panel 3's hint).
    const std::string& StatusChapterText() const { return StatusChapter; }

    // The concurrency choices in item order; 0 is "自动".
    static constexpr std::array<int, 8> ThreadCountChoices = {0, 1, 2, 4, 8, 16, 20, 32};
    // The chunk-size choices in KB, ascending.
    static constexpr std::array<int, 6> ChunkSizeChoicesKB = {8, 12, 16, 24, 32, 48};

protected:
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void RunHandler(const std::function<void()>& handler);
    void CreateControls();
    void CreateMenus();
    void CreateStatusBar();
    void FormDestroy();
    void SetupProgressGrids();
    void DestroyProgressGrids();
    void FitProgressGrids();
    void CreateRunState();
    void DestroyRunState();

    // Opens the next document of the run and queues its chunks; it is then
    // in flight until its tasks are back.
    void ProcessDocument(const std::string& path);
    // Whether one more document may be opened while the others' tasks are out.
    bool HasRoomForDocument() const;
    // Serves the documents in flight until one more may open; false when the
    // run stops opening documents (an abort, a document's error).
    bool WaitForRoom();
    void WaitForAllDocuments();
    void WaitForWork();
    // One pass over the documents in flight: collects finished tasks, ends
    // the documents whose tasks are all back, shows the ended ones in order.
    void ServeDocuments();
    // The pool's task-done handler: the task goes back to its document.
    void HandTaskBack(TLumetraTask& task);
    void ReportTaskProgress(TDocRun& run);
    // An abort: the workers stop and every document in flight ends aborted.
    void AbortDocuments();
    // Marks the document ended and frees its tasks.
    void EndDocument(TDocRun& run, bool aborted);
    // Shows the lines and the workbooks of the oldest documents that have
    // ended, in the order of the files; raises the error of the oldest
    // document still in flight.
    void ShowDocumentsInOrder();
    // The progress bars of the current document follow the oldest one in flight.
    void ShowFrontProgress();
    void StartRunWorkers(const TDocRun& run, int threads);
    // Stops the run's workers (on every way out) and frees the documents.
    void EndRunWorkers();

    // The phases of one document, in order.
    void StartDocument(TDocRun& run);
    TResumeStep IdentifyDocument(TDocRun& run);
    void ReportSkipped(const TDocRun& run);
    void WriteStoredWorkbook(TDocRun& run);
    void CountDocumentSize(const TDocRun& run);
    // False when an abort ended the opening of the document.
    bool OpenAndRecordChapters(TDocRun& run);
    void StartWorkers(TDocRun& run);
    void ExtractChapters(TDocRun& run);
    void CloseDocument(TDocRun& run);
    void FinishDocument(TDocRun& run, bool aborted);
    // The document's final record status, log line and grid row.
    void FinishDocRow(const TDocRun& run, const TFinishOutcome& outcome, int checked, int issues);
    // Every way out: closes the document and frees the word processor.
    void ReleaseDocument(TDocRun& run);
    void RemoveTemporaryCopy(TDocRun& run, bool reportMissing);
    // Raises the error the hand-back of the document's tasks met.
    static void RethrowDocumentError(const TDocRun& run);

    // Controls, owned by their Qt parents.
    QLabel* lblSelect = nullptr;
    TFileSelector* fileSelector1 = nullptr;
    QLabel* lblConnection = nullptr;
    QComboBox* cmbConnection = nullptr;
    QPushButton* btnManageConnection = nullptr;
    QFrame* bevSep = nullptr;
    QLabel* lblBatch = nullptr;
    QComboBox* cmbBatchSize = nullptr;
    QPushButton* btnBatchHelp = nullptr;
    QLabel* lblThread = nullptr;
    QComboBox* cmbThreadCount = nullptr;
    QPushButton* btnThreadHelp = nullptr;
    QLabel* lblNotification = nullptr;
    QPushButton* btnCheck = nullptr;
    QLabel* lblFileProgress = nullptr;
    TProgressBarWithText* pbFileProgress = nullptr;
    QLabel* lblCurrentDocProgress = nullptr;
    QLabel* lblChapterExtract = nullptr;
    TProgressBarWithText* pbChapterProgress = nullptr;
    QLabel* lblThreadProgress = nullptr;
    TProgressBarWithText* pbThreadProgress = nullptr;
    QTabWidget* pageControl1 = nullptr;
    QWidget* tabSheet1 = nullptr;
    QWidget* tabSheet2 = nullptr;
    QVBoxLayout* ProgressGridLayout = nullptr;
    TLogMemo* memoLog = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    std::array<QLabel*, 5> StatusPanels{};
    std::array<int, 5> PanelWidths{750, 100, 138, 350, 250};
    bool StatusLayoutQueued = false; // a LayoutStatusPanels for the next event pass is queued
    QTimer* tmrStatus = nullptr;
    QMenu* mnuFile = nullptr;
    QMenu* mnuSettings = nullptr;
    QMenu* mnuRecord = nullptr;
    QMenu* mnuHelp = nullptr;
    QMenu* mnuCurrentConnection = nullptr;

    // Owned state.
    std::unique_ptr<TSQLiteManager> ConnDB;
    std::unique_ptr<TSQLiteManager> CheckDB;
    std::unique_ptr<TAIConnectionManager> ConnManager;
    std::vector<std::string> ConnIds;
    bool FAbortRequested = false;
    bool FChecking = false;
    bool Destroyed = false;
    // The notification fetcher was started and its callback points here.
    bool FetcherStarted = false;
    // How long closing waits for a running fetch to stop.
    static constexpr int kFetcherStopWaitMs = 3000;
    std::shared_ptr<TAIClientStats> Stats;
    std::unique_ptr<os::KeepAwake> AwakeRequest;
    // The pool the status timer polls; set while the run's workers run.
    TSimpleThreadPool* TimerPool = nullptr;
    // The documents in flight and their workers, during a run.
    std::unique_ptr<TRunInFlight> FRun;
    // The run's counters, for the summary and the progress display; written
    // only by the run and its documents.
    std::int64_t TotalBytes = 0;
    int ProcessedFiles = 0;
    std::vector<std::string> ProcessedNames;
    std::vector<std::string> SkippedNames;
    // Files the selection named that cannot be checked, with the reason.
    std::vector<TUnreadableFile> UnreadableFiles;
    std::vector<std::string> ResultFiles;
    // Tasks of the run's documents that failed, and that an abort cancelled.
    int RunFailedTasks = 0;
    int RunCancelledTasks = 0;
    int FileCount = 0;
    int FileIndex = 0;
    int ChapterCount = 0;
    int ChapterIndex = 0;
    std::string CurrentDocName;
    std::string StatusChapter;
    std::unique_ptr<TProgressGrids> Grids;
};

} // namespace zantoro
