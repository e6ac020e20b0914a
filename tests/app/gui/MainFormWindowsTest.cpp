/*
 * Drives the main form through its menu actions, buttons and grids, then checks the windows,
 * message boxes, log lines and stored state that result. An opener does not return until its
 * window closes, so a ModalCloser is set up before the trigger; its timer fires inside the
 * window's event loop, and its class list is read after the trigger returns. Fixture tests start
 * with a form that has already run FormCreate, while the plain tests at the end build their own,
 * because they must prepare the sandbox, shell handler or environment first. Several tests destroy
 * the form early to check what its shutdown leaves in process-wide state.
 */
#include "AppSandbox.h"
#include "app/MainForm.h"
#include "app/ProgressGrids.h"
#include "gridctl/TDBGrid.h"

#include "app/LogMemo.h"
#include "gridctl/DBGridController.h"
#include "platform/db/QueryDataset.h"
#include "platform/os/KeyProtection.h"
#include "platform/widgets/MessageBoxScript.h"
#include "store/AIConnectionDB.h"
#include "store/CheckRecords.h"
#include "store/NotificationStore.h"
#include "store/SQLiteManager.h"
#include "support/support_KeyFileDamage.h"
#include "windows/NotificationChecker.h"
#include "windows/WindowSeams.h"
#include "windows/fmNotification.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace zantoro {
namespace {

// Closes every modal window that opens while it lives, from inside the
// window's own event loop, and records its class. whileOpen runs first, with
// the window still showing.
class ModalCloser {
public:
    // Must exist before the action that opens the window: the trigger blocks in the window's loop,
    // and only this timer can end it. The callback may be left empty, and the window is then just
    // recorded and closed.
    explicit ModalCloser(std::function<void(QWidget*)> whileOpen = {}) : whileOpen_(std::move(whileOpen))
    {
        timer_.setInterval(10);
        // The lambda holds this, which stays valid because timer_ is a member: the connection ends
        // when the timer is destroyed along with the object.
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            QWidget* w = QApplication::activeModalWidget();
            // A window that is still modal on a later tick is skipped, so one opening gives one
            // entry in classes. Since last_ is a QPointer, it turns null when its window is
            // destroyed, and a new window at the same address still counts as new.
            if (!w || w == last_)
                return;
            last_ = w;
            classes.push_back(QString::fromLatin1(w->metaObject()->className()));
            if (whileOpen_)
                whileOpen_(w);
            // reject() makes a dialog's exec() return Rejected, as a cancel would; a modal widget
            // that is not a QDialog gets a plain close().
            if (auto* dialog = qobject_cast<QDialog*>(w))
                dialog->reject();
            else
                w->close();
        });
        timer_.start();
    }

    QStringList classes;

private:
    std::function<void(QWidget*)> whileOpen_;
    QTimer timer_;
    QPointer<QWidget> last_;
};

// A local port that accepts connections (the kernel queues them) and never
// answers.
class SilentListener {
public:
    // Binds to port 0 on the loopback address, so the kernel picks a free port, and getsockname
    // reads back which one. The steps are chained: if one fails, port_ stays 0, which callers must
    // check before using the listener.
    SilentListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            port_ = ntohs(addr.sin_port);
    }
    ~SilentListener()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // A copy would share the descriptor and close it a second time.
    SilentListener(const SilentListener&) = delete;
    SilentListener& operator=(const SilentListener&) = delete;
    int Port() const { return port_; }
    // True when a client connected within timeoutMs.
    bool WaitForClient(int timeoutMs) const
    {
        // A listening socket polls as readable once a connection is queued. Nothing is accepted
        // here, so the client stays in the queue for ClientHungUp to take.
        pollfd p{fd_, POLLIN, 0};
        return ::poll(&p, 1, timeoutMs) == 1;
    }
    // Takes the queued client and reads what it sent; true when the client
    // closed its end within timeoutMs.
    bool ClientHungUp(int timeoutMs) const
    {
        // accept blocks while the queue is empty, so WaitForClient must have returned true first.
        const int client = ::accept(fd_, nullptr, nullptr);
        if (client < 0)
            return false;
        bool closed = false;
        char buf[4096];
        while (!closed) {
            // Each round waits up to timeoutMs anew. Data that arrives is read and dropped, and
            // the loop goes on until the connection ends or one wait runs out.
            pollfd p{client, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) != 1)
                break;
            const ssize_t n = ::recv(client, buf, sizeof buf, 0);
            // A result of 0 is an orderly end of the stream and a negative one an error such as a
            // reset; both count as the client having gone.
            closed = n <= 0;
        }
        ::close(client);
        return closed;
    }

