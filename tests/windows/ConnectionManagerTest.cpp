/*
 * Drives the connection window through its own widgets and compares three things after an action:
 * what the widgets show, what the store holds and which message boxes were raised. A test fills a
 * fresh database through the store, then opens the window on that store and finds its controls by
 * object name. Box answers are given to the script before the step that raises the box, and the
 * recorded requests are read after it. Tests that depend on focus or painting show the window
 * first; the others work on a window that is never shown.
 */
#include "platform/os/KeyProtection.h"
#include "platform/widgets/Contrast.h"
#include "platform/widgets/MessageBoxScript.h"
#include "store/AIConnectionDB.h"
#include "store/SQLiteManager.h"
#include "support/support_DarkPalette.h"
#include "support/support_KeyFileDamage.h"
#include "support/support_TempDir.h"
#include "windows/frmConnectionManager.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace zantoro {
namespace {

using widgets::MessageBoxScript;

// A connection store in "ai_conn.data" of a temporary folder, and the
// window on it; every box is answered by the script.
class ConnectionManagerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The path is set before anything is saved, so that the keys a test stores go with a key
        // file inside its own temporary folder.
        os::SetKeyFilePath(dir.file("config/key"));
        db = std::make_unique<TSQLiteManager>(dir.file("ai_conn.data"));
        // A failure here ends SetUp and skips the test body, but TearDown still runs; resetting
        // the pointers that were never filled does no harm.
        ASSERT_TRUE(db->IsInitialized());
        store = std::make_unique<TAIConnectionManager>(db.get());
        store->EnsureTable();
        store->LoadAll();
    }
    void TearDown() override
    {
        // The window works on a raw pointer to the store and the store on one to the database, so
        // they go in the reverse order of their making. Resetting the window here also lets it go
        // while boxes still exists: as the last member, boxes would otherwise be destroyed before
        // it.
        window.reset();
        store.reset();
        db.reset();
        os::SetKeyFilePath("");
    }

    // Saves through the store directly, past the window's checks. The sort order is the number of
    // connections already there, so with two stored the third gets 2 and lands at the end. The key
    // is made from the name, which lets a test tell whose key it was handed: "Beta" has "k-Beta".
    void Add(const std::string& name, bool isDefault = false)
    {
        auto c = std::make_unique<TAIConnection>();
        c->Name = name;
        c->ApiUrl = "https://api.example.org/v1";
        c->ApiKey = "k-" + name;
        c->ModelName = "m";
        c->SortOrder = store->Count();
        c->IsDefault = isDefault;
        store->Save(std::move(c));
    }

    // Can be called again in one test to reopen the window on the same store. The new window is
    // built before the old one is destroyed, and widget pointers taken from the old one dangle
    // afterwards, so look them up again.
    void Open()
    {
        window = std::make_unique<TfrmConnectionManager>();
        window->SetManager(store.get());
    }

    // Gives null when no child has both this name and this type; a widget that changes class in
    // the form is therefore not found either.
    template <class T> T* Find(const char* name) { return window->findChild<T*>(QString::fromLatin1(name)); }
    QLineEdit* Edit(const char* name) { return Find<QLineEdit>(name); }
    QPushButton* Button(const char* name) { return Find<QPushButton>(name); }
    QListWidget* List() { return Find<QListWidget>("lstConnections"); }
    // The texts of the list as shown, markers included. A line starts with "★ " for the default
    // connection or two spaces for another, and ends in " *" while the connection is new and not
    // yet saved.
    QStringList Lines()
    {
        QStringList out;
        for (int i = 0; i < List()->count(); ++i)
            out << List()->item(i)->text();
        return out;
    }
    // Moves the current row as a click on the line would, so unsaved edits raise their prompt
    // here. Selecting the row that is already current changes nothing and reloads nothing.
    void Select(int line) { List()->setCurrentRow(line); }
    // Fills what saving requires except the name, which stays as it is, as do the context length
    // and RPM. Tests that need a certain name set it themselves afterwards.
    void FillValid()
    {
        Find<QComboBox>("cmbProvider")->setCurrentIndex(ProviderIndex(TAIProvider::apCustom));
        Edit("edtApiUrl")->setText("https://api.example.org/v1");
        Edit("edtApiKey")->setText("secret-key");
        Edit("edtModelName")->setText("model-x");
    }

    // Declared first and so destroyed last: the database file and the key file live in this
    // folder.
    test::TempDir dir;
    std::unique_ptr<TSQLiteManager> db;
    std::unique_ptr<TAIConnectionManager> store;
    std::unique_ptr<TfrmConnectionManager> window;
    MessageBoxScript boxes;
};

