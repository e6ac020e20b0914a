#pragma once

#include "store/AIConnectionDB.h"

#include <QDialog>

#include <memory>
#include <string>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace zantoro {

// The modal window in which the user keeps the AI connections of the store.
// Every change is written to the store at once; the opener reloads its own
// connection choice afterwards. Editors move into the connection only when
// it is saved.
class TfrmConnectionManager : public QDialog {
    Q_OBJECT
public:
    explicit TfrmConnectionManager(QWidget* parent = nullptr);
    ~TfrmConnectionManager() override;

    void SetManager(TAIConnectionManager* manager);
    // Full path of the connection help page.
    std::string HelpFile;

    // Operations and handlers, public so the opener and tests drive them as
    // the controls do.
    void LoadConnections();
    void RefreshList();
    void ShowConnection(TAIConnection* conn);
    void ClearFields();
    void SetEditorsEnabled(bool enabled);
    void UpdateButtons();
    bool ValidateInput();
    bool SaveCurrent();
    std::string NextNewName();
    static bool UrlEndsWith(const std::string& s, const std::string& suffix);

    void lstConnectionsSelectionChange();
    void cmbProviderChange();
    void btnShowApiKeyClick();
    void btnNewClick();
    void btnCopyClick();
    void btnDeleteClick();
    void btnMoveUpClick();
    void btnMoveDownClick();
    void btnSetDefaultClick();
    void btnTestConnectionClick();
    void btnHelpClick();
    void btnSaveClick();
    void btnOKClick();
    void btnCancelClick();
    void edtApiUrlExit();
    void UpdateUrlWarning();
    bool FormCloseQuery();

    TAIConnection* CurrentConnection() const { return Current; }
    bool IsModified() const { return Modified; }
    bool IsPending() const { return IsNew; }

    void done(int result) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    enum class UnsavedAnswer { Save, Discard, Cancel };
    // The unsaved-changes prompt; true when the action may go on.
    bool ResolveUnsaved(bool storedWording);
    void DropEdits();
    void BeginPending(std::unique_ptr<TAIConnection> conn);
    void SetUrlEditable(bool editable);
    void HideKey();
    // Shows why the stored key of the connection on screen could not be
    // decrypted, or hides the notice.
    void UpdateKeyNotice();
    void SelectLine(int index);
    int CurrentLine() const;
    void OnFieldModified();
    void PendingLineFollowsName();
    void Connect(QPushButton* button, void (TfrmConnectionManager::*handler)());

    TAIConnectionManager* Manager = nullptr;
    TAIConnection* Current = nullptr;
    // The pending new connection while IsNew; Current points at it.
    std::unique_ptr<TAIConnection> PendingNew;
    bool Modified = false;
    bool IsNew = false;
    int NewCounter = 0;
    bool Loading = false;
    const std::string NewNamePrefix = "新建连接";

    QGroupBox* grpConnectionList;
    QListWidget* lstConnections;
    QGroupBox* grpConnectionSettings;
    QLineEdit* edtName;
    QComboBox* cmbProvider;
    QLineEdit* edtApiUrl;
    QLineEdit* edtApiKey;
    QPushButton* btnShowApiKey;
    QLabel* lblKeyNotice;
    // Shown while the URL is plain http:// to a host beyond the local network.
    QLabel* lblUrlWarning;
    QLineEdit* edtModelName;
    QLineEdit* edtContextLength;
    QLineEdit* edtRPM;
    QPlainTextEdit* memDescription;
    QPushButton* btnSave;
    QPushButton* btnNew;
    QPushButton* btnCopy;
    QPushButton* btnDelete;
    QPushButton* btnMoveUp;
    QPushButton* btnMoveDown;
    QPushButton* btnSetDefault;
    QPushButton* btnTestConnection;
    QPushButton* btnHelp;
    QPushButton* btnOK;
    QPushButton* btnCancel;
};

} // namespace zantoro