private:
    int fd_ = -1;
    int port_ = 0;
};

// allWidgets() also lists hidden widgets, so a window that was closed but not deleted is still
// found. The name must match in full, namespace included, and a derived class does not match its
// base.
bool AnyWidgetOfClass(const QString& className)
{
    for (QWidget* w : QApplication::allWidgets())
        if (QString::fromLatin1(w->metaObject()->className()) == className)
            return true;
    return false;
}

// sendEvent delivers straight to the widget and returns when its handlers have run. A click that
// opens a modal window therefore returns only after that window has closed, so a ModalCloser must
// already be running.
void ClickWidget(QWidget* w, const QPoint& at)
{
    QMouseEvent press(QEvent::MouseButtonPress, at, w->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(w, &press);
    // The release names the left button as the one that changed, but reports no buttons as still
    // held down.
    QMouseEvent release(QEvent::MouseButtonRelease, at, w->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(w, &release);
}

// The member order matters: the sandbox and the message-box script are built before the form and
// outlive it, so start-up and shutdown both run inside them. SetUp runs FormCreate, and a test
// that needs a second start builds a new form itself.
class MainFormWindowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        form = std::make_unique<TForm1>();
        form->FormCreate();
    }
    // Does nothing when a test has already reset the form to check its shutdown.
    void TearDown() override { form.reset(); }

    // Looks the child up by object name at any depth. A miss fails the test without stopping it
    // and returns null, so callers that must not go on assert the result themselves.
    template <typename T> T* Find(const char* name)
    {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    std::string AddConnection(TAIConnectionManager& store, const std::string& name)
    {
        auto c = std::make_unique<TAIConnection>();
        c->Name = name;
        c->ApiUrl = "http://127.0.0.1:9/v1";
        c->ApiKey = "k";
        c->ModelName = "m";
        c->ContextLength = 128;
        // Copied before the move, after which c may no longer be dereferenced.
        const std::string id = c->Id;
        store.Save(std::move(c));
        return id;
    }

    test::AppSandbox sandbox;
    widgets::MessageBoxScript boxes;
    std::unique_ptr<TForm1> form;
};

TEST_F(MainFormWindowsTest, EveryOpenerShowsItsWindowModallyAndFreesIt)
{
    struct Case {
        const char* action;
        const char* windowClass;
    };
    const Case cases[] = {
        {"mnuConnectionManager", "zantoro::TfrmConnectionManager"},
        {"mnuRecordView", "zantoro::TfrmRecordMgr"},
        {"mnuHelpNotifications", "zantoro::TfmNotification"},
        {"mnuHelpAbout", "zantoro::TfmAbout"},
        {"mnuHelpWeChat", "zantoro::TfmWeChat"},
        {"mnuHelpRecommend", "zantoro::TfmRecommend"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        // A new closer for each case, so its list holds just this window's class; a second window
        // opening along the way would make the comparison fail.
        ModalCloser closer;
        QAction* item = Find<QAction>(c.action);
        ASSERT_NE(item, nullptr);
        item->trigger();
        EXPECT_EQ(closer.classes, QStringList{QString::fromLatin1(c.windowClass)});
        // The opener has returned by now, so a widget of this class still in the list would be a
        // window that was hidden but not destroyed.
        EXPECT_FALSE(AnyWidgetOfClass(QString::fromLatin1(c.windowClass)));
    }
    EXPECT_TRUE(boxes.Requests().empty());

    // The button and the label open their windows too.
    {
        // Each closer sits in its own block, so that two timers never compete to close the same
        // window.
        ModalCloser closer;
        Find<QPushButton>("btnManageConnection")->click();
        EXPECT_EQ(closer.classes, QStringList{QStringLiteral("zantoro::TfrmConnectionManager")});
    }
    {
        // The label shows something only with an unread notification.
        InsertNotification(1, "标题", "摘要", "", "2024-01-01");
        form->UpdateNotificationLabel();
        ModalCloser closer;
        QLabel* label = Find<QLabel>("lblNotification");
        // The form is shown and its events processed before the click, so the label has its final
        // geometry when the centre point is taken.
        form->show();
        QApplication::processEvents();
        ClickWidget(label, label->rect().center());
        EXPECT_EQ(closer.classes, QStringList{QStringLiteral("zantoro::TfmNotification")});
    }
}

TEST_F(MainFormWindowsTest, ExitClosesTheWindow)
{
    form->show();
    // Without this check, a form that was never shown would also pass the test below.
    ASSERT_TRUE(form->isVisible());
    Find<QAction>("mnuFileExit")->trigger();
    EXPECT_FALSE(form->isVisible());
}

TEST_F(MainFormWindowsTest, ClosingTheConnectionManagerReloadsTheChoice)
{
    AddConnection(*form->Connections(), "甲");
    const std::string second = AddConnection(*form->Connections(), "乙");
    form->ReloadConnections("");
    QComboBox* combo = Find<QComboBox>("cmbConnection");
    const auto& ids = form->ConnectionIds();
    // ConnectionIds() runs parallel to the rows of the combo box, so the distance from begin() is
    // the row to select: an id in second place gives index 1.
    const auto at = std::find(ids.begin(), ids.end(), second);
    ASSERT_NE(at, ids.end());
    combo->setCurrentIndex(static_cast<int>(at - ids.begin()));
    ASSERT_EQ(form->SelectedConnectionId(), second);

    // While the window is open another writer adds a connection to the
    // store; only a reload from the store shows it.
    ModalCloser closer([this](QWidget*) {
        // A second manager on the same database writes the row, so the form's own manager, which
        // holds its own list, has not been told of it.
        TAIConnectionManager other(form->ConnDatabase());
        other.LoadAll();
        AddConnection(other, "丙");
    });
    Find<QAction>("mnuConnectionManager")->trigger();
    ASSERT_EQ(closer.classes, QStringList{QStringLiteral("zantoro::TfrmConnectionManager")});
    // Two connections from the start plus the one added while the window was open. The selection
    // must survive the reload by its id, and the menu must list the same three.
    ASSERT_EQ(combo->count(), 3);
    EXPECT_TRUE(combo->findText(QStringLiteral("丙")) >= 0);
    EXPECT_EQ(form->SelectedConnectionId(), second);
    EXPECT_EQ(Find<QMenu>("mnuCurrentConnection")->actions().size(), 3);
}

// A key file lost between two runs: the log names the connections whose keys
// no longer decrypt once in the run, however often the connection manager
// opens and closes (each reloads the store).
TEST_F(MainFormWindowsTest, TheUnreadableKeyNoticeIsLoggedOncePerRun)
{
    AddConnection(*form->Connections(), "甲");
    // Destroying the form ends the first run, so the key file is damaged while no form exists. The
    // form built next reads the stored connection with the damaged key, as a new run would.
    form.reset();
    test::KeyFileDamages().front().apply(os::KeyFilePath());
    form = std::make_unique<TForm1>();
    form->FormCreate();
    auto* memo = Find<TLogMemo>("memoLog");
    ASSERT_NE(memo, nullptr);
    // Counts the log lines that contain the notice text, reading the memo afresh on each call.
    const auto notices = [memo] {
        int n = 0;
        for (const std::string& line : memo->Lines())
            n += line.find("API密钥无法解密") != std::string::npos ? 1 : 0;
        return n;
    };
    EXPECT_EQ(notices(), 1);
    // One closer serves all three openings: each window is recorded once, giving three classes,
    // while the notice count stays at the one logged by FormCreate.
    ModalCloser closer;
    for (int i = 0; i < 3; ++i)
        Find<QPushButton>("btnManageConnection")->click();
    EXPECT_EQ(closer.classes.size(), 3);
    EXPECT_EQ(notices(), 1);
}

TEST_F(MainFormWindowsTest, NotificationLabelCountsUnreadAndClearsWhenRead)
{
    QLabel* label = Find<QLabel>("lblNotification");
    EXPECT_EQ(label->text(), QString());
    for (int id = 1; id <= 3; ++id)
        InsertNotification(id, "标题" + std::to_string(id), "摘要", "https://example.invalid/",
                           "2024-01-0" + std::to_string(id));
    // The fetcher's callback is the label refresh.
    ASSERT_TRUE(windows::NotificationCallback);
    windows::NotificationCallback();
    EXPECT_EQ(label->text(), QStringLiteral("● 新品推荐(3)"));

    // Reading every row in the window empties the label once it closes.
    ModalCloser closer([](QWidget* w) {
        // The assertions in this callback leave only the callback when they fail; ModalCloser
        // still closes the window afterwards, so the test cannot hang in its loop.
        auto* window = qobject_cast<TfmNotification*>(w);
        ASSERT_NE(window, nullptr);
        ASSERT_NE(window->Query(), nullptr);
        db::QueryDataset& rows = *window->Query();
        const int count = rows.RecordCount();
        EXPECT_EQ(count, 3);
        // The user moves from row to row and back to the first; each row is
        // marked read as it is reached (opening marks nothing).
        for (int i = 1; i < count; ++i)
            rows.Next();
        rows.First();
    });
    form->ShowNotifications();
    ASSERT_EQ(closer.classes, QStringList{QStringLiteral("zantoro::TfmNotification")});
    EXPECT_EQ(CountUnreadNotifications(), 0);
    EXPECT_EQ(label->text(), QString());

    // The callback no longer points at a window that is gone.
    form.reset();
    EXPECT_FALSE(windows::NotificationCallback);
}

TEST_F(MainFormWindowsTest, DocumentGridSortsThroughItsController)
{
    TProgressGrids* grids = form->ProgressGrids();
    ASSERT_NE(grids, nullptr);
    TDBGrid* grid = grids->DocGrid();
    TdxDBGridController* ctl = grids->DocGridCtl();
    ASSERT_NE(ctl, nullptr);
    ASSERT_NE(grids->ChapterGridCtl(), nullptr);
    EXPECT_EQ(ctl->DBGrid(), grid);
    EXPECT_EQ(grid->Controller(), ctl);
    EXPECT_EQ(grids->ChapterGrid()->Controller(), grids->ChapterGridCtl());
    EXPECT_FALSE(HasOption(ctl->ControllerOptions(), coShowNoDataHint));

    // The files are given out of order as b, c, a, so a sorted result differs from the fill order
    // and both can be told apart below.
    form->FillDocGrid({"/d/b.docx", "/d/c.docx", "/d/a.docx"});
    form->show();
    // The grid's page must be showing and laid out before title rectangles are used to place a
    // click.
    Find<QTabWidget>("pageControl1")->setCurrentIndex(1);
    QApplication::processEvents();

    // Walks the dataset from first to last in its current order, which is how a sort becomes
    // visible. It leaves the cursor at the end.
    auto names = [&] {
        std::vector<std::string> out;
        db::Dataset& doc = grids->DocData();
        for (doc.First(); !doc.Eof(); doc.Next())
            out.push_back(doc.FieldByName("doc_filename").AsString());
        return out;
    };
    auto clickTitle = [&](const std::string& field) {
        int index = -1;
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->Columns(i).FieldName() == field)
                index = i;
        // A field without a column leaves the index at -1. The assertion then ends only this
        // lambda, without a click, and the checks after it still run.
        ASSERT_GE(index, 0);
        const QRect r = grid->TitleRect(index);
        QWidget* header = grid->horizontalHeader()->viewport();
        // TitleRect is in the grid's coordinates, but mouse events go to the header's viewport, so
        // a point just inside the title's corner is mapped across before clicking.
        ClickWidget(header, header->mapFrom(grid, QPoint(r.left() + 4, r.top() + 2)));
    };

    clickTitle("doc_filename");
    EXPECT_EQ(grids->DocSortField(), "doc_filename");
    EXPECT_EQ(names(), (std::vector<std::string>{"a.docx", "b.docx", "c.docx"}));
    // The controller's own sort was refused: the dataset is sorted by one
    // field and the controller's sort handlers never ran.
    EXPECT_EQ(grids->DocData().IndexFieldNames(), "doc_filename");

    // A second click on the same title drops the sort and brings back the fill order b, c, a, not
    // a descending one, which would be c, b, a.
    clickTitle("doc_filename");
    EXPECT_EQ(names(), (std::vector<std::string>{"b.docx", "c.docx", "a.docx"}));
}

// A record deleted in the record manager leaves the progress grids with its
// chapters; the others stay as they were.
TEST_F(MainFormWindowsTest, RecordsDeletedInTheRecordManagerLeaveTheProgressGrids)
{
    TProgressGrids* grids = form->ProgressGrids();
    ASSERT_NE(grids, nullptr);
    const std::int64_t a = InsertDocRecord("/d/a.docx", "a.docx", 1, 2, "{C}");
    const std::int64_t b = InsertDocRecord("/d/b.docx", "b.docx", 1, 1, "{C}");
    // The third path has no record in the database, so it shows whether the clean-up also removes
    // rows that were never checked.
    form->FillDocGrid({"/d/a.docx", "/d/b.docx", "/d/new.docx"});
    grids->UpdateDocRow("/d/a.docx", a, 2, 0, 2, 1, "", "", "完成");
    grids->UpdateDocRow("/d/b.docx", b, 1, 0, 1, 0, "", "", "完成");
    // Document a gets two chapter rows and b one, so of three rows only b's single one may remain.
    grids->AppendChapterRows(a, {{1, "1", "一", 1, "已检查", 1}, {2, "2", "二", 1, "已检查", 0}});
    grids->AppendChapterRows(b, {{1, "1", "甲", 1, "已检查", 0}});
    // Puts the cursor on the document about to go, so the removal has to cope with losing the
    // current row.
    ASSERT_TRUE(grids->LocateDoc("/d/a.docx"));

    // The record is deleted straight from the store while the record manager is open. The grids
    // can only follow once the window closes and the form compares them with the store.
    ModalCloser closer([&](QWidget*) { DeleteDocRecord(a); });
    Find<QAction>("mnuRecordView")->trigger();
    ASSERT_EQ(closer.classes, QStringList{QStringLiteral("zantoro::TfrmRecordMgr")});

    db::MemDataset& doc = grids->DocData();
    std::vector<std::string> paths;
    for (int pos = 0; pos < doc.RecordCount(); ++pos)
        paths.push_back(doc.DisplayTextAt(pos, doc.FieldByName("doc_path").Index()));
    EXPECT_EQ(paths, (std::vector<std::string>{"/d/b.docx", "/d/new.docx"})) << "a document not yet checked stays";
    db::MemDataset& ch = grids->ChapterData();
    // A filter on the chapter data could hide leftover rows of the deleted document, so it is
    // switched off before counting.
    ch.SetFiltered(false);
    std::vector<std::string> chapterDocs;
    for (int pos = 0; pos < ch.RecordCount(); ++pos)
        chapterDocs.push_back(ch.DisplayTextAt(pos, ch.FieldByName("doc_id").Index()));
    EXPECT_EQ(chapterDocs, std::vector<std::string>{std::to_string(b)});
}

TEST_F(MainFormWindowsTest, DetachingGivesTheGridsBackToTheirPage)
{
    TProgressGrids* grids = form->ProgressGrids();
    ASSERT_NE(grids, nullptr);
    TDBGrid* doc = grids->DocGrid();
    TDBGrid* chapter = grids->ChapterGrid();
    QWidget* page = Find<QWidget>("tabSheet2");
    EXPECT_NE(doc->parentWidget(), page); // inside the controller's panel
    grids->DetachControllers();
    EXPECT_EQ(grids->DocGridCtl(), nullptr);
    EXPECT_EQ(grids->ChapterGridCtl(), nullptr);
    EXPECT_EQ(doc->Controller(), nullptr);
    EXPECT_EQ(chapter->Controller(), nullptr);
    EXPECT_EQ(doc->parentWidget(), page);
    EXPECT_EQ(chapter->parentWidget(), page);
    // Detaching again (as closing does) is harmless.
    grids->DetachControllers();
    // Closing the form after the controllers are already detached must still work through to the
    // end and release the process-wide database.
    form.reset();
    EXPECT_FALSE(GlobalDBReady());
}

TEST(MainFormWindowsStartTest, WithoutTheRecordsDatabaseTheRecordManagerStaysShut)
{
    test::AppSandbox sandbox;
    widgets::MessageBoxScript boxes;
    // A directory is put where the database file belongs, so it cannot be opened as a file.
    // DataDir() is joined without a separator and so has to end in one.
    std::filesystem::create_directories(sandbox.DataDir() + "lumetra.idx");
    TForm1 form;
    form.FormCreate();
    // The failed start reports itself in one box. Clearing it means that the count after the
    // trigger covers only the record manager's own message.
    ASSERT_EQ(boxes.Requests().size(), 1u);
    boxes.Clear();
    ModalCloser closer;
    form.findChild<QAction*>(QStringLiteral("mnuRecordView"))->trigger();
    EXPECT_TRUE(closer.classes.isEmpty());
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].kind, widgets::MessageKind::Error);
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("数据库未初始化，无法查看检查记录。"));
    EXPECT_EQ(boxes.Requests()[0].caption, windows::AppTitle());
}

