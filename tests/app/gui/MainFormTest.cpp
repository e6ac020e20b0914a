/*
 * Drives the main form through its named child widgets and public calls, and checks what a user
 * would read: captions, menus, status panels, progress bars, grids and message boxes. The fixture
 * tests share one pattern: a form is created over a sandbox, input goes in through widgets or
 * settings, and the result is read back from the widgets, the settings store or the recorded
 * boxes. Tests about restarting destroy the form and build another on the same sandbox, because
 * destroying it is what saves the last choice. The start-up test stands outside the fixture, as
 * its broken file must exist before the form does.
 */
#include "app/MainForm.h"
#include "AppSandbox.h"
#include "app/FileSelector.h"
#include "app/LogMemo.h"
#include "app/ProgressBarWithTextUnit.h"
#include "app/ProgressGrids.h"
#include "gridctl/GridWidthCache.h"
#include "gridctl/TDBGrid.h"
#include "platform/widgets/MessageBoxScript.h"
#include "store/AIConnectionDB.h"
#include "store/CheckRecords.h"
#include "store/SQLiteManager.h"
#include "support/support_TempDir.h"
#include "support/support_UserInput.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace zantoro {
namespace {

// Holds one live form per test. Tests may reset and recreate the form themselves; the sandbox and
// the box script stay the same throughout, so settings and recorded boxes outlive such a restart.
class MainFormTest : public ::testing::Test {
protected:
    // Creation takes two steps, the constructor and then FormCreate, and a test that builds its
    // own form must repeat both. The sandbox and the box script are members, so they already exist
    // when start-up runs.
    void SetUp() override
    {
        form = std::make_unique<TForm1>();
        form->FormCreate();
    }
    // Destroying the form writes the last connection id, so it happens here, while the sandbox is
    // still alive. A form already reset by the test is fine: resetting an empty unique_ptr does
    // nothing.
    void TearDown() override { form.reset(); }

    // Looks a widget up by type and object name, at any depth below the form. A miss is recorded
    // as a failure, but the null is still returned, since gtest's ASSERT macros cannot be used in
    // a function that returns a value; that is why several tests assert the pointer again before
    // using it.
    template <typename T> T* Find(const char* name)
    {
        T* w = form->findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(w, nullptr) << name;
        return w;
    }
    QComboBox* Combo(const char* name) { return Find<QComboBox>(name); }

    // Saves a connection, then refreshes the form's choices as a real edit would need. contextK
    // decides which chunk sizes are offered: 128 gives six, 8 gives one. The returned pointer
    // belongs to the store, so copy the Id out before adding another connection.
    TAIConnection* AddConnection(const std::string& name, int contextK, bool isDefault = false)
    {
        auto c = std::make_unique<TAIConnection>();
        c->Name = name;
        c->ApiUrl = "http://127.0.0.1:9/v1";
        c->ApiKey = "test-key";
        c->ModelName = "m";
        c->ContextLength = contextK;
        // Copied before the move: Save takes over the object, and c is null afterwards.
        const std::string id = c->Id;
        form->Connections()->Save(std::move(c));
        if (isDefault)
            form->Connections()->SetDefault(id);
        form->ReloadConnections(form->SelectedConnectionId());
        return form->Connections()->FindById(id);
    }
    // Picks an entry as a user would. setCurrentIndex alone does not send activated, which Qt
    // keeps for user action, so the signal is emitted by hand; without it, handlers tied to a
    // user's choice would not run.
    void Choose(QComboBox* combo, int index)
    {
        combo->setCurrentIndex(index);
        emit combo->activated(index);
    }

