#pragma once

#include <QStringList>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QToolButton;

namespace zantoro {

// A file the selection stands for that cannot be checked, shown by a
// readable form of its path, with the reason.
struct TUnreadableFile {
    std::string path;
    std::string reason;
};

// Picks either several files or one folder (optionally with its sub-folders)
// and hands back the file paths the selection stands for.
class TFileSelector : public QWidget {
    Q_OBJECT
public:
    explicit TFileSelector(QWidget* parent = nullptr);
    ~TFileSelector() override;

    // 0 = files, 1 = folder.
    int GetMode() const;
    void SetMode(int mode);

    // Full paths of the selection, UTF-8. Files mode: the files chosen in the
    // dialog in dialog order, else the typed name when it names an existing
    // file. Folder mode: the matching files under the folder. Never a
    // temporary copy a check left behind; those go to leftovers when given.
    // Never a file whose name (or folder's name) is not valid UTF-8, which no
    // later step could open by its path; those go to unreadable when given.
    std::vector<std::string> GetFiles(std::vector<std::string>* leftovers = nullptr,
                                      std::vector<TUnreadableFile>* unreadable = nullptr) const;
    bool HasFiles() const;

    // Stands for the whole selection; only used to detect changes.
    QString GetSelectionKey() const;

    bool IncludeSubDirs() const { return FIncludeSubDirs; }
    void SetIncludeSubDirs(bool value);
    // Masks separated by ";", matched against file names without regard to case.
    QString FileFilter() const { return FFileFilter; }
    void SetFileFilter(const QString& value);
    QString DialogTitle() const { return FDialogTitle; }
    void SetDialogTitle(const QString& value);

    // Fired when the selection key changes.
    std::function<void(TFileSelector*)> OnChange;

    // What the open dialog returned: becomes the dialog's file list, and the
    // edit shows the paths joined by ";" when there are several. The browse
    // button calls it with the dialog's answer; tests call it directly.
    void SetDialogFiles(const QStringList& files);
    // The folder chosen in the folder dialog.
    void SetDirectory(const QString& dir);

    // The texts the dialogs would show now.
    QString FileDialogFilter() const { return FFileDialogFilter; }
    QString FileDialogTitle() const { return FFileDialogTitle; }
    QString DirDialogTitle() const { return FDirDialogTitle; }

    // Files under dir that match any of the ";"-separated masks, searched in
    // sub-folders when subDirs; owner files ("~$") and names without an
    // extension are left out. Within a folder its files come first, in name
    // order, then its sub-folders in name order.
    static std::vector<std::string> EnumerateFolder(const QString& dir, const QString& mask, bool subDirs,
                                                    std::vector<TUnreadableFile>* unreadable = nullptr);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void UpdateDialogs();
    void UpdateModeVisibility();
    void LayoutControls();
    void NotifyIfChanged();
    void ModeComboChange();
    void ChildControlChange(QObject* sender);
    void BrowseFiles();
    void BrowseDirectory();

    QComboBox* ModeCombo = nullptr;
    QLineEdit* FileEdit = nullptr;
    QToolButton* FileButton = nullptr;
    QLineEdit* DirEdit = nullptr;
    QToolButton* DirButton = nullptr;
    QCheckBox* SubDirsCheck = nullptr;
    bool FIncludeSubDirs = false;
    QString FFileFilter;
    QString FDialogTitle;
    QString FLastKey;
    QStringList FDialogFiles;
    QString FFileDialogFilter;
    QString FFileDialogTitle;
    QString FDirDialogTitle;
    bool FUpdatingEdit = false;
};

} // namespace zantoro