TEST(MainFormWindowsStartTest, HelpMenuWithoutThePageShowsTheBox)
{
    test::AppSandbox sandbox;
    widgets::MessageBoxScript boxes;
    std::vector<std::string> opened;
    // The handler records each target and claims success, so nothing is really opened, and an
    // empty list proves that the form never tried.
    windows::ShellHandler previous = windows::SetShellHandler([&](const std::string& target, bool) {
        opened.push_back(target);
        return true;
    });
    {
        TForm1 form;
        form.FormCreate();
        form.findChild<QAction*>(QStringLiteral("mnuHelpUsage"))->trigger();
    }
    // Restored before the test returns, because the handler holds a reference to the local list.
    windows::SetShellHandler(previous);
    EXPECT_TRUE(opened.empty());
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].kind, widgets::MessageKind::Information);
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("帮助文档暂未创建，请联系开发者。"));
}

// A fetch whose service accepts the connection and never answers: closing
// the window stops it, before the database goes, without waiting for the
// fetch's own time-out.
TEST(MainFormFetcherTest, ClosingStopsARunningFetchBeforeTheDatabaseGoes)
{
    test::AppSandbox sandbox;
    widgets::MessageBoxScript boxes;
    SilentListener silent;
    ASSERT_GT(silent.Port(), 0);
    const std::string services = sandbox.Dir().file("services.ini");
    {
        // The stream's own block closes the file, so its contents are on disk before the form
        // reads them.
        std::ofstream out(services);
        out << "[notifications]\nendpoint=https://127.0.0.1:" << silent.Port()
            << "/api/fetch_notifications\napi_key=test_key_for_the_fetcher_x\nsigning_secret=" << std::string(64, 'a')
            << "\n";
    }
    const char* before = std::getenv("ZANTORO_SERVICES_FILE");
    // The value is copied because setenv may invalidate the pointer from getenv. Afterwards,
    // before only tells whether the variable was set at all.
    const std::string saved = before ? before : "";
    setenv("ZANTORO_SERVICES_FILE", services.c_str(), 1);
    // Fetch bookkeeping goes to a file in the sandbox and the check's state is reset, so an
    // earlier attempt cannot keep this form from starting its fetch.
    windows::SetNotificationRegistryFile(sandbox.Dir().file("registry.ini"));
    windows::ResetNotificationCheck();

    {
        TForm1 form;
        form.FormCreate();
        EXPECT_GT(windows::ReadLastTry(), 0); // the attempt was stamped: a fetch started
        // A wait of zero only asks for the state: false means the fetch is still running.
        EXPECT_FALSE(windows::WaitNotificationCheck(0));
        // The request is under way when the window closes.
        ASSERT_TRUE(silent.WaitForClient(5000));
    }
    // Closing aborted the request instead of leaving it to its 8 s time-out.
    EXPECT_TRUE(silent.ClientHungUp(1000));
    // No thread is left, nothing was counted as a miss, and the database is
    // no longer the process-wide one.
    EXPECT_TRUE(windows::WaitNotificationCheck(0));
    EXPECT_EQ(windows::ReadMissCount(), 0);
    EXPECT_FALSE(GlobalDBReady());
    EXPECT_FALSE(windows::NotificationCallback);

    // Puts the process-wide state back for the tests that follow.
    windows::ResetNotificationCheck();
    windows::SetNotificationRegistryFile("");
    // Testing the pointer rather than the saved text keeps a variable that was set but empty apart
    // from one that was not set.
    if (before)
        setenv("ZANTORO_SERVICES_FILE", saved.c_str(), 1);
    else
        unsetenv("ZANTORO_SERVICES_FILE");
}

} // namespace
} // namespace zantoro