TEST_F(ConnectionManagerTest, EmptyStoreThenNewConnectionBecomesDefaultWhenSaved)
{
    Open();
    EXPECT_EQ(List()->count(), 0);
    EXPECT_FALSE(Edit("edtName")->isEnabled());
    for (const char* off :
         {"btnSave", "btnCopy", "btnDelete", "btnMoveUp", "btnMoveDown", "btnSetDefault", "btnTestConnection"})
        EXPECT_FALSE(Button(off)->isEnabled()) << off;
    for (const char* on : {"btnNew", "btnHelp", "btnOK", "btnCancel"})
        EXPECT_TRUE(Button(on)->isEnabled()) << on;

    // New makes the connection in the window alone. It is pending and modified at once, while the
    // store stays empty until Save.
    Button("btnNew")->click();
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("  新建连接 *")});
    EXPECT_EQ(Edit("edtName")->text(), QStringLiteral("新建连接"));
    EXPECT_EQ(Find<QComboBox>("cmbProvider")->currentIndex(), ProviderIndex(TAIProvider::apCustom));
    EXPECT_EQ(Edit("edtApiUrl")->text(), QString());
    EXPECT_EQ(Edit("edtContextLength")->text(), QStringLiteral("128"));
    EXPECT_EQ(Edit("edtRPM")->text(), QStringLiteral("0"));
    EXPECT_TRUE(window->IsPending() && window->IsModified());
    EXPECT_EQ(store->Count(), 0);

    FillValid();
    // Emptied number fields do not stop the save; they fall back to 128 and 0, the values a new
    // connection starts with.
    Edit("edtContextLength")->setText("");
    Edit("edtRPM")->setText("");
    Button("btnSave")->click();
    ASSERT_EQ(store->Count(), 1);
    // The star shows that the first connection stored became the default without a click on the
    // default button.
    EXPECT_EQ(Lines(), QStringList{QStringLiteral("★ 新建连接")});
    EXPECT_EQ(store->GetItem(0)->ContextLength, 128);
    EXPECT_EQ(store->GetItem(0)->Rpm, 0);
    // The script has recorded since the start of the test, so a count of one also shows that New
    // raised no box of its own.
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("保存成功"));
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("连接\"新建连接\"已保存。"));
}

// The pending line follows the name being typed; once saved, the new
// connection can be copied and made default at once, without reselecting.
TEST_F(ConnectionManagerTest, ANewConnectionIsNamedAsTypedAndUsableOnceSaved)
{
    Add("甲", true);
    Open();
    Button("btnNew")->click();
    ASSERT_EQ(Lines(), (QStringList{QStringLiteral("★ 甲"), QStringLiteral("  新建连接 *")}));
    QLineEdit* name = Edit("edtName");
    name->selectAll();
    // Typed key by key over the selected text, so the list line has to follow edits made by the
    // keyboard as well as setText below.
    QTest::keyClicks(name, "Local");
    EXPECT_EQ(Lines().last(), QStringLiteral("  Local *"));
    name->setText(QStringLiteral("  本地服务 "));
    EXPECT_EQ(Lines().last(), QStringLiteral("  本地服务 *")) << "the name as it will be saved";
    EXPECT_EQ(List()->currentRow(), 1) << "the pending line stays selected";

    FillValid();
    Button("btnSave")->click();
    ASSERT_EQ(store->Count(), 2);
    // "甲" keeps its star: a saved connection becomes the default by itself when the store was
    // empty, not when it joins others.
    EXPECT_EQ(Lines(), (QStringList{QStringLiteral("★ 甲"), QStringLiteral("  本地服务")}));
    EXPECT_EQ(List()->currentRow(), 1);
    for (const char* on : {"btnCopy", "btnSetDefault", "btnMoveUp", "btnSave", "btnDelete", "btnTestConnection"})
        EXPECT_TRUE(Button(on)->isEnabled()) << on;
    EXPECT_FALSE(Button("btnMoveDown")->isEnabled()) << "the last line";
}