    // Declaration order matters: members are destroyed in reverse, so the form goes before the
    // script and the sandbox it works with.
    test::AppSandbox sandbox;
    widgets::MessageBoxScript boxes;
    std::unique_ptr<TForm1> form;
};

TEST_F(MainFormTest, ControlsCarryTheirCaptions)
{
    EXPECT_EQ(form->windowTitle(), QStringLiteral("Zantoro"));
    struct Label {
        const char* name;
        const char* text;
    };
    for (const Label l : {Label{"lblSelect", "选择:"}, Label{"lblConnection", "AI连接:"},
                          Label{"lblBatch", "单任务内容分块大小:"}, Label{"lblThread", "最大并发数:"},
                          Label{"lblFileProgress", "整体进度："}, Label{"lblCurrentDocProgress", "当前文档进度："},
                          Label{"lblChapterExtract", "章节提取"}, Label{"lblThreadProgress", "AI检查"}}) {
        QLabel* label = Find<QLabel>(l.name);
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromUtf8(l.text)) << l.name;
        // Plain text keeps Qt from guessing the format, so a caption that happens to look like
        // markup is still shown literally.
        EXPECT_EQ(label->textFormat(), Qt::PlainText) << l.name;
    }
    for (const Label b : {Label{"btnCheck", "检查"}, Label{"btnManageConnection", "管理连接"},
                          Label{"btnBatchHelp", "?"}, Label{"btnThreadHelp", "?"}}) {
        QPushButton* button = Find<QPushButton>(b.name);
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), QString::fromUtf8(b.text)) << b.name;
    }
    EXPECT_TRUE(Find<QPushButton>("btnCheck")->font().bold());
    EXPECT_EQ(Find<QPushButton>("btnCheck")->font().pixelSize(), 18);
    EXPECT_GE(Combo("cmbConnection")->minimumWidth(), 200);
    EXPECT_EQ(Find<QFrame>("bevSep")->frameShape(), QFrame::VLine);
    for (const char* bar : {"pbFileProgress", "pbChapterProgress", "pbThreadProgress"}) {
        auto* pb = Find<TProgressBarWithText>(bar);
        ASSERT_NE(pb, nullptr);
        EXPECT_EQ(pb->Position(), 0);
        // The same green that ProgressDisplayNumbers expects as long as nothing has failed.
        EXPECT_EQ(pb->BarColor(), QColor(0x50, 0xB0, 0x00));
    }
    auto* pages = Find<QTabWidget>("pageControl1");
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->tabText(0), QStringLiteral("日志"));
    EXPECT_EQ(pages->tabText(1), QStringLiteral("检查进度"));
    EXPECT_EQ(pages->currentIndex(), 0);
    // Looked up as plain QWidget because only their presence under these names matters here; the
    // grid tests reach them through ProgressGrids().
    EXPECT_NE(form->findChild<QWidget*>(QStringLiteral("dbgrdCheckDoc")), nullptr);
    EXPECT_NE(form->findChild<QWidget*>(QStringLiteral("dbgrdCheckChapter")), nullptr);
    auto* timer = form->findChild<QTimer*>(QStringLiteral("tmrStatus"));
    ASSERT_NE(timer, nullptr);
    EXPECT_EQ(timer->interval(), 500);
    // The timer is configured at start-up but must not tick on a form that has just been created.
    EXPECT_FALSE(timer->isActive());
}

// Eight files are written and five must come back. The .txt and .xlsx files fall out by extension;
// "~$h.docx" has a fitting extension but carries the prefix Word gives its owner files, which
// exist while a document is open and are no documents.
TEST_F(MainFormTest, FolderChoiceOffersEveryKindOfWordDocument)
{
    test::TempDir docs;
    for (const char* name : {"a.doc", "b.docx", "c.docm", "d.dotx", "e.dotm", "f.txt", "g.xlsx", "~$h.docx"})
        std::ofstream(docs.file(name)) << "x";
    auto* selector = Find<TFileSelector>("fileSelector1");
    selector->SetMode(1);
    selector->SetDirectory(QString::fromStdString(docs.path().string()));
    std::vector<std::string> names;
    for (const std::string& f : selector->GetFiles())
        names.push_back(std::filesystem::path(f).filename().string());
    // Sorted so that the test does not depend on the order in which the folder is listed.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"a.doc", "b.docx", "c.docm", "d.dotx", "e.dotm"}));
}

TEST_F(MainFormTest, LogStartsWithTheQuickGuide)
{
    auto* memo = Find<TLogMemo>("memoLog");
    ASSERT_NE(memo, nullptr);
    const auto lines = memo->Lines();
    // Fatal, because the lines below index into the vector, up to lines[11].
    ASSERT_GE(lines.size(), 13u);
    EXPECT_EQ(lines[0], "快速指引：");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "本工具为「Zantoro」，可将长篇 Word 文档按章节拆分，");
    EXPECT_EQ(lines[11], "校对过程所需大模型API，由用户自行开通和付费，建议使用免费模型。");
}

