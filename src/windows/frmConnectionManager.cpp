/*
 * Lets the user edit the AI connections held by a TAIConnectionManager, with a list on one side
 * and the fields of one connection on the other. Current points either at a connection stored in
 * the manager or at PendingNew, which the window owns until it is saved; IsNew tells the two
 * apart. Input stays in the fields and sets Modified until SaveCurrent copies it into Current, and
 * ResolveUnsaved asks before such edits would be lost. Loading silences the selection handler
 * while code rebuilds the list or moves its selection. SetManager has to supply the manager before
 * connections can be listed or edited.
 */
#include "windows/frmConnectionManager.h"

#include "ai/PlainHttp.h"
#include "platform/core/Ascii.h"
#include "platform/widgets/Contrast.h"
#include "platform/widgets/ScreenFit.h"

#include "platform/widgets/MessageBox.h"
#include "store/FileTool.h"
#include "windows/WindowSeams.h"

#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFocusEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zantoro {

using widgets::MessageBoxRequest;
using widgets::MessageKind;

namespace {

// Warnings under the fields; shaded to stay readable on a dark palette.
const QColor kWarningRed(0xc0, 0x00, 0x00);

QString Q(const std::string& s)
{
    return QString::fromStdString(s);
}

std::string S(const QString& s)
{
    return s.toStdString();
}

// Plain text format keeps a text with markup characters from being rendered as rich text.
QLabel* MakeLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* label = new QLabel(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

template <class W> W* Named(W* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

// Whole-number text, or fallback when the text is not a number.
int ReadInt(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok);
    return ok ? v : fallback;
}

void ErrorBox(QWidget* parent, const QString& caption, const QString& text)
{
    widgets::ShowErrorBox(parent, caption, text);
}

// Restores the cursor however the test ends.
struct WaitCursor {
    // Qt keeps override cursors on a stack, so each set needs exactly one restore; the destructor
    // supplies it on an exception too.
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

// Builds the controls first and connects them afterwards, then brings the window into its state
// without a connection: fields cleared and disabled, buttons matched to that.
TfrmConnectionManager::TfrmConnectionManager(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmConnectionManager"));
    setWindowTitle(QStringLiteral("AI连接管理"));
    setFixedSize(975, 574);
    widgets::FitToScreen(*this);

    grpConnectionList = Named(new QGroupBox(QStringLiteral("连接列表"), this), "grpConnectionList");
    lstConnections = Named(new QListWidget(grpConnectionList), "lstConnections");
    auto* listLayout = new QVBoxLayout(grpConnectionList);
    listLayout->addWidget(lstConnections);

    grpConnectionSettings = Named(new QGroupBox(QStringLiteral("连接设置"), this), "grpConnectionSettings");
    QWidget* g = grpConnectionSettings;
    edtName = Named(new QLineEdit(g), "edtName");
    cmbProvider = Named(new QComboBox(g), "cmbProvider");
    cmbProvider->setEditable(false);
    edtApiUrl = Named(new QLineEdit(g), "edtApiUrl");
    // Said, not refused: plain HTTP stays allowed (a service on the local
    // network often has no certificate).
    lblUrlWarning = MakeLabel(g, "lblUrlWarning", QString());
    lblUrlWarning->setWordWrap(true);
    widgets::SetNamedTextColor(*lblUrlWarning, kWarningRed);
    lblUrlWarning->hide();
    edtApiKey = Named(new QLineEdit(g), "edtApiKey");
    btnShowApiKey = Named(new QPushButton(QStringLiteral("显示"), g), "btnShowApiKey");
    lblKeyNotice = MakeLabel(g, "lblKeyNotice", QString());
    lblKeyNotice->setWordWrap(true);
    widgets::SetNamedTextColor(*lblKeyNotice, kWarningRed);
    lblKeyNotice->hide();
    edtModelName = Named(new QLineEdit(g), "edtModelName");
    edtContextLength = Named(new QLineEdit(g), "edtContextLength");
    edtContextLength->setMaximumWidth(90);
    edtRPM = Named(new QLineEdit(g), "edtRPM");
    edtRPM->setMaximumWidth(90);
    memDescription = Named(new QPlainTextEdit(g), "memDescription");
    memDescription->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    memDescription->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A description has no use for tab characters; Tab moves on as in every
    // other field, so the keyboard never gets stuck here.
    memDescription->setTabChangesFocus(true);
    btnSave = Named(new QPushButton(QStringLiteral("保存(&S)"), g), "btnSave");

    auto* form = new QGridLayout(g);
    int row = 0;
    form->addWidget(MakeLabel(g, "lblName", QStringLiteral("*名称:")), row, 0);
    form->addWidget(edtName, row++, 1, 1, 3);
    form->addWidget(MakeLabel(g, "lblProvider", QStringLiteral("*供应商:")), row, 0);
    form->addWidget(cmbProvider, row++, 1, 1, 3);
    form->addWidget(MakeLabel(g, "lblApiUrl", QStringLiteral("*API地址(URL):")), row, 0);
    form->addWidget(edtApiUrl, row++, 1, 1, 3);
    form->addWidget(lblUrlWarning, row++, 1, 1, 3);
    form->addWidget(MakeLabel(g, "lblApiKey", QStringLiteral("*API密钥(API Key):")), row, 0);
    form->addWidget(edtApiKey, row, 1, 1, 2);
    form->addWidget(btnShowApiKey, row++, 3);
    form->addWidget(lblKeyNotice, row++, 1, 1, 3);
    form->addWidget(MakeLabel(g, "lblModelName", QStringLiteral("*模型名:")), row, 0);
    form->addWidget(edtModelName, row++, 1, 1, 3);
    form->addWidget(MakeLabel(g, "lblContextLength", QStringLiteral("上下文长度:")), row, 0);
    form->addWidget(edtContextLength, row, 1);
    form->addWidget(MakeLabel(g, "lblKToken", QStringLiteral("kToken")), row++, 2, 1, 2);
    form->addWidget(MakeLabel(g, "lblRPM", QStringLiteral("每分钟请求数限制:")), row, 0);
    form->addWidget(edtRPM, row, 1);
    form->addWidget(MakeLabel(g, "lblRPMHint", QStringLiteral("次/分钟，0 表示不限速")), row++, 2, 1, 2);
    form->addWidget(MakeLabel(g, "lblDescription", QStringLiteral("描述:")), row, 0, Qt::AlignTop);
    form->addWidget(memDescription, row++, 1, 1, 3);
    form->addWidget(btnSave, row++, 3);
    form->setColumnStretch(1, 1);
    form->setColumnStretch(2, 1);

    auto* top = new QHBoxLayout;
    top->addWidget(grpConnectionList, 2);
    top->addWidget(grpConnectionSettings, 3);

    btnNew = Named(new QPushButton(QStringLiteral("新建(&N)"), this), "btnNew");
    btnCopy = Named(new QPushButton(QStringLiteral("复制(&C)"), this), "btnCopy");
    btnDelete = Named(new QPushButton(QStringLiteral("删除(&D)"), this), "btnDelete");
    btnMoveUp = Named(new QPushButton(QStringLiteral("↑上移"), this), "btnMoveUp");
    btnMoveDown = Named(new QPushButton(QStringLiteral("↓下移"), this), "btnMoveDown");
    btnSetDefault = Named(new QPushButton(QStringLiteral("设为默认(&F)"), this), "btnSetDefault");
    btnTestConnection = Named(new QPushButton(QStringLiteral("测试连接(&T)"), this), "btnTestConnection");
    btnHelp = Named(new QPushButton(QStringLiteral("帮助(&H)"), this), "btnHelp");
    btnOK = Named(new QPushButton(QStringLiteral("确定(&O)"), this), "btnOK");
    btnCancel = Named(new QPushButton(QStringLiteral("取消(&A)"), this), "btnCancel");
    btnOK->setDefault(true);
    btnOK->setAutoDefault(true);
    // Buttons in a dialog are auto-default unless told otherwise and would take over Enter when
    // focused. With this off, Enter keeps going to btnOK.
    for (QPushButton* b : {btnSave, btnNew, btnCopy, btnDelete, btnMoveUp, btnMoveDown, btnSetDefault,
                           btnTestConnection, btnHelp, btnCancel, btnShowApiKey})
        b->setAutoDefault(false);

    auto* bottom = new QHBoxLayout;
    for (QPushButton* b :
         {btnNew, btnCopy, btnDelete, btnMoveUp, btnMoveDown, btnSetDefault, btnTestConnection, btnHelp})
        bottom->addWidget(b);
    bottom->addStretch(1);
    bottom->addWidget(btnOK);
    bottom->addWidget(btnCancel);

    auto* main = new QVBoxLayout(this);
    main->addLayout(top, 1);
    main->addLayout(bottom);

    // The handler also runs when code changes the row; SelectLine and RefreshList set Loading to
    // keep it quiet then.
    connect(lstConnections, &QListWidget::currentRowChanged, this,
            [this] { windows::RunHandler(this, [this] { lstConnectionsSelectionChange(); }); });
    // Only a choice by the user counts as a provider change.
    connect(cmbProvider, &QComboBox::activated, this,
            [this] { windows::RunHandler(this, [this] { cmbProviderChange(); }); });
    // textChanged fires for setText from code as well as for typing, so code that fills the fields
    // has to reset Modified afterwards, as ShowConnection and ClearFields do.
    for (QLineEdit* e : {edtName, edtApiUrl, edtApiKey, edtModelName, edtContextLength, edtRPM})
        connect(e, &QLineEdit::textChanged, this, [this] { OnFieldModified(); });
    connect(memDescription, &QPlainTextEdit::textChanged, this, [this] { OnFieldModified(); });
    connect(edtApiUrl, &QLineEdit::textChanged, this, [this] { UpdateUrlWarning(); });
    connect(edtName, &QLineEdit::textChanged, this, [this] { PendingLineFollowsName(); });
    Connect(btnShowApiKey, &TfrmConnectionManager::btnShowApiKeyClick);
    Connect(btnSave, &TfrmConnectionManager::btnSaveClick);
    Connect(btnNew, &TfrmConnectionManager::btnNewClick);
    Connect(btnCopy, &TfrmConnectionManager::btnCopyClick);
    Connect(btnDelete, &TfrmConnectionManager::btnDeleteClick);
    Connect(btnMoveUp, &TfrmConnectionManager::btnMoveUpClick);
    Connect(btnMoveDown, &TfrmConnectionManager::btnMoveDownClick);
    Connect(btnSetDefault, &TfrmConnectionManager::btnSetDefaultClick);
    Connect(btnTestConnection, &TfrmConnectionManager::btnTestConnectionClick);
    Connect(btnHelp, &TfrmConnectionManager::btnHelpClick);
    Connect(btnOK, &TfrmConnectionManager::btnOKClick);
    Connect(btnCancel, &TfrmConnectionManager::btnCancelClick);
    edtApiUrl->installEventFilter(this);
    edtContextLength->installEventFilter(this);
    edtRPM->installEventFilter(this);

    // FormCreate
    cmbProvider->clear();
    // The item index is cast to TAIProvider and also indexes the provider default tables, so the
    // names must stand in the order of the enum.
    for (const char* name : ProviderDisplayNames)
        cmbProvider->addItem(QString::fromUtf8(name));
    // Adding the first item to an empty combo box makes it current; ClearFields puts the index
    // back to -1, so no provider looks chosen.
    ClearFields();
    SetEditorsEnabled(false);
    UpdateButtons();
}

TfrmConnectionManager::~TfrmConnectionManager() = default;

// Routes a button click through RunHandler, so that a std::exception from the handler ends in an
// error box and does not escape into Qt's event loop. The inner capture by reference is sound
// because RunHandler calls the lambda before it returns.
void TfrmConnectionManager::Connect(QPushButton* button, void (TfrmConnectionManager::*handler)())
{
    connect(button, &QPushButton::clicked, this,
            [this, handler] { windows::RunHandler(this, [&] { (this->*handler)(); }); });
}

bool TfrmConnectionManager::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == edtApiUrl && event->type() == QEvent::FocusOut) {
        // Only the user's move to another control of this window cleans the
        // URL up. A popup, a context menu or another window (a message box
        // among them) takes the focus only for a while; a box shown then
        // would stack over it. The new focus widget is already set here.
        const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
        const QWidget* next = QApplication::focusWidget();
        if (reason != Qt::PopupFocusReason && reason != Qt::ActiveWindowFocusReason && next && next != edtApiUrl &&
            next->window() == this)
            windows::RunHandler(this, [this] { edtApiUrlExit(); });
    }
    // This looks at key presses alone. Pasted text can still contain other characters, which is
    // why ReadInt supplies a fallback when the fields are read.
    if ((watched == edtContextLength || watched == edtRPM) && event->type() == QEvent::KeyPress) {
        const QString text = static_cast<QKeyEvent*>(event)->text();
        // Typed characters other than digits are dropped; control keys and
        // shortcuts pass.
        if (!text.isEmpty() && text.at(0).unicode() >= 32 && !(text.at(0) >= u'0' && text.at(0) <= u'9'))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

// The window keeps the plain pointer and does not delete the manager, which therefore has to
// outlive the window's use of it.
void TfrmConnectionManager::SetManager(TAIConnectionManager* manager)
{
    Manager = manager;
    LoadConnections();
}

// Reloads the store, works out where the numbering of new names continues, and shows the first
// connection if there is one.
void TfrmConnectionManager::LoadConnections()
{
    if (!Manager)
        return;
    Manager->LoadAll();
    // Becomes the highest number already used in a default name. The bare prefix counts as 1, the
    // prefix followed by 3 counts as 3, and with both present the next new name ends in 4.
    NewCounter = 0;
    for (int i = 0; i < Manager->Count(); ++i) {
        const std::string& name = Manager->GetItem(i)->Name;
        if (name == NewNamePrefix) {
            NewCounter = std::max(NewCounter, 1);
        } else if (name.size() > NewNamePrefix.size() && name.compare(0, NewNamePrefix.size(), NewNamePrefix) == 0) {
            const std::string rest = name.substr(NewNamePrefix.size());
            // At most nine digits are accepted, so the largest value is 999999999, which fits a
            // 32-bit int and keeps std::stoi from throwing. Names with anything but digits after
            // the prefix do not count.
            if (rest.size() <= 9 && rest.find_first_not_of("0123456789") == std::string::npos) {
                const int n = std::stoi(rest);
                if (n > 0)
                    NewCounter = std::max(NewCounter, n);
            }
        }
    }
    RefreshList();
    if (lstConnections->count() > 0) {
        // SelectLine is silent, so the handler is called by hand to load the fields. This also
        // works when row 0 was current already and no signal would come.
        SelectLine(0);
        lstConnectionsSelectionChange();
    }
}

// Rebuilds the lines from the manager, in its order, and adds the pending connection last. Fields
// and Current stay as they are, so callers must have Current and IsNew right beforehand.
void TfrmConnectionManager::RefreshList()
{
    // Read before clear(), which drops the current row.
    const int selected = lstConnections->currentRow();
    // The earlier value is restored rather than false, because BeginPending and btnSetDefaultClick
    // call this with Loading already set and need it to stay set.
    const bool wasLoading = Loading;
    Loading = true;
    lstConnections->clear();
    if (Manager) {
        for (int i = 0; i < Manager->Count(); ++i) {
            const TAIConnection* c = Manager->GetItem(i);
            lstConnections->addItem((c->IsDefault ? QStringLiteral("★ ") : QStringLiteral("  ")) + Q(c->Name));
        }
    }
    // The pending line therefore sits at row Manager->Count(), a position that CurrentLine, the
    // selection handler and PendingLineFollowsName rely on.
    if (IsNew && Current)
        lstConnections->addItem(QStringLiteral("  ") + Q(Current->Name) + QStringLiteral(" *"));
    // The row number is restored, not the connection: after a move or a deletion the same row may
    // hold another one, and callers select again where that matters. A row past the new end leaves
    // nothing selected.
    if (selected >= 0 && selected < lstConnections->count())
        lstConnections->setCurrentRow(selected);
    if (lstConnections->count() > 0)
        lstConnections->scrollToTop();
    Loading = wasLoading;
}

// Moves the selection without running the handler, so neither the fields nor Current change. A
// caller that wants the line loaded calls lstConnectionsSelectionChange itself.
void TfrmConnectionManager::SelectLine(int index)
{
    const bool wasLoading = Loading;
    Loading = true;
    lstConnections->setCurrentRow(index);
    Loading = wasLoading;
}

// The row that belongs to Current, which may differ from the selected row just after a click.
// Stored connections are found by pointer identity; -1 means there is no current connection or the
// manager does not hold it.
int TfrmConnectionManager::CurrentLine() const
{
    if (!Current || !Manager)
        return -1;
    if (IsNew)
        return Manager->Count();
    for (int i = 0; i < Manager->Count(); ++i)
        if (Manager->GetItem(i) == Current)
            return i;
    return -1;
}

// A locked URL is made read-only rather than disabled, so its text can still be selected and
// copied; the button colour as background shows that it cannot be typed in.
void TfrmConnectionManager::SetUrlEditable(bool editable)
{
    edtApiUrl->setReadOnly(!editable);
    // Only the enabled looks change: a disabled box keeps the palette's
    // disabled colour, so it greys out with the other editors.
    QPalette p = edtApiUrl->palette();
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive})
        p.setColor(group, QPalette::Base, palette().color(group, editable ? QPalette::Base : QPalette::Button));
    p.setColor(QPalette::Disabled, QPalette::Base, palette().color(QPalette::Disabled, QPalette::Base));
    edtApiUrl->setPalette(p);
}

// Called whenever other contents are put into the fields, so a key revealed for one connection
// does not leave the next one readable.
void TfrmConnectionManager::HideKey()
{
    edtApiKey->setEchoMode(QLineEdit::Password);
    btnShowApiKey->setText(QStringLiteral("显示"));
}

void TfrmConnectionManager::UpdateKeyNotice()
{
    // The manager is asked about stored connections only; a pending one gives an empty notice and
    // hides the label. Current is dereferenced here, so it must be null or valid whenever this
    // runs.
    const std::string notice = Manager && Current && !IsNew ? Manager->UnreadableKeyNotice(Current->Id) : std::string();
    lblKeyNotice->setText(Q(notice));
    lblKeyNotice->setVisible(!notice.empty());
}

// Fills the fields from conn without assigning Current, which is the caller's task. A null conn
// empties and disables the fields.
void TfrmConnectionManager::ShowConnection(TAIConnection* conn)
{
    if (!conn) {
        ClearFields();
        SetEditorsEnabled(false);
        return;
    }
    SetEditorsEnabled(true);
    edtName->setText(Q(conn->Name));
    cmbProvider->setCurrentIndex(ProviderIndex(conn->Provider));
    edtApiUrl->setText(Q(conn->ApiUrl));
    edtApiKey->setText(Q(conn->ApiKey));
    edtModelName->setText(Q(conn->ModelName));
    edtContextLength->setText(QString::number(conn->ContextLength));
    edtRPM->setText(QString::number(conn->Rpm));
    memDescription->setPlainText(Q(conn->Description));
    SetUrlEditable(conn->Provider == TAIProvider::apCustom);
    HideKey();
    // Must follow the setText calls above, whose textChanged signals have just set Modified. IsNew
    // is cleared as well, so callers showing a pending connection set it again afterwards.
    Modified = false;
    IsNew = false;
    UpdateKeyNotice();
    UpdateButtons();
}

// Empties the fields and resets the flags, but does not touch Current. Context length and request
// limit get 128 and 0, the same values SaveCurrent falls back to for text that is not a number.
void TfrmConnectionManager::ClearFields()
{
    edtName->clear();
    cmbProvider->setCurrentIndex(-1);
    edtApiUrl->clear();
    edtApiKey->clear();
    edtModelName->clear();
    edtContextLength->setText(QStringLiteral("128"));
    edtRPM->setText(QStringLiteral("0"));
    memDescription->clear();
    SetUrlEditable(true);
    HideKey();
    Modified = false;
    IsNew = false;
    UpdateKeyNotice();
}

void TfrmConnectionManager::SetEditorsEnabled(bool enabled)
{
    for (QWidget* w : std::initializer_list<QWidget*>{edtName, cmbProvider, edtApiUrl, edtApiKey, btnShowApiKey,
                                                      edtModelName, edtContextLength, edtRPM, memDescription})
        w->setEnabled(enabled);
}

// Derives the button states from Current, IsNew and the selected row, so it has to run after these
// have settled.
void TfrmConnectionManager::UpdateButtons()
{
    const int line = lstConnections->currentRow();
    const bool selected = Current && line >= 0;
    btnSave->setEnabled(selected);
    btnDelete->setEnabled(selected);
    btnTestConnection->setEnabled(selected);
    // Copying, moving and making default need a stored connection, so they are off for a pending
    // one. Among three stored lines, row 0 can only move down and row 2 only up.
    btnCopy->setEnabled(selected && !IsNew);
    btnMoveUp->setEnabled(selected && !IsNew && line >= 1);
    btnMoveDown->setEnabled(selected && !IsNew && line < lstConnections->count() - 1);
    btnSetDefault->setEnabled(selected && !IsNew && !Current->IsDefault);
    btnNew->setEnabled(true);
    btnHelp->setEnabled(true);
    btnOK->setEnabled(true);
    btnCancel->setEnabled(true);
}

// Checks the fields in order and stops at the first failure, showing its message and focusing the
// field concerned. It changes no connection, which lets the connection test use it too.
bool TfrmConnectionManager::ValidateInput()
{
    auto fail = [this](const QString& caption, const QString& text, QWidget* focus) {
        ErrorBox(this, caption, text);
        focus->setFocus();
        return false;
    };
    const std::string name = TrimText(S(edtName->text()));
    if (name.empty())
        return fail(QStringLiteral("必填校验"), QStringLiteral("名称不能为空"), edtName);
    if (cmbProvider->currentIndex() < 0)
        return fail(QStringLiteral("必填校验"), QStringLiteral("请选择供应商"), cmbProvider);
    const std::string url = TrimText(S(edtApiUrl->text()));
    if (url.empty())
        return fail(QStringLiteral("必填校验"), QStringLiteral("API地址不能为空"), edtApiUrl);
    const std::string lower = AsciiLower(url);
    if (lower.rfind("http://", 0) != 0 && lower.rfind("https://", 0) != 0)
        return fail(QStringLiteral("API地址格式错误"),
                    QStringLiteral("API地址必须以 http:// 或 https:// 开头\r\n例如：https://api.openai.com/v1"),
                    edtApiUrl);
    if (TrimText(S(edtApiKey->text())).empty())
        return fail(QStringLiteral("必填校验"), QStringLiteral("API密钥不能为空"), edtApiKey);
    if (TrimText(S(edtModelName->text())).empty())
        return fail(QStringLiteral("必填校验"), QStringLiteral("模型名不能为空"), edtModelName);
    // Current's own Id goes along with the name, because a stored connection saved under an
    // unchanged name would otherwise meet itself as a duplicate.
    if (Manager && Manager->NameExists(name, Current ? Current->Id : std::string())) {
        fail(QStringLiteral("名称重复"),
             QStringLiteral("已存在同名连接\"") + Q(name) + QStringLiteral("\"，请使用其他名称"), edtName);
        edtName->selectAll();
        return false;
    }
    return true;
}

// Copies the validated fields into Current, saves it and refreshes the list. False means that
// validation failed, there was no manager, or the new connection could not be found after saving.
// If Save throws, Modified and IsNew keep their values, so the edits still count as unsaved.
bool TfrmConnectionManager::SaveCurrent()
{
    if (!Current || !ValidateInput())
        return false;
    Current->Name = TrimText(S(edtName->text()));
    Current->ApiUrl = TrimText(S(edtApiUrl->text()));
    Current->ApiKey = TrimText(S(edtApiKey->text()));
    Current->ModelName = TrimText(S(edtModelName->text()));
    // ValidateInput has refused an index of -1, so the cast starts from a chosen item.
    Current->Provider = static_cast<TAIProvider>(cmbProvider->currentIndex());
    // Text that is no number gives 128, and smaller numbers are raised to 8: "4" becomes 8, "200"
    // stays 200. The request limit below works alike with 0 as both fallback and minimum.
    Current->ContextLength = std::max(8, ReadInt(edtContextLength->text(), 128));
    Current->Rpm = std::max(0, ReadInt(edtRPM->text(), 0));
    Current->Description = S(memDescription->toPlainText());
    if (!Manager)
        return false;
    // The store keeps a copy of a new connection, so a failing write leaves
    // the pending one with the window.
    Manager->Save(Current);
    if (IsNew) {
        TAIConnection* stored = Manager->FindById(Current->Id);
        if (!stored)
            return false;
        // Current has to move to the stored object before PendingNew is freed, or it would point
        // at deleted memory.
        Current = stored;
        PendingNew.reset();
        Modified = false;
        // Cleared before RefreshList, which would otherwise add a pending line beside the stored
        // connection.
        IsNew = false;
        RefreshList();
        SelectLine(lstConnections->count() - 1);
    } else {
        Modified = false;
        RefreshList();
    }
    UpdateKeyNotice();
    // The saved connection is a stored one now: copying, moving and making
    // it default are open to it without reselecting its line.
    UpdateButtons();
    return true;
}

// The counter grows even when the new connection is later dropped, so a name is not offered twice
// until the next load. From 0 it gives the bare prefix, from 1 the prefix followed by 2.
std::string TfrmConnectionManager::NextNewName()
{
    ++NewCounter;
    return NewCounter == 1 ? NewNamePrefix : NewNamePrefix + std::to_string(NewCounter);
}

// Compares without regard to ASCII case; a text shorter than the suffix is refused first, which
// keeps the subtraction from wrapping around.
bool TfrmConnectionManager::UrlEndsWith(const std::string& s, const std::string& suffix)
{
    if (s.size() < suffix.size())
        return false;
    return AsciiLower(s.substr(s.size() - suffix.size())) == AsciiLower(suffix);
}

// Forgets the edits without writing anything. A stored connection needs no undo, since input
// reaches it only in SaveCurrent. Current is null afterwards, while list and fields still show the
// old contents until the caller updates them.
void TfrmConnectionManager::DropEdits()
{
    if (IsNew)
        PendingNew.reset();
    Current = nullptr;
    IsNew = false;
    Modified = false;
}

// True means the caller may go on: nothing was unsaved, it was saved, or the user discarded it.
// After discarding, Current is null and callers must check it. False means cancel or a failed
// save, and the edits stay. storedWording selects the general question even for a pending
// connection.
bool TfrmConnectionManager::ResolveUnsaved(bool storedWording)
{
    if (!Modified || !Current)
        return true;
    MessageBoxRequest r;
    r.parent = this;
    r.kind = MessageKind::Confirmation;
    if (IsNew && !storedWording) {
        r.caption = Q(NewNamePrefix);
        r.text = Q(NewNamePrefix) + QStringLiteral("尚未保存，是否保存？");
    } else {
        r.caption = QStringLiteral("未保存的修改");
        r.text = QStringLiteral("当前连接的修改尚未保存，是否保存？");
    }
    r.buttons = {QStringLiteral("是"), QStringLiteral("否"), QStringLiteral("取消")};
    r.escapeButton = 2;
    switch (widgets::ShowMessageBox(r)) {
    case 0:
        return SaveCurrent();
    case 1:
        DropEdits();
        return true;
    default:
        return false;
    }
}

// Settles unsaved edits first and then loads the selected row, which is the pending line, no
// connection at all, or a stored one.
void TfrmConnectionManager::lstConnectionsSelectionChange()
{
    if (Loading || !Manager)
        return;
    if (Modified && Current) {
        // Taken before the question, because saving or discarding changes Current and IsNew, from
        // which the row is worked out.
        const int back = CurrentLine();
        const bool wasNew = IsNew;
        const int clicked = lstConnections->currentRow();
        if (!ResolveUnsaved(false)) {
            // The edited connection stays; so does its line.
            SelectLine(back);
            UpdateButtons();
            return;
        }
        if (wasNew && !Current) {
            // The pending line goes at once.
            RefreshList();
            if (clicked >= 0 && clicked < lstConnections->count())
                SelectLine(clicked);
        }
    }
    // Read again, since saving or discarding may have rebuilt the list and moved the selection.
    const int i = lstConnections->currentRow();
    if (IsNew && Current && i == Manager->Count()) {
        ShowConnection(Current);
        // ShowConnection has just cleared the flag, but Current is still the unsaved object owned
        // by the window.
        IsNew = true;
    } else if (i < 0 || i >= Manager->Count()) {
        if (IsNew)
            PendingNew.reset();
        // Must be null before ClearFields: that ends in UpdateKeyNotice, which would read the Id
        // of the pending connection just freed.
        Current = nullptr;
        ClearFields();
        SetEditorsEnabled(false);
    } else {
        const bool dropPending = IsNew;
        if (dropPending)
            PendingNew.reset();
        // Cleared before RefreshList, so that the line of the dropped connection disappears.
        IsNew = false;
        Current = Manager->GetItem(i);
        if (dropPending)
            RefreshList();
        ShowConnection(Current);
    }
    UpdateButtons();
}

// A custom provider leaves the present values and unlocks the URL. The others overwrite URL,
// limits and description with their defaults, lock the URL and lead on to the key, which has no
// default.
void TfrmConnectionManager::cmbProviderChange()
{
    const int p = cmbProvider->currentIndex();
    if (p < 0)
        return;
    if (static_cast<TAIProvider>(p) == TAIProvider::apCustom) {
        SetUrlEditable(true);
        edtApiUrl->setFocus();
    } else {
        edtApiUrl->setText(QString::fromUtf8(ProviderDefaultUrls[p]));
        SetUrlEditable(false);
        // An empty default model leaves the model name already in the field.
        if (*ProviderDefaultModels[p])
            edtModelName->setText(QString::fromUtf8(ProviderDefaultModels[p]));
        edtContextLength->setText(QString::number(ProviderDefaultContextK[p]));
        edtRPM->setText(QString::number(ProviderDefaultRpm[p]));
        memDescription->setPlainText(QString::fromUtf8(ProviderHelpTexts[p]));
        edtApiKey->setFocus();
    }
    // Needed for the custom case, where no text changes and so no textChanged signal marks the
    // edit.
    Modified = true;
}

void TfrmConnectionManager::btnShowApiKeyClick()
{
    if (edtApiKey->echoMode() == QLineEdit::Password) {
        edtApiKey->setEchoMode(QLineEdit::Normal);
        btnShowApiKey->setText(QStringLiteral("隐藏"));
    } else {
        HideKey();
    }
}

// Takes ownership of conn and makes it the edited, still unsaved connection on a new last line. An
// earlier pending one is dropped without a question, so callers go through ResolveUnsaved first.
void TfrmConnectionManager::BeginPending(std::unique_ptr<TAIConnection> conn)
{
    if (IsNew)
        PendingNew.reset();
    PendingNew = std::move(conn);
    Current = PendingNew.get();
    // Set before RefreshList, which adds the pending line only while IsNew holds and Current is
    // set.
    IsNew = true;
    Modified = true;
    const bool wasLoading = Loading;
    Loading = true;
    RefreshList();
    lstConnections->setCurrentRow(lstConnections->count() - 1);
    Loading = wasLoading;
    ShowConnection(Current);
    // ShowConnection reset both flags. Without setting them again the new connection would be
    // treated as stored and unchanged, and could be lost without a question.
    IsNew = true;
    Modified = true;
    UpdateButtons();
    edtName->setFocus();
    edtName->selectAll();
}

void TfrmConnectionManager::btnNewClick()
{
    if (!Manager || !ResolveUnsaved(false))
        return;
    auto conn = std::make_unique<TAIConnection>();
    conn->Name = NextNewName();
    conn->Provider = TAIProvider::apCustom;
    conn->ApplyProviderDefaults();
    // Stored connections come first: with three of them the new one gets 3. The very first
    // connection also becomes the default.
    conn->SortOrder = Manager->Count();
    conn->IsDefault = Manager->Count() == 0;
    BeginPending(std::move(conn));
}

void TfrmConnectionManager::btnCopyClick()
{
    // The answer may save the edits, in which case the copy is made from the saved values,
    // including those of a connection that was pending until then.
    if (!Current || !Manager || !ResolveUnsaved(true))
        return;
    // After "否" the edits are gone and so is Current: take the stored one.
    if (!Current) {
        const int i = lstConnections->currentRow();
        if (i < 0 || i >= Manager->Count())
            return;
        Current = Manager->GetItem(i);
    }
    std::unique_ptr<TAIConnection> copy = Current->Clone();
    // This name may be taken already when the same connection is copied twice; ValidateInput then
    // refuses it at saving and the user has to choose another.
    copy->Name = Current->Name + " - 副本";
    copy->SortOrder = Manager->Count();
    // Cleared so that copying the default connection does not produce a second default.
    copy->IsDefault = false;
    BeginPending(std::move(copy));
}

// Asks once and then removes the connection, along with unsaved edits to it. A pending one exists
// in the window only, so the manager is not involved.
void TfrmConnectionManager::btnDeleteClick()
{
    if (!Current || !Manager)
        return;
    if (!widgets::Confirm(this, QStringLiteral("确认删除"),
                          QStringLiteral("确定要删除连接\"") + Q(Current->Name) + QStringLiteral("\"吗？"),
                          QStringLiteral("确定"), QStringLiteral("取消")))
        return;
    int i = lstConnections->currentRow();
    if (IsNew) {
        PendingNew.reset();
    } else {
        // A copy of the Id, so that the argument does not refer into the object being deleted.
        const std::string id = Current->Id;
        Manager->Delete(id);
    }
    // Current points at a removed object from here on, so it is cleared before the list and fields
    // are refreshed.
    Current = nullptr;
    IsNew = false;
    Modified = false;
    RefreshList();
    // The row that moved up takes the selection, or the new last row if the end was deleted: of
    // three lines, deleting row 2 selects row 1, and deleting row 0 selects row 0 again. An
    // emptied list gives -1.
    if (i >= lstConnections->count())
        i = lstConnections->count() - 1;
    if (i < 0) {
        ClearFields();
        SetEditorsEnabled(false);
    } else {
        SelectLine(i);
        lstConnectionsSelectionChange();
    }
    UpdateButtons();
}

void TfrmConnectionManager::btnMoveUpClick()
{
    if (!Current || !Manager)
        return;
    const int i = lstConnections->currentRow();
    if (i < 1)
        return;
    Manager->MoveUp(Current->Id);
    // RefreshList restores the old row number, which now belongs to the neighbour; the next line
    // follows the moved connection to i - 1. Both steps are silent, so unsaved text in the fields
    // survives the move.
    RefreshList();
    SelectLine(i - 1);
    UpdateButtons();
}

void TfrmConnectionManager::btnMoveDownClick()
{
    if (!Current || !Manager)
        return;
    const int i = lstConnections->currentRow();
    // The last line has nothing below it to change places with.
    if (i < 0 || i >= lstConnections->count() - 1)
        return;
    Manager->MoveDown(Current->Id);
    RefreshList();
    SelectLine(i + 1);
    UpdateButtons();
}

void TfrmConnectionManager::btnSetDefaultClick()
{
    if (!Current || !Manager)
        return;
    if (IsNew) {
        widgets::ShowInformation(this, QStringLiteral("提示"), QStringLiteral("请先保存新连接后再设为默认。"));
        return;
    }
    Manager->SetDefault(Current->Id);
    const bool wasLoading = Loading;
    Loading = true;
    // An exception must not leave Loading set, because the list would then ignore the user's
    // clicks from there on.
    try {
        RefreshList();
        // The line is found by its text, so the star and the blank must match what RefreshList
        // writes. The name comes from Current, not from the field, which may hold an unsaved
        // change.
        const QString line = QStringLiteral("★ ") + Q(Current->Name);
        for (int i = 0; i < lstConnections->count(); ++i)
            if (lstConnections->item(i)->text() == line) {
                lstConnections->setCurrentRow(i);
                break;
            }
    } catch (...) {
        Loading = wasLoading;
        throw;
    }
    Loading = wasLoading;
    UpdateButtons();
}

// Tests what the fields say now, through a temporary connection, so that neither the stored
// connection nor Modified changes. The numbers get the same limits as in SaveCurrent.
void TfrmConnectionManager::btnTestConnectionClick()
{
    if (!Manager || !ValidateInput())
        return;
    TAIConnection probe;
    probe.Name = TrimText(S(edtName->text()));
    probe.ApiUrl = TrimText(S(edtApiUrl->text()));
    probe.ApiKey = TrimText(S(edtApiKey->text()));
    probe.ModelName = TrimText(S(edtModelName->text()));
    probe.Provider = static_cast<TAIProvider>(cmbProvider->currentIndex());
    probe.ContextLength = std::max(8, ReadInt(edtContextLength->text(), 128));
    probe.Rpm = std::max(0, ReadInt(edtRPM->text(), 0));
    std::string error;
    bool ok = false;
    {
        // The inner block ends the wait cursor before a message box appears.
        WaitCursor cursor;
        ok = Manager->TestConnection(probe, error);
    }
    // Added to the success and the failure text alike, as the result of the test does not change
    // whether the URL draws a warning.
    const std::string warning = PlainHttpWarning(probe.ApiUrl);
    const QString note = warning.empty() ? QString() : QStringLiteral("\n\n") + Q(warning);
    if (ok)
        widgets::ShowInformation(this, QStringLiteral("测试连接"),
                                 QStringLiteral("连接测试成功！AI服务可正常访问。") + note);
    else
        ErrorBox(this, QStringLiteral("测试连接"), QStringLiteral("连接测试失败：") + Q(error) + note);
}

void TfrmConnectionManager::btnHelpClick()
{
    // A help file that is set but does not exist is treated like one that was not set.
    if (!HelpFile.empty() && TFileTool::FileExists(HelpFile)) {
        if (!windows::OpenWithShell(HelpFile))
            widgets::ShowWarningBox(this, windows::AppTitle(),
                                    windows::CannotOpenText(QStringLiteral("帮助文档"), HelpFile));
        return;
    }
    widgets::ShowInformation(this, windows::AppTitle(), QStringLiteral("帮助文档暂未配置，请联系开发者。"));
}

void TfrmConnectionManager::btnSaveClick()
{
    // SaveCurrent may have replaced Current by the stored object, so the name is read only after
    // it has returned true.
    if (Current && SaveCurrent())
        widgets::ShowInformation(this, QStringLiteral("保存成功"),
                                 QStringLiteral("连接\"") + Q(Current->Name) + QStringLiteral("\"已保存。"));
}

void TfrmConnectionManager::btnOKClick()
{
    // A failed save keeps the window open with the edits in place. After a successful one Modified
    // is false, so done() has nothing left to ask.
    if (Modified && Current && !SaveCurrent())
        return;
    accept();
}

void TfrmConnectionManager::btnCancelClick()
{
    // Unsaved edits are not dropped here: reject() leads to done(), which asks about them.
    reject();
}

bool TfrmConnectionManager::FormCloseQuery()
{
    return ResolveUnsaved(false);
}

// QDialog sends accept, reject and the window's close button through here, so the question about
// unsaved edits is asked in one place. If it throws, allowed stays false and the window remains
// open.
void TfrmConnectionManager::done(int result)
{
    bool allowed = false;
    windows::RunHandler(this, [&] { allowed = FormCloseQuery(); });
    if (allowed)
        QDialog::done(result);
}

// Reduces a pasted endpoint address to its base: a URL ending in /v1/chat/completions/ then ends
// in /v1. The user is told about the change.
void TfrmConnectionManager::edtApiUrlExit()
{
    const std::string t = TrimText(S(edtApiUrl->text()));
    if (t.empty())
        return;
    std::string s = t;
    while (!s.empty() && s.back() == '/')
        s.pop_back();
    // The longer endings come first; with /completions tried first, /chat would be left behind. At
    // most one ending is removed.
    for (const char* suffix : {"/chat/completions", "/chat/completion", "/completions"}) {
        if (UrlEndsWith(s, suffix)) {
            s.erase(s.size() - std::char_traits<char>::length(suffix));
            break;
        }
    }
    // Compared with the trimmed text, so surrounding blanks alone cause neither a rewrite nor a
    // message.
    if (s != t) {
        edtApiUrl->setText(Q(s));
        widgets::ShowInformation(
            this, QStringLiteral("URL 已规范化"),
            QStringLiteral("检测到 URL 已包含接口路径，已自动去除。程序调用时会自动追加 chat/completions。"));
    }
}

// Runs on changes made by code too, so the warning also follows a newly selected connection or
// provider.
void TfrmConnectionManager::UpdateUrlWarning()
{
    const std::string warning = PlainHttpWarning(S(edtApiUrl->text()));
    lblUrlWarning->setText(Q(warning));
    lblUrlWarning->setVisible(!warning.empty());
}

void TfrmConnectionManager::OnFieldModified()
{
    Modified = true;
}

void TfrmConnectionManager::PendingLineFollowsName()
{
    // The pending new connection's line shows the name it will be saved
    // under; the connection itself takes the name only when saved.
    if (!IsNew || !Current || !Manager || Manager->Count() >= lstConnections->count())
        return;
    // Changing an item's text does not change the current row, so this does not start the
    // selection handler while the user types.
    lstConnections->item(Manager->Count())
        ->setText(QStringLiteral("  ") + Q(TrimText(S(edtName->text()))) + QStringLiteral(" *"));
}

} // namespace zantoro