TEST_F(ConnectionManagerTest, ValidationBoxesInOrder)
{
    Add("Alpha");
    Add("Beta");
    Open();
    // One way to spoil a valid form and the box it must raise. The edit is a function because it
    // has to run after the form has been filled afresh, not while the table is built.
    struct Case {
        const char* what;
        std::function<void()> edit;
        QString caption;
        QString text;
    };
    const Case cases[] = {
        {"blank name", [&] { Edit("edtName")->setText("  \t"); }, QStringLiteral("必填校验"),
         QStringLiteral("名称不能为空")},
        {"no provider", [&] { Find<QComboBox>("cmbProvider")->setCurrentIndex(-1); }, QStringLiteral("必填校验"),
         QStringLiteral("请选择供应商")},
        {"blank url", [&] { Edit("edtApiUrl")->setText(" "); }, QStringLiteral("必填校验"),
         QStringLiteral("API地址不能为空")},
        {"ftp url", [&] { Edit("edtApiUrl")->setText("ftp://x/v1"); }, QStringLiteral("API地址格式错误"),
         QStringLiteral("API地址必须以 http:// 或 https:// 开头\r\n例如：https://api.openai.com/v1")},
        {"no scheme", [&] { Edit("edtApiUrl")->setText("api.example.org/v1"); }, QStringLiteral("API地址格式错误"),
         QStringLiteral("API地址必须以 http:// 或 https:// 开头\r\n例如：https://api.openai.com/v1")},
        {"blank key", [&] { Edit("edtApiKey")->setText(""); }, QStringLiteral("必填校验"),
         QStringLiteral("API密钥不能为空")},
        {"blank model", [&] { Edit("edtModelName")->setText(""); }, QStringLiteral("必填校验"),
         QStringLiteral("模型名不能为空")},
        {"other's name in other case", [&] { Edit("edtName")->setText("BETA"); }, QStringLiteral("名称重复"),
         QStringLiteral("已存在同名连接\"BETA\"，请使用其他名称")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Select(0);
        // Undoes the damage of the previous case, so that exactly one field is wrong when the
        // case's edit runs. The name is set separately because FillValid leaves it alone, and two
        // cases spoil it.
        FillValid();
        Edit("edtName")->setText("Alpha");
        c.edit();
        boxes.Clear();
        EXPECT_FALSE(window->SaveCurrent());
        ASSERT_EQ(boxes.Requests().size(), 1u);
        EXPECT_EQ(boxes.Requests()[0].kind, widgets::MessageKind::Error);
        EXPECT_EQ(boxes.Requests()[0].caption, c.caption);
        EXPECT_EQ(boxes.Requests()[0].text, c.text);
        EXPECT_EQ(boxes.Requests()[0].buttons, QStringList{QStringLiteral("确定")});
        // A refused save must not have written part of the form into the stored connection.
        EXPECT_EQ(store->GetItem(0)->Name, "Alpha");
    }
    // Its own name in capitals, and a scheme in capitals, pass.
    FillValid();
    Edit("edtName")->setText("Alpha");
    Edit("edtApiUrl")->setText("HTTPS://api.example.org/v1");
    boxes.Clear();
    EXPECT_TRUE(window->SaveCurrent());
    // SaveCurrent is silent when it succeeds. The "保存成功" box comes with a click on the Save
    // button, as the first test shows.
    EXPECT_TRUE(boxes.Requests().empty());
}

TEST_F(ConnectionManagerTest, SavingCorrectsContextLengthAndRpm)
{
    Add("Alpha");
    Open();
    // Typed context length and RPM, then what is stored. A context length of 5 is raised to 8 and
    // an RPM of -3 to 0, text that is no number gives 128 and 0, and 64 with 30 is kept.
    const std::tuple<QString, QString, int, int> cases[] = {
        {"5", "-3", 8, 0}, {"abc", "x", 128, 0}, {"64", "30", 64, 30}};
    for (const auto& [ctx, rpm, wantCtx, wantRpm] : cases) {
        Edit("edtContextLength")->setText(ctx);
        Edit("edtRPM")->setText(rpm);
        ASSERT_TRUE(window->SaveCurrent());
        EXPECT_EQ(store->GetItem(0)->ContextLength, wantCtx);
        EXPECT_EQ(store->GetItem(0)->Rpm, wantRpm);
    }
}

TEST_F(ConnectionManagerTest, DefaultNamesCountOnFromStoredOnes)
{
    Add("新建连接");
    Add("新建连接7");
    Add("新建连接x9");
    Open();
    Button("btnNew")->click();
    // The next number follows the highest one in use: the plain name and "新建连接7" lead to 8.
    // "新建连接x9" does not count, since what follows the prefix is not a number; if it did, the
    // result would be 10.
    EXPECT_EQ(Edit("edtName")->text(), QStringLiteral("新建连接8"));
    // Discarding it still uses up its number.
    boxes.Answer(QStringLiteral("否"));
    Button("btnNew")->click();
    EXPECT_EQ(Edit("edtName")->text(), QStringLiteral("新建连接9"));
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("新建连接"));
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("新建连接尚未保存，是否保存？"));
    // Three stored connections and the one now pending; the discarded one has left no line behind.
    EXPECT_EQ(Lines().size(), 4);
}