// Compares whole lists, so a missing, extra or reordered item fails. The "&" stays in the expected
// texts because QAction::text() returns the shortcut marker too.
TEST_F(MainFormTest, MenuBarHoldsEveryItem)
{
    QMenuBar* bar = form->menuBar();
    QStringList tops;
    for (QAction* a : bar->actions())
        tops << a->text();
    EXPECT_EQ(tops, (QStringList{QStringLiteral("文件(&F)"), QStringLiteral("设置(&S)"), QStringLiteral("记录管理(&R)"),
                                 QStringLiteral("帮助(&H)")}));
    // Separators have no text of their own to compare, so they become "-" and their place in the
    // menu is checked along with the items.
    auto texts = [](QMenu* m) {
        QStringList t;
        for (QAction* a : m->actions())
            t << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return t;
    };
    EXPECT_EQ(texts(Find<QMenu>("mnuFile")), QStringList{QStringLiteral("退出(&X)")});
    EXPECT_EQ(texts(Find<QMenu>("mnuSettings")),
              (QStringList{QStringLiteral("连接管理..."), QStringLiteral("-"), QStringLiteral("当前连接")}));
    EXPECT_EQ(texts(Find<QMenu>("mnuRecord")), QStringList{QStringLiteral("检查记录管理")});
    EXPECT_EQ(texts(Find<QMenu>("mnuHelp")),
              (QStringList{QStringLiteral("使用帮助"), QStringLiteral("微信公众号"), QStringLiteral("推荐给朋友"),
                           QStringLiteral("新品推荐"), QStringLiteral("关于(&A)...")}));
}

TEST_F(MainFormTest, HelpWithoutItsPageSaysSo)
{
    Find<QAction>("mnuHelpUsage")->trigger();
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("帮助文档暂未创建，请联系开发者。"));
    EXPECT_EQ(boxes.Requests()[0].buttons, QStringList{QStringLiteral("确定")});
}

TEST_F(MainFormTest, StatusPanelsStartWithTheirTextsAndLayOut)
{
    EXPECT_EQ(form->PanelText(0), QStringLiteral("文档: -"));
    EXPECT_EQ(form->PanelText(1), QStringLiteral("AI连接: 空闲"));
    EXPECT_EQ(form->PanelText(2), QStringLiteral("活跃线程数:0"));
    EXPECT_EQ(form->PanelText(3), QStringLiteral("章节: 无"));
    EXPECT_EQ(form->PanelText(4), QStringLiteral("段落: 0/0"));
    EXPECT_EQ(form->PanelWidth(3), 350);

    // A bar narrower than the four right panels still gives panel 0 100 pixels.
    QStatusBar* bar = form->statusBar();
    // The bar is resized directly and the layout called by hand, so the widths can be read at once
    // without an event pass. At 300 pixels the bar is narrower than panel 3 was at start (350), so
    // nothing is left over for panel 0 and its minimum applies.
    bar->resize(300, bar->height());
    form->LayoutStatusPanels();
    EXPECT_EQ(form->PanelWidth(0), 100);
    bar->resize(1600, bar->height());
    form->LayoutStatusPanels();
    // With room to spare, panel 0 takes what the other four leave, so the five widths add up to
    // the bar's inner width exactly, with no gap or overlap.
    EXPECT_EQ(form->PanelWidth(0) + form->PanelWidth(1) + form->PanelWidth(2) + form->PanelWidth(3) +
                  form->PanelWidth(4),
              bar->contentsRect().width());
}

// StatusBar1MouseMove takes an x position, and the panel under it follows from the widths summed
// from the left. The positions are therefore built from PanelWidth, as the widths depend on text
// and font.
TEST_F(MainFormTest, StatusBarHintsNameTheFullDocumentAndChapter)
{
    form->ShowDocumentName("很长的文档名.docx");
    form->ShowChapterStatus("1.2 很长的章节标题", 0, 0);
    QStatusBar* bar = form->statusBar();
    form->StatusBar1MouseMove(5);
    EXPECT_EQ(bar->toolTip(), QStringLiteral("很长的文档名.docx"));
    const int p3 = form->PanelWidth(0) + form->PanelWidth(1) + form->PanelWidth(2) + 10;
    form->StatusBar1MouseMove(p3);
    EXPECT_EQ(bar->toolTip(), QStringLiteral("1.2 很长的章节标题"));
    // Three pixels into panel 2, which has no hint. It comes after a panel that had one, so an
    // empty tool tip shows that the old hint was cleared and not just never set.
    form->StatusBar1MouseMove(form->PanelWidth(0) + form->PanelWidth(1) + 3);
    EXPECT_TRUE(bar->toolTip().isEmpty());
}