TEST_F(ConnectionManagerTest, UrlNormalisationOnLeavingTheEdit)
{
    Add("Alpha");
    Open();
    const std::tuple<QString, QString, bool> cases[] = {
        {"https://h/v1/Chat/Completions/", "https://h/v1", true},
        {"https://h/v1/", "https://h/v1", true},
        {"https://h/v1/chat/completion", "https://h/v1", true},
        {"https://h/v1/completions", "https://h/v1", true},
        {"https://h/v1", "https://h/v1", false},
        {"  https://h/v1  ", "  https://h/v1  ", false},
    };
    for (const auto& [typed, want, box] : cases) {
        SCOPED_TRACE(typed.toStdString());
        boxes.Clear();
        Edit("edtApiUrl")->setText(typed);
        // Called directly in place of a focus change, so this test needs neither a shown nor an
        // active window. The next test covers which focus changes lead here.
        window->edtApiUrlExit();
        EXPECT_EQ(Edit("edtApiUrl")->text(), want);
        ASSERT_EQ(boxes.Requests().size(), box ? 1u : 0u);
        if (box) {
            EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("URL 已规范化"));
        }
    }
}

// The clean-up follows the user's move to another control of the window; a
// context menu or another window taking the focus for a while does not count.
TEST_F(ConnectionManagerTest, UrlCleanUpOnlyWhenFocusMovesToAnotherControl)
{
    Add("Alpha");
    Open();
    window->show();
    window->activateWindow();
    // A widget has keyboard focus only in an active window, and the window system activates it
    // asynchronously; without the wait the focus checks below could run too early.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    QLineEdit* url = Edit("edtApiUrl");
    url->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(url->hasFocus());
    url->setText("https://h/v1/chat/completions");
    boxes.Clear();

    // A context menu opens over the edit and closes again.
    {
        QMenu menu(window.get());
        menu.addAction(QStringLiteral("复制"));
        // popup returns at once, where exec would block until the menu closes. The events
        // processed before and after the close deliver the focus changes that the menu causes.
        menu.popup(url->mapToGlobal(QPoint(5, 5)));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        QCoreApplication::processEvents();
        menu.close();
        QCoreApplication::processEvents();
    }
    EXPECT_TRUE(boxes.Requests().empty()) << "a box over a context menu";

    // Another window takes the focus, then hands it back.
    {
        QWidget other;
        auto* edit = new QLineEdit(&other);
        other.show();
        other.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
        edit->setFocus(Qt::OtherFocusReason);
        QCoreApplication::processEvents();
        // Proves that the focus did leave the edit; otherwise finding no box further down would
        // say nothing.
        EXPECT_FALSE(url->hasFocus());
    }
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    // The focus reason is the one Qt gives when a window becomes active again, as opposed to a
    // click or Tab inside it.
    url->setFocus(Qt::ActiveWindowFocusReason);
    EXPECT_TRUE(boxes.Requests().empty()) << "a box for a focus that went to another window";
    EXPECT_EQ(url->text(), QStringLiteral("https://h/v1/chat/completions"));

    // Tab to the next control: now the URL is cleaned up, with one box.
    QTest::keyClick(url, Qt::Key_Tab);
    EXPECT_FALSE(url->hasFocus());
    EXPECT_EQ(url->text(), QStringLiteral("https://h/v1"));
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("URL 已规范化"));
}

// The description box is the last field: Tab and Shift+Tab move the focus
// on from it as from every other field, never typing a tab character.
TEST_F(ConnectionManagerTest, TabLeavesTheDescriptionBox)
{
    Add("Alpha");
    Open();
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    auto* description = Find<QPlainTextEdit>("memDescription");
    ASSERT_NE(description, nullptr);
    description->setPlainText(QStringLiteral("说明"));
    // Both directions start from the description box, so the focus is put back in each round. Qt
    // reports Shift+Tab as Key_Backtab with the shift modifier, which is why the key changes along
    // with the modifier.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::NoModifier), Qt::KeyboardModifiers(Qt::ShiftModifier)}) {
        description->setFocus(Qt::TabFocusReason);
        ASSERT_TRUE(description->hasFocus());
        QTest::keyClick(description, modifiers & Qt::ShiftModifier ? Qt::Key_Backtab : Qt::Key_Tab, modifiers);
        EXPECT_FALSE(description->hasFocus()) << "shift: " << bool(modifiers & Qt::ShiftModifier);
        // Unchanged text shows that the key moved the focus without also typing a tab or replacing
        // the text.
        EXPECT_EQ(description->toPlainText(), QStringLiteral("说明"));
    }
}

// A stored key that cannot be decrypted is shown as such for the connection
// on screen, and the notice goes once a new key is saved.
TEST_F(ConnectionManagerTest, KeyThatCannotBeDecryptedIsNoticedForTheConnectionOnScreen)
{
    int n = 0;
    for (const test::KeyFileDamage& c : test::KeyFileDamages()) {
        SCOPED_TRACE(c.what);
        const std::string keyFile = dir.file("case" + std::to_string(++n) + "/key");
        // A folder of its own for each case, so that a key file damaged or made anew in one case
        // cannot influence the next.
        os::SetKeyFilePath(keyFile);
        db->ExecSQL("DELETE FROM ai_connections");
        store->LoadAll();
        // Saved while the key file is still good, so the key is encrypted with it; the damage is
        // applied afterwards and before the window opens.
        Add("Locked");
        // Written past the store, with its key as plain text. Such a key needs no decryption, so
        // the notice must not appear for this connection even with the key file damaged.
        db->ExecSQL("INSERT INTO ai_connections (id, name, api_url, api_key, model_name, sort_order) VALUES "
                    "('{PLAIN}', 'Plain', 'https://h/v1', 'sk-plain', 'm', 1)");
        c.apply(keyFile);
        Open();
        QLabel* notice = Find<QLabel>("lblKeyNotice");
        ASSERT_NE(notice, nullptr);
        EXPECT_FALSE(notice->isHidden());
        EXPECT_TRUE(notice->text().contains(QStringLiteral("API密钥无法解密"))) << notice->text().toStdString();
        EXPECT_TRUE(notice->text().contains(QString::fromUtf8(c.reason))) << notice->text().toStdString();
        EXPECT_EQ(Edit("edtApiKey")->text(), QString());
        Select(1);
        EXPECT_TRUE(notice->isHidden()) << "the notice belongs to the other connection";
        Select(0);
        EXPECT_FALSE(notice->isHidden());
        // A missing or foreign key file still allows a new key to be saved; a damaged one does
        // not, and the two branches check these outcomes.
        if (c.kind != test::KeyFileDamage::Damaged) {
            // A new key is saved (a missing key file is made anew, with a log
            // line), and the notice goes.
            Edit("edtApiKey")->setText("sk-new");
            Button("btnSave")->click();
            EXPECT_TRUE(notice->isHidden());
            EXPECT_EQ(store->GetItem(0)->ApiKey, "sk-new");
        } else {
            // The damaged key file is kept: the save is refused and says why.
            boxes.Clear();
            Edit("edtApiKey")->setText("sk-new");
            Button("btnSave")->click();
            ASSERT_EQ(boxes.Requests().size(), 1u);
            EXPECT_TRUE(boxes.Requests()[0].text.contains(QStringLiteral("本机密钥文件已损坏")));
            // The refused save leaves the typed key pending as an unsaved edit, and the notice
            // stays because the stored key is still the unreadable one.
            EXPECT_TRUE(window->IsModified());
            EXPECT_FALSE(notice->isHidden());
        }
    }
}

TEST_F(ConnectionManagerTest, UnsavedEditsPromptWhenAnotherLineIsClicked)
{
    Add("Alpha");
    Add("Beta");
    Open();
    Edit("edtName")->setText("Alpha2");
    boxes.Answer(QStringLiteral("取消"));
    // The list has already been asked to move when the prompt appears. Cancelling must bring the
    // current row back to 0 and keep the edited text, or the list and the editors would show
    // different connections.
    Select(1);
    EXPECT_EQ(Edit("edtName")->text(), QStringLiteral("Alpha2"));
    EXPECT_EQ(List()->currentRow(), 0);
    EXPECT_EQ(window->CurrentConnection(), store->GetItem(0));
    EXPECT_EQ(boxes.Requests().back().caption, QStringLiteral("未保存的修改"));

    boxes.Answer(QStringLiteral("否"));
    Select(1);
    EXPECT_EQ(Edit("edtName")->text(), QStringLiteral("Beta"));
    // Answering "否" drops the edit, so the store still holds the name from before "Alpha2" was
    // typed.
    EXPECT_EQ(store->GetItem(0)->Name, "Alpha");

    // A pending new connection answered "是" is saved and stays selected.
    Button("btnNew")->click();
    FillValid();
    boxes.Answer(QStringLiteral("是"));
    Select(0);
    // Two stored connections and the pending one. The click was on row 0, yet the selection is row
    // 2, where the newly saved connection stands.
    ASSERT_EQ(store->Count(), 3);
    EXPECT_EQ(List()->currentRow(), 2);
    EXPECT_EQ(window->CurrentConnection(), store->GetItem(2));
    EXPECT_EQ(Lines()[2], QStringLiteral("  新建连接"));
}