TEST_F(MainFormTest, ProgressDisplayNumbers)
{
    auto* file = Find<TProgressBarWithText>("pbFileProgress");
    auto* ai = Find<TProgressBarWithText>("pbThreadProgress");
    struct FileCase {
        int index, count, pos;
        const char* text;
    };
    // The position is a whole percentage: 2 of 3 is 66.7 and gives 67. An exact half goes to the
    // even number, so 1 of 8, 12.5, gives 12. A count of zero gives 0 instead of dividing, and 5
    // of 4 stops at 100 while the text still shows the true numbers.
    for (const FileCase c : {FileCase{0, 0, 0, "0/0"}, FileCase{1, 3, 33, "1/3"}, FileCase{2, 3, 67, "2/3"},
                             FileCase{1, 8, 12, "1/8"}, FileCase{5, 4, 100, "5/4"}}) {
        form->SetFileProgress(c.index, c.count);
        EXPECT_EQ(file->Position(), c.pos) << c.index << "/" << c.count;
        EXPECT_EQ(file->BarText(), QString::fromUtf8(c.text));
    }
    const QColor green(0x50, 0xB0, 0x00);
    const QColor orange(0xFF, 0x80, 0x00);
    // Succeeded, failed and cancelled all count as done: 5 + 2 of 8 is 87.5 and gives 88, and 36 +
    // 1 + 4 of 73 is 56.2 and gives 56. The text is the short "5/8" while only successes exist;
    // otherwise the parts are named, and a part that is zero is left out.
    const struct {
        int ok, failed, cancelled, total, pos;
        QString text;
        QColor color;
    } aiCases[] = {
        {5, 0, 0, 8, 62, QStringLiteral("5/8"), green},
        {5, 2, 0, 8, 88, QStringLiteral("成功5·失败2/8"), orange},
        {0, 0, 0, 0, 0, QStringLiteral("0/0"), green},
        // Cancelled by an abort is no failure: counted apart and not orange.
        {36, 0, 4, 73, 55, QStringLiteral("成功36·取消4/73"), green},
        {36, 1, 4, 73, 56, QStringLiteral("成功36·失败1·取消4/73"), orange},
    };
    for (const auto& c : aiCases) {
        form->UpdateAiProgress(c.ok, c.failed, c.cancelled, c.total);
        EXPECT_EQ(ai->Position(), c.pos) << c.text.toStdString();
        EXPECT_EQ(ai->BarText(), c.text);
        EXPECT_EQ(ai->BarColor(), c.color) << c.text.toStdString();
    }

    form->ShowChapterStatus("1.2 总则", 3, 12);
    EXPECT_EQ(form->PanelText(3), QStringLiteral("章节: 1.2 总则"));
    EXPECT_EQ(form->PanelText(4), QStringLiteral("段落: 3/12"));
    EXPECT_EQ(form->StatusChapterText(), "1.2 总则");
    form->ShowChapterStatus("1.2 总则", 7, 0);
    // With a total of 0 the index is dropped too: 7 of 0 reads "0/0".
    EXPECT_EQ(form->PanelText(4), QStringLiteral("段落: 0/0"));

    // Paragraph after paragraph, the panels are measured once per event
    // pass, for the text the window will paint.
    QApplication::processEvents();
    // Taken after an event pass, so it is the settled width for "0/0" and differs from what the
    // long numbers below need.
    const int before = form->PanelWidth(4);
    bool passRan = false; // the calls run a paced pass when a screen refresh is due
    // A zero timer fires only when events are processed. If the flag is still false after the
    // loop, no event pass ran inside it, and only then can the width be expected to be unchanged.
    QTimer::singleShot(0, [&] { passRan = true; });
    for (int i = 1; i <= 300; ++i)
        form->ShowChapterStatus("1.2 总则", 10000 + i, 123456);
    if (!passRan) {
        EXPECT_EQ(form->PanelWidth(4), before) << "not measured for every paragraph";
    }
    QApplication::processEvents();
    const QFontMetrics fm(form->findChild<QStatusBar*>(QStringLiteral("StatusBar1"))->font());
    // The last call had i = 300, hence 10300. The panel is as wide as that text in the bar's own
    // font plus 14 pixels, so changing the padding in the form means changing it here.
    EXPECT_EQ(form->PanelWidth(4), fm.horizontalAdvance(QStringLiteral("段落: 10300/123456")) + 14);
}