TEST_F(ConnectionManagerTest, DeleteMoveAndSetDefault)
{
    Add("Alpha", true);
    Add("Beta");
    Add("Gamma");
    Open();
    EXPECT_FALSE(Button("btnMoveUp")->isEnabled());
    Select(2);
    EXPECT_FALSE(Button("btnMoveDown")->isEnabled());
    // Gamma changes places with Beta, and the selection follows it from row 2 to row 1, so the
    // editors go on showing Gamma.
    Button("btnMoveUp")->click();
    EXPECT_EQ(Lines(), (QStringList{"★ Alpha", "  Gamma", "  Beta"}));
    EXPECT_EQ(List()->currentRow(), 1);
    EXPECT_EQ(Edit("edtName")->text(), QStringLiteral("Gamma"));

    Button("btnSetDefault")->click();
    // The star moves from Alpha to Gamma: one connection is the default at a time. The button then
    // greys out, since the selected connection already is.
    EXPECT_EQ(Lines(), (QStringList{"  Alpha", "★ Gamma", "  Beta"}));
    EXPECT_FALSE(Button("btnSetDefault")->isEnabled());

    Select(2);
    boxes.Answer(QStringLiteral("取消"));
    Button("btnDelete")->click();
    EXPECT_EQ(store->Count(), 3);
    EXPECT_EQ(boxes.Requests().back().caption, QStringLiteral("确认删除"));
    EXPECT_EQ(boxes.Requests().back().text, QStringLiteral("确定要删除连接\"Beta\"吗？"));
    boxes.Answer(QStringLiteral("确定"));
    Button("btnDelete")->click();
    EXPECT_EQ(Lines(), (QStringList{"  Alpha", "★ Gamma"}));
    EXPECT_EQ(List()->currentRow(), 1); // the new last line
    EXPECT_EQ(Edit("edtName")->text(), QStringLiteral("Gamma"));

    // Deleting row 0 leaves Gamma as the one line and selects it, so the second click needs no new
    // selection. Both confirmations are accepted without another call to Answer.
    Select(0);
    Button("btnDelete")->click();
    Button("btnDelete")->click();
    EXPECT_EQ(store->Count(), 0);
    // With no connection left, the editors are emptied as well as disabled, so nothing of the
    // deleted one remains on screen.
    EXPECT_FALSE(Edit("edtName")->isEnabled());
    EXPECT_EQ(Edit("edtName")->text(), QString());
}

// The address box greys out with the other editors when no connection is
// shown, whichever colour its editable state gave it before.
TEST_F(ConnectionManagerTest, TheAddressBoxLooksDisabledWithTheOtherEditors)
{
    Open();
    Button("btnNew")->click(); // a custom connection: the address is editable
    ASSERT_FALSE(Edit("edtApiUrl")->isReadOnly());
    boxes.Answer(QStringLiteral("确定"));
    // Deletes the pending connection. The store is empty, so no connection is left to show and the
    // editors are disabled.
    Button("btnDelete")->click();
    ASSERT_FALSE(Edit("edtApiUrl")->isEnabled());
    // The disabled colour group is compared by name. QPalette::setColor without a group sets the
    // disabled colour too, so a colour meant for the editable state could otherwise carry over
    // into the disabled one.
    const QColor disabledBase = window->palette().color(QPalette::Disabled, QPalette::Base);
    EXPECT_EQ(Edit("edtApiUrl")->palette().color(QPalette::Disabled, QPalette::Base), disabledBase);
    EXPECT_EQ(Edit("edtApiUrl")->palette().color(QPalette::Disabled, QPalette::Base),
              Edit("edtName")->palette().color(QPalette::Disabled, QPalette::Base));
}

// What the window shows after a delete, a new connection and a move is what
// the next opening shows.
TEST_F(ConnectionManagerTest, DeleteAddMoveThenReopenKeepsTheOrder)
{
    Add("A");
    Add("B");
    Add("C");
    Open();
    // A, B and C were added with sort orders 0, 1 and 2. Once A is gone two connections remain,
    // and a Z numbered by that count would get 2, the same as C. The checks on the order below
    // would notice if such a tie upset the list.
    Select(0);
    boxes.Answer(QStringLiteral("确定"));
    Button("btnDelete")->click();
    Button("btnNew")->click();
    FillValid();
    Edit("edtName")->setText("Z");
    Button("btnSave")->click();
    ASSERT_EQ(Lines(), (QStringList{"  B", "  C", "  Z"}));
    // Leaves the new line and comes back to it, so the move also works on a connection selected
    // anew and not just on one left selected by the save.
    Select(0);
    Select(2);
    Button("btnMoveUp")->click();
    EXPECT_EQ(Lines(), (QStringList{"  B", "  Z", "  C"}));
    EXPECT_EQ(List()->currentRow(), 1);

    Open();
    EXPECT_EQ(Lines(), (QStringList{"  B", "  Z", "  C"}));
}

TEST_F(ConnectionManagerTest, KeyShownOnlyOnRequestAndTestUsesTheEditors)
{
    Add("Alpha");
    Add("Beta");
    std::string testedUrl, testedKey;
    // Takes the place of the request to the service. It records the connection it is handed and
    // fails with a text that must turn up in the box.
    store->SetOnTestConnection([&](TAIConnection& c, std::string& error) {
        testedUrl = c.ApiUrl;
        testedKey = c.ApiKey;
        error = "HTTP 401 未授权";
        return false;
    });
    Open();
    QLineEdit* key = Edit("edtApiKey");
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    Button("btnShowApiKey")->click();
    EXPECT_EQ(key->echoMode(), QLineEdit::Normal);
    EXPECT_EQ(Button("btnShowApiKey")->text(), QStringLiteral("隐藏"));
    Select(1);
    // Choosing another connection hides the key again, so that showing one key does not reveal the
    // next one.
    EXPECT_EQ(key->echoMode(), QLineEdit::Password);
    EXPECT_EQ(Button("btnShowApiKey")->text(), QStringLiteral("显示"));

    Edit("edtApiUrl")->setText(" https://edited.example.org/v1 ");
    boxes.Clear();
    Button("btnTestConnection")->click();
    // The test gets the address from the editor, with the blanks trimmed, and not the stored one.
    // The last two checks of this part show that testing neither saves the edit nor discards it.
    EXPECT_EQ(testedUrl, "https://edited.example.org/v1");
    EXPECT_EQ(testedKey, "k-Beta");
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].kind, widgets::MessageKind::Error);
    EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("测试连接"));
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("连接测试失败：HTTP 401 未授权"));
    EXPECT_TRUE(window->IsModified());
    EXPECT_EQ(store->GetItem(1)->ApiUrl, "https://api.example.org/v1");

    store->SetOnTestConnection([](TAIConnection&, std::string&) { return true; });
    boxes.Clear();
    Button("btnTestConnection")->click();
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("连接测试成功！AI服务可正常访问。"));
}

TEST_F(ConnectionManagerTest, CopyAndCloseWithPendingChanges)
{
    Add("Alpha");
    Open();
    Button("btnCopy")->click();
    EXPECT_EQ(Lines().last(), QStringLiteral("  Alpha - 副本 *"));
    EXPECT_FALSE(Button("btnCopy")->isEnabled());
    EXPECT_FALSE(Button("btnSetDefault")->isEnabled());
    // Calls the handler itself, because click() does nothing on a disabled button and would never
    // reach the check for a connection that is not yet saved.
    window->btnSetDefaultClick();
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("请先保存新连接后再设为默认。"));
    // Cancelling the close keeps the window and the pending copy.
    boxes.Clear();
    boxes.Answer(QStringLiteral("取消"));
    // Ends the dialog through done, which accept and reject lead to as well, so the prompt for
    // pending changes is met here.
    window->done(QDialog::Rejected);
    EXPECT_TRUE(window->IsPending());
    boxes.Answer(QStringLiteral("否"));
    window->done(QDialog::Rejected);
    EXPECT_FALSE(window->IsPending());
    EXPECT_EQ(store->Count(), 1);

    // "确定" saves pending edits, and stays open when they are invalid.
    Open();
    // Shown because the checks below read isVisible, which is false for a window that was never
    // shown.
    window->show();
    ASSERT_TRUE(window->isVisible());
    Edit("edtModelName")->setText("");
    Button("btnOK")->click();
    EXPECT_TRUE(window->isVisible()) << "closed although the edits could not be saved";
    EXPECT_EQ(boxes.Requests().back().text, QStringLiteral("模型名不能为空"));
    Edit("edtModelName")->setText("m2");
    Button("btnOK")->click();
    EXPECT_FALSE(window->isVisible());
    // The result tells the caller that the window was confirmed; the first click, refused for the
    // empty model name, must not have closed it.
    EXPECT_EQ(window->result(), QDialog::Accepted);
    EXPECT_EQ(store->GetItem(0)->ModelName, "m2");
}