// With no connection there is no id to append, so the setting key stays bare. Chunk sizes depend
// on a connection's context length, so that combo is disabled with nothing selected; the thread
// counts do not, and all eight are still offered.
TEST_F(MainFormTest, WithoutConnectionsTheChoicesUseTheBareKeys)
{
    EXPECT_EQ(Combo("cmbConnection")->count(), 0);
    EXPECT_EQ(form->CurrentConnection(), nullptr);
    EXPECT_EQ(form->ConnSettingKey("batch_size"), "batch_size");
    EXPECT_FALSE(Combo("cmbBatchSize")->isEnabled());
    EXPECT_EQ(Combo("cmbBatchSize")->currentIndex(), -1);
    QComboBox* threads = Combo("cmbThreadCount");
    ASSERT_EQ(threads->count(), 8);
    EXPECT_EQ(threads->itemText(0), QStringLiteral("自动"));
    EXPECT_EQ(threads->itemText(7), QStringLiteral("32"));
    EXPECT_TRUE(Find<QMenu>("mnuCurrentConnection")->actions().isEmpty());
}

TEST_F(MainFormTest, ChunkSizesFollowTheContextAndTheSavedValue)
{
    TAIConnection* big = AddConnection("大模型", 128, true);
    ASSERT_NE(big, nullptr);
    QComboBox* batch = Combo("cmbBatchSize");
    struct Case {
        const char* saved;
        const char* shown;
        const char* stored;
    };
    // A saved number that is not on offer is replaced by one that is, and the replacement is
    // written back: 20 becomes 16 and 5 becomes 8. An offered number stays. Text that is no number
    // is left in the store untouched while the combo shows 48 KB.
    for (const Case c :
         {Case{"20", "16 KB", "16"}, Case{"5", "8 KB", "8"}, Case{"48", "48 KB", "48"}, Case{"abc", "48 KB", "abc"}}) {
        // Written straight to the store, which the combo does not notice by itself, so it has to
        // be loaded again before it is read.
        SetAppSetting("batch_size_" + big->Id, c.saved);
        form->LoadBatchSizeCombo();
        EXPECT_EQ(batch->count(), 6);
        EXPECT_EQ(batch->currentText(), QString::fromUtf8(c.shown)) << c.saved;
        EXPECT_EQ(GetAppSetting("batch_size_" + big->Id, ""), c.stored) << c.saved;
    }
    TAIConnection* small = AddConnection("小模型", 8);
    const int smallIndex = 1;
    Choose(Combo("cmbConnection"), smallIndex);
    ASSERT_EQ(form->CurrentConnection(), small);
    // A context of 8 leaves a single size, so the list must have been rebuilt when the connection
    // changed; the larger one had six.
    ASSERT_EQ(batch->count(), 1);
    EXPECT_EQ(batch->itemText(0), QStringLiteral("8 KB"));
}

TEST_F(MainFormTest, SettingsArePerConnectionAndFollowEveryWayOfChoosing)
{
    // Pointers into the store do not survive its next reload: keep the ids.
    const std::string aId = AddConnection("A", 128, true)->Id;
    const std::string bId = AddConnection("B", 128)->Id;
    QComboBox* conn = Combo("cmbConnection");
    QComboBox* batch = Combo("cmbBatchSize");
    QComboBox* threads = Combo("cmbThreadCount");
    ASSERT_EQ(conn->count(), 2);

    Choose(conn, 0);
    // Found by caption, so the test does not depend on where a size stands in the list.
    Choose(batch, batch->findText(QStringLiteral("16 KB")));
    Choose(threads, threads->findText(QStringLiteral("20")));
    EXPECT_EQ(GetAppSetting("batch_size_" + aId, ""), "16");
    EXPECT_EQ(GetAppSetting("thread_count_" + aId, ""), "20");

    Choose(conn, 1);
    Choose(batch, batch->findText(QStringLiteral("32 KB")));
    SetAppSetting("thread_count_" + bId, "3"); // not a choice: shows "自动"
    form->LoadThreadCountCombo();
    EXPECT_EQ(threads->currentText(), QStringLiteral("自动"));

    // Back to A after B was given other values: 16 KB and 20 can only return if the two
    // connections are stored under separate keys and both combos reload on the change.
    Choose(conn, 0);
    EXPECT_EQ(batch->currentText(), QStringLiteral("16 KB"));
    EXPECT_EQ(threads->currentText(), QStringLiteral("20"));

    // The "当前连接" menu reloads the choices like the combo does.
    QMenu* menu = Find<QMenu>("mnuCurrentConnection");
    ASSERT_EQ(menu->actions().size(), 2);
    // The default connection is marked with a star; the others get two spaces in its place.
    EXPECT_EQ(menu->actions()[0]->text(), QStringLiteral("★ A"));
    EXPECT_EQ(menu->actions()[1]->text(), QStringLiteral("  B"));
    // Goes through the menu only, without touching the combo. The combo must follow to index 1,
    // and both settings must become B's; its stored thread count of 3 is not a choice and so shows
    // "自动" again.
    menu->actions()[1]->trigger();
    EXPECT_EQ(conn->currentIndex(), 1);
    EXPECT_EQ(batch->currentText(), QStringLiteral("32 KB"));
    EXPECT_EQ(threads->currentText(), QStringLiteral("自动"));
}

// The log already holds the quick guide, so the new lines are counted from the end: the thread
// choice was made first and is last but one. Searching within the line leaves room for other text
// around the sentence.
TEST_F(MainFormTest, ChoiceLogLines)
{
    AddConnection("A", 128, true);
    auto* memo = Find<TLogMemo>("memoLog");
    Choose(Combo("cmbThreadCount"), 0);
    Choose(Combo("cmbBatchSize"), 2);
    const auto lines = memo->Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_NE(lines[lines.size() - 2].find("并发线程数默认值已设置为: 自动"), std::string::npos);
    EXPECT_NE(lines.back().find("分块大小默认值已设置为: 16 KB"), std::string::npos);
}

TEST_F(MainFormTest, LastConnectionIsRestoredAtStartAndStaleIdsAreIgnored)
{
    AddConnection("A", 128, true);
    const std::string bId = AddConnection("B", 128)->Id;
    Choose(Combo("cmbConnection"), 1);
    form.reset(); // saves last_connection_id
    form = std::make_unique<TForm1>();
    form->FormCreate();
    // B is not the default, so this can only hold if the saved id was read back.
    EXPECT_EQ(form->SelectedConnectionId(), bId);

    // The form has to go before the stale id is written: its destruction saves the current
    // selection and would overwrite the id.
    form.reset();
    // An id that no longer exists leaves the default selection.
    {
        // Lives in its own block so that this connection to the database is closed before the next
        // form opens the same file.
        TSQLiteManager db(sandbox.DataDir() + "lumetra.idx");
        db.SetSetting("last_connection_id", "{00000000-0000-0000-0000-000000000000}");
    }
    form = std::make_unique<TForm1>();
    form->FormCreate();
    EXPECT_EQ(Combo("cmbConnection")->currentText(), QStringLiteral("A")); // the default
}

// Requests are kept in click order, so index 0 is the chunk size box. Only the start of one text
// and the end of the other are fixed, which leaves the wording between free to change.
TEST_F(MainFormTest, HelpBoxesExplainTheTwoSettings)
{
    Find<QPushButton>("btnBatchHelp")->click();
    Find<QPushButton>("btnThreadHelp")->click();
    ASSERT_EQ(boxes.Requests().size(), 2u);
    EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("分块大小说明"));
    EXPECT_TRUE(boxes.Requests()[0].text.startsWith(QStringLiteral("分块大小 = 每次提交给 AI 检查的文本字节数。")));
    EXPECT_EQ(boxes.Requests()[1].caption, QStringLiteral("最大并发数说明"));
    EXPECT_TRUE(boxes.Requests()[1].text.endsWith(QStringLiteral("拿不准就选「自动」，让程序自己决定。")));
}