TEST_F(ConnectionManagerTest, HelpWithoutPageShowsTheInformationBox)
{
    Open();
    // No file is created at this path, so the help button has no page to open.
    window->HelpFile = dir.file("help/api_key_help.html");
    Button("btnHelp")->click();
    ASSERT_EQ(boxes.Requests().size(), 1u);
    EXPECT_EQ(boxes.Requests()[0].text, QStringLiteral("帮助文档暂未配置，请联系开发者。"));
}

// Plain HTTP to a host beyond the local network is said, not refused: beside
// the address while it is typed, and in the test's answer.
// The strongest contrast any pixel of the widget's drawing has with its
// background: the ink of its text.
double InkContrast(QWidget& widget)
{
    const QImage image = widget.grab().toImage();
    const QColor background = widget.palette().color(widget.backgroundRole());
    // 1 is the lowest contrast ratio, that of two equal colours, and therefore what a widget
    // without any visible text gives.
    double best = 1;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            best = std::max(best, widgets::ContrastRatio(image.pixelColor(x, y), background));
    return best;
}

TEST_F(ConnectionManagerTest, WarningsUnderTheFieldsReadOnADarkPalette)
{
    // In place before the window is built, so that the window picks its warning colours with the
    // dark palette already set.
    test::ScopedDarkPalette dark;
    Add("Alpha");
    Open();
    window->show();
    Edit("edtApiUrl")->setText(QStringLiteral("http://api.example.org/v1"));
    QLabel* warning = Find<QLabel>("lblUrlWarning");
    ASSERT_TRUE(warning->isVisible());
    EXPECT_GE(InkContrast(*warning), 3.0);
}

TEST_F(ConnectionManagerTest, PlainHttpToARemoteHostIsCalledOut)
{
    Add("Alpha");
    store->SetOnTestConnection([](TAIConnection&, std::string&) { return true; });
    Open();
    QLabel* warning = Find<QLabel>("lblUrlWarning");
    ASSERT_NE(warning, nullptr);
    const QString clear = QStringLiteral("API密钥和文档内容将以明文在网络上传输");
    // isVisibleTo asks whether the label would be seen if the window were shown. The window stays
    // unshown in this test, so isVisible would be false in each case.
    EXPECT_FALSE(warning->isVisibleTo(window.get()));

    const struct {
        const char* url;
        bool warned;
    } cases[] = {
        {"http://api.example.org/v1", true},
        {"http://192.168.1.20:8000/v1", false},
        {"http://127.0.0.1:11434/v1", false},
        {"https://api.example.org/v1", false},
    };
    // Plain HTTP to a public host name is warned about; an address of the local network or the
    // machine itself is not, nor is HTTPS. The label and the answer of the connection test have to
    // agree for the same address.
    for (const auto& c : cases) {
        Edit("edtApiUrl")->setText(QString::fromUtf8(c.url));
        EXPECT_EQ(warning->isVisibleTo(window.get()), c.warned) << c.url;
        EXPECT_EQ(warning->text().contains(clear), c.warned) << c.url;
        boxes.Clear();
        Button("btnTestConnection")->click();
        ASSERT_EQ(boxes.Requests().size(), 1u) << c.url;
        // The warning is added after the success text and does not replace it, hence the check on
        // the beginning alone.
        EXPECT_TRUE(boxes.Requests()[0].text.startsWith(QStringLiteral("连接测试成功！AI服务可正常访问。"))) << c.url;
        EXPECT_EQ(boxes.Requests()[0].text.contains(clear), c.warned) << c.url;
    }
    // Allowed all the same: it saves.
    Edit("edtApiUrl")->setText(QStringLiteral("http://api.example.org/v1"));
    Button("btnSave")->click();
    EXPECT_EQ(store->GetItem(0)->ApiUrl, "http://api.example.org/v1");
}

} // namespace
} // namespace zantoro