// The progress grids sit on a page that is not shown at first: once it is
// shown, their visible columns fill the width the grids have there (less a
// scroll bar's room), not the width they had while hidden.
TEST_F(MainFormTest, ProgressGridColumnsFillTheGridsOnceTheirPageIsShown)
{
    // Cleared first so that the size set next is the window's real size, whatever state the form
    // would start in.
    form->setWindowState(Qt::WindowNoState);
    form->resize(1280, 800);
    form->show();
    QApplication::processEvents();
    auto* pages = Find<QTabWidget>("pageControl1");
    ASSERT_NE(pages, nullptr);
    ASSERT_EQ(pages->currentIndex(), 0);
    // Filled while the grids' page is still hidden, so that showing the page has to correct the
    // column widths.
    form->FillDocGrid({"/tmp/a.docx", "/tmp/b.docx"});
    QApplication::processEvents();

    pages->setCurrentIndex(1);
    QApplication::processEvents();
    for (TDBGrid* grid : {form->ProgressGrids()->DocGrid(), form->ProgressGrids()->ChapterGrid()}) {
        ASSERT_NE(grid, nullptr);
        ASSERT_TRUE(grid->isVisible());
        const int available = grid->ClientWidth() - ScrollBarAllowance(*grid);
        int used = 0;
        // Hidden columns keep a width of their own, so counting them would make the sum too large.
        for (int i = 0; i < grid->ColumnCount(); ++i)
            if (grid->Columns(i).Visible())
                used += grid->Columns(i).Width();
        // Guards the comparison below: a grid still at a small hidden size could match its columns
        // by chance and prove nothing.
        ASSERT_GT(available, 600) << grid->objectName().toStdString();
        EXPECT_EQ(used, available) << grid->objectName().toStdString();
    }

    // A later resize of the window is followed as well.
    form->resize(1000, 700);
    QApplication::processEvents();
    TDBGrid* doc = form->ProgressGrids()->DocGrid();
    int used = 0;
    for (int i = 0; i < doc->ColumnCount(); ++i)
        if (doc->Columns(i).Visible())
            used += doc->Columns(i).Width();
    EXPECT_EQ(used, doc->ClientWidth() - ScrollBarAllowance(*doc));
}

TEST(MainFormStartTest, ABrokenRecordsDatabaseStopsStartUpAndSavesNothing)
{
    struct Case {
        const char* what;
        bool folder; // a folder in the file's place, else a file that is no database
    };
    // Each case gets a fresh sandbox and script, so the single expected box comes from that case
    // alone.
    for (const Case& c : {Case{"a folder", true}, Case{"not a database", false}}) {
        SCOPED_TRACE(c.what);
        test::AppSandbox sandbox;
        widgets::MessageBoxScript boxes;
        const std::string records = sandbox.DataDir() + "lumetra.idx";
        std::filesystem::create_directories(sandbox.DataDir());
        // An SQLite file begins with a fixed header, which a run of "g" does not have, so the file
        // is there and readable but refused as a database.
        const std::string garbage(8192, 'g');
        if (c.folder)
            std::filesystem::create_directories(records);
        else
            std::ofstream(records, std::ios::binary) << garbage;
        {
            // The form sits in a block of its own because its destructor is where the connection
            // choice would be saved; the files are looked at only after that has run.
            TForm1 form;
            form.FormCreate();
            ASSERT_EQ(boxes.Requests().size(), 1u);
            EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("项目数据库初始化失败"));
            EXPECT_FALSE(boxes.Requests()[0].text.isEmpty());
            EXPECT_FALSE(form.findChild<QComboBox*>(QStringLiteral("cmbConnection"))->isEnabled());
            EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("btnManageConnection"))->isEnabled());
            EXPECT_FALSE(GlobalDBReady());
        }
        // The records file, where the connection choice is kept, is as it
        // was, and the choice went nowhere else: the connections file keeps
        // no settings at all.
        if (c.folder) {
            EXPECT_TRUE(std::filesystem::is_directory(records));
            EXPECT_TRUE(std::filesystem::is_empty(records));
        } else {
            std::ifstream in(records, std::ios::binary);
            // Compared byte for byte, so a file that was recreated, extended or emptied would
            // fail.
            EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), garbage);
        }
        // The connections database is a separate file and must still open normally; the count of 0
        // shows that the choice was not diverted into its settings table.
        TSQLiteManager conn(sandbox.DataDir() + "ai_conn.data");
        ASSERT_TRUE(conn.IsInitialized());
        auto q = conn.CreateQuery();
        q->SetSQL("SELECT COUNT(*) FROM app_settings");
        q->Open();
        EXPECT_EQ(q->Field(0).AsString(), "0");
    }
}

// A double click on a document row of the progress grid answers for the
// document under the mouse, whichever row was current before.
TEST_F(MainFormTest, DoubleClickOnAProgressRowAnswersForThatDocument)
{
    // This path is never created on disk, which makes it the result file that has disappeared; the
    // next one is written for real.
    const std::string gone = sandbox.Dir().file("结果-旧.xlsx");
    const std::string there = sandbox.Dir().file("结果.xlsx");
    std::ofstream(there) << "x";
    const std::vector<std::string> docs = {"/d/未开始.docx", "/d/检查中.docx", "/d/无结果.docx", "/d/已删除.docx",
                                           "/d/已完成.docx"};
    form->FillDocGrid(docs);
    TProgressGrids& grids = *form->ProgressGrids();
    // Entry i belongs to docs[i + 1]. The first document gets no record at all and stands for one
    // not yet started. An empty path means no result path is stored, so "已完成" appears in three
    // variants: no path, a path to a missing file, and a path to an existing one.
    const std::pair<std::string, const char*> rows[] = {
        {"", "检查中"}, {"", "已完成"}, {gone, "已完成"}, {there, "已完成"}};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const std::string& doc = docs[i + 1];
        const std::int64_t id = InsertDocRecord(doc, doc.substr(3), 1, 2, "{C}");
        if (!rows[i].first.empty())
            SetResultFilePath(id, rows[i].first);
        grids.UpdateDocRow(doc, id, 2, 0, 2, 0, "2025-01-01 08:00:00", "", rows[i].second);
    }
    form->show();
    Find<QTabWidget>("pageControl1")->setCurrentIndex(1);
    QApplication::processEvents();

    TDBGrid& grid = *grids.DocGrid();
    const int nameColumn = grid.ColumnByFieldName("doc_filename")->Index();
    // Row 4 comes first and the rest follow from 0, so each click lands on a different row than
    // the click before it. An answer taken from the previously current row would give the wrong
    // text.
    const struct {
        int row;
        QString text;
    } cases[] = {
        {4, QStringLiteral("是否要打开检查结果文件？\n") + QString::fromStdString(there)},
        {0, QStringLiteral("该文件尚未开始检查，暂无检查结果文件。")},
        {1, QStringLiteral("文件正在检查中，检查结果表格暂不能查看，请稍候。")},
        {2, QStringLiteral("该文件暂无检查结果文件。")},
        {3, QStringLiteral("检查结果文件不存在，可能已被移动或删除。\n\n") + QString::fromStdString(gone)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.row);
        // Drops the previous click's box, so that exactly one request is expected per click.
        boxes.Clear();
        // Row 4 asks whether to open the result file; answering "取消" declines, so the test
        // launches nothing.
        boxes.Answer(QStringLiteral("取消"));
        const QModelIndex index = grid.model()->index(c.row, nameColumn);
        grid.scrollTo(index);
        const QRect cell = grid.visualRect(index);
        // visualRect is in viewport coordinates and is read after scrolling. If the cell were
        // still out of view, the double click would miss the row, so the test stops here instead.
        ASSERT_TRUE(grid.viewport()->rect().contains(cell.center()));
        test::UserDoubleClick(grid.viewport(), cell.center());
        ASSERT_EQ(boxes.Requests().size(), 1u);
        EXPECT_EQ(boxes.Requests()[0].text, c.text);
        // The data behind the grid must have moved to the clicked row as well, not just the
        // message.
        EXPECT_EQ(grids.DocData().FieldByName("doc_path").AsString(), docs[static_cast<std::size_t>(c.row)]);
    }
}

} // namespace
} // namespace zantoro
