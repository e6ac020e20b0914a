/*
 * Turns a choice of several files or of one folder into the list of paths to check, and sets names
 * that cannot be decoded apart with a reason. Changes in the child controls end in
 * NotifyIfChanged, which builds a key from the controls' state and fires OnChange when it differs
 * from the last key. The paths are not cached: GetFiles reads the selection and, in folder mode,
 * searches the disk again at each call. So its result can change while the key stays the same.
 */
#include "app/FileSelector.h"
#include "app/workflow/DocumentRules.h"
#include "platform/widgets/FileDialogFit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyle>

#include <algorithm>
#include <filesystem>

namespace zantoro {

namespace {

// Lower bound in pixels; LayoutControls widens the check box when its caption needs more.
constexpr int kCheckWidth = 100;

const char* const kUndecodedFile =
    "文件名不是有效的UTF-8编码（常见于Windows下制作的压缩包中的GBK编码文件名），无法检查，请将文件改名后重试";
const char* const kUndecodedFolder =
    "文件夹名不是有效的UTF-"
    "8编码（常见于Windows下制作的压缩包中的GBK编码文件夹名），其中的文件未检查，请将文件夹改名后重试";

// For display in the edit only. A path may itself contain ";", so GetFiles takes the paths from
// FDialogFiles and does not split this text again.
QString JoinedFiles(const QStringList& files)
{
    return files.join(QLatin1Char(';'));
}

// Compiles ";"-separated wildcard masks into case-insensitive matchers of a
// whole file name.
std::vector<QRegularExpression> CompileMasks(const QString& masks)
{
    std::vector<QRegularExpression> result;
    for (const QString& part : masks.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString mask = part.trimmed();
        if (mask.isEmpty())
            continue;
        // The conversion anchors the pattern at both ends, so "*.doc" matches "a.doc" but not
        // "a.docx"; each extension needs its own mask. The trimming above lets "*.doc; *.docx"
        // give two working matchers.
        QRegularExpression re(
            QRegularExpression::wildcardToRegularExpression(mask, QRegularExpression::DefaultWildcardConversion),
            QRegularExpression::CaseInsensitiveOption);
        result.push_back(std::move(re));
    }
    return result;
}

// An empty list matches nothing, so a filter such as ";" finds no file.
bool MatchesAny(const std::vector<QRegularExpression>& masks, const QString& name)
{
    return std::any_of(masks.begin(), masks.end(),
                       [&](const QRegularExpression& re) { return re.match(name).hasMatch(); });
}

// "*.*" matches every name, also one without a dot, as the desktop's search does.
bool MatchAllMask(const QString& masks)
{
    for (const QString& part : masks.split(QLatin1Char(';'), Qt::SkipEmptyParts))
        if (part.trimmed() == QLatin1String("*.*") || part.trimmed() == QLatin1String("*"))
            return true;
    return false;
}

// Whether a name shown by the widget library stands for a name on disk that
// is not UTF-8: such a name was decoded with replacement characters and
// names no file.
bool IsUndecodedName(const QString& path)
{
    // The disk is asked only when the name holds the replacement character, because a properly
    // encoded name may contain that character too and then does exist.
    if (!path.contains(QChar::ReplacementCharacter))
        return false;
    // symlink_status looks at the link itself, so a link with a missing target still counts as an
    // existing name. A path whose status cannot be read counts as undecoded.
    std::error_code ec;
    return !std::filesystem::exists(std::filesystem::symlink_status(path.toStdString(), ec));
}

bool IsUtf8(const std::string& bytes)
{
    // Bytes that are not UTF-8 decode to the replacement character and do not survive the way
    // back: a lone byte D6 returns as the three bytes EF BF BD.
    return QString::fromUtf8(bytes).toUtf8() == QByteArray::fromStdString(bytes);
}

bool IsCandidateName(const QString& name, const std::vector<QRegularExpression>& masks, bool matchAll)
{
    if (!matchAll && !MatchesAny(masks, name))
        return false;
    // Owner files the word processor keeps beside open documents.
    if (name.contains(QLatin1String("~$")))
        return false;
    // Applies even when the masks match everything: "README" is left out, while "README.txt" goes
    // on.
    return name.contains(QLatin1Char('.'));
}

// The entries of dir whose names are not UTF-8 (GBK names from archives
// made on Windows are common): they are reported, never searched.
void ReportUndecodedNames(const QString& dir, const std::vector<QRegularExpression>& masks, bool matchAll, bool subDirs,
                          std::vector<TUnreadableFile>& unreadable)
{
    // directory_iterator hands out the raw bytes of each name, which the QString names from QDir
    // no longer show. An error, such as a folder that may not be read, ends the loop quietly with
    // what was gathered so far.
    std::error_code ec;
    for (std::filesystem::directory_iterator it(dir.toStdString(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string raw = it->path().filename().string();
        if (IsUtf8(raw))
            continue;
        const QString shown = QString::fromUtf8(raw);
        // Built from the decoded name, so this path is fit for showing to the user but does not
        // open the file.
        const std::string path =
            (dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/')).toStdString() + shown.toStdString();
        std::error_code typeError;
        if (it->is_directory(typeError) && !it->is_symlink(typeError)) {
            // Without the sub-folder option the folder's content is not part of the selection, so
            // there is nothing to report.
            if (subDirs)
                unreadable.push_back({path, kUndecodedFolder});
        } else if (IsCandidateName(shown, masks, matchAll)) {
            unreadable.push_back({path, kUndecodedFile});
        }
    }
}

// Appends to out and unreadable and does not clear them, so the recursion gathers everything in
// the same two lists. Each folder adds its own files before it goes down: b.docx in the top folder
// comes before a/c.docx.
void Search(const QString& dir, const std::vector<QRegularExpression>& masks, bool matchAll, bool subDirs,
            std::vector<std::string>& out, std::vector<TUnreadableFile>& unreadable)
{
    QDir d(dir);
    const QFileInfoList files =
        d.entryInfoList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo& fi : files) {
        if (IsCandidateName(fi.fileName(), masks, matchAll) && !IsUndecodedName(fi.absoluteFilePath()))
            out.push_back(fi.absoluteFilePath().toStdString());
    }
    // Comes before the early return, so a search without sub-folders reports undecodable file
    // names too.
    ReportUndecodedNames(dir, masks, matchAll, subDirs, unreadable);
    if (!subDirs)
        return;
    // Links to folders are skipped; a link that points back to a parent would otherwise make the
    // recursion endless.
    const QFileInfoList dirs = d.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden | QDir::NoSymLinks,
                                               QDir::Name | QDir::IgnoreCase);
    // A folder passed over here has already been reported by ReportUndecodedNames for the current
    // folder.
    for (const QFileInfo& fi : dirs)
        if (!IsUndecodedName(fi.absoluteFilePath()))
            Search(fi.absoluteFilePath(), masks, matchAll, subDirs, out, unreadable);
}

} // namespace

TFileSelector::TFileSelector(QWidget* parent) : QWidget(parent)
{
    resize(600, 35);
    setMinimumHeight(35);
    FFileFilter = QStringLiteral("*.*");
    FDialogTitle = QStringLiteral("选择文件");

    ModeCombo = new QComboBox(this);
    ModeCombo->setObjectName(QStringLiteral("ModeCombo"));
    ModeCombo->addItem(QStringLiteral("文件"));
    ModeCombo->addItem(QStringLiteral("目录"));
    ModeCombo->setCurrentIndex(0);
    ModeCombo->setGeometry(0, 5, 50, 25);
    // Connected only after the items are in: adding the first one moves the index from -1 to 0,
    // and ModeComboChange would then use edits and a check box that do not exist yet.
    connect(ModeCombo, &QComboBox::currentIndexChanged, this, [this](int) { ModeComboChange(); });

    FileEdit = new QLineEdit(this);
    FileEdit->setObjectName(QStringLiteral("FileEdit"));
    FileEdit->setGeometry(55, 5, 540, 25);
    QAction* browseFiles =
        FileEdit->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browseFiles->setObjectName(QStringLiteral("FileBrowse"));
    connect(browseFiles, &QAction::triggered, this, &TFileSelector::BrowseFiles);
    // While SetDialogFiles writes the text, FUpdatingEdit mutes this signal; that method notifies
    // once itself when it is done.
    connect(FileEdit, &QLineEdit::textChanged, this, [this] {
        if (!FUpdatingEdit)
            ChildControlChange(FileEdit);
    });
    FFileDialogFilter = QStringLiteral("All files (*)");
    FFileDialogTitle = QStringLiteral("选择文件 (按住Ctrl键多选)");

    DirEdit = new QLineEdit(this);
    DirEdit->setObjectName(QStringLiteral("DirEdit"));
    DirEdit->setGeometry(55, 5, 450, 25);
    DirEdit->hide();
    QAction* browseDir = DirEdit->addAction(style()->standardIcon(QStyle::SP_DirOpenIcon), QLineEdit::TrailingPosition);
    browseDir->setObjectName(QStringLiteral("DirBrowse"));
    connect(browseDir, &QAction::triggered, this, &TFileSelector::BrowseDirectory);
    // Needs no guard: SetDirectory relies on this signal to announce the new folder.
    connect(DirEdit, &QLineEdit::textChanged, this, [this] { ChildControlChange(DirEdit); });
    FDirDialogTitle = QStringLiteral("选择目录");

    SubDirsCheck = new QCheckBox(QStringLiteral("包含子目录"), this);
    SubDirsCheck->setObjectName(QStringLiteral("SubDirsCheck"));
    SubDirsCheck->setChecked(FIncludeSubDirs);
    SubDirsCheck->setGeometry(510, 8, kCheckWidth, 21);
    SubDirsCheck->hide();
    connect(SubDirsCheck, &QCheckBox::toggled, this, [this](bool) { ChildControlChange(SubDirsCheck); });

    // Replaces the fixed positions given above and needs all the controls to exist.
    LayoutControls();
}

TFileSelector::~TFileSelector() = default;

// Every index but 1 counts as files mode, also -1 for no current item.
int TFileSelector::GetMode() const
{
    return ModeCombo->currentIndex() == 1 ? 1 : 0;
}

void TFileSelector::SetMode(int mode)
{
    // A real change of index reaches ModeComboChange through the combo's signal; setting the
    // current mode again does nothing.
    ModeCombo->setCurrentIndex(mode == 1 ? 1 : 0);
}

void TFileSelector::SetIncludeSubDirs(bool value)
{
    if (value == FIncludeSubDirs)
        return;
    // Stored before the box is set, because setChecked emits toggled, and the key built on that
    // path reads FIncludeSubDirs.
    FIncludeSubDirs = value;
    SubDirsCheck->setChecked(value);
}

void TFileSelector::SetFileFilter(const QString& value)
{
    if (value == FFileFilter)
        return;
    FFileFilter = value;
    UpdateDialogs();
}

void TFileSelector::SetDialogTitle(const QString& value)
{
    if (value == FDialogTitle)
        return;
    FDialogTitle = value;
    UpdateDialogs();
}

void TFileSelector::UpdateDialogs()
{
    // The dialog's own filter syntax separates masks by blanks.
    QString masks = FFileFilter;
    masks.replace(QLatin1Char(';'), QLatin1Char(' '));
    FFileDialogFilter = QStringLiteral("Files (%1)").arg(masks);
    FFileDialogTitle = FDialogTitle + QStringLiteral(" (按住Ctrl键多选)");
    FDirDialogTitle = QStringLiteral("选择目录");
}

// Only hides and shows. The hidden edit keeps its text, so switching the mode back brings the
// earlier selection back.
void TFileSelector::UpdateModeVisibility()
{
    FileEdit->setVisible(true);
    DirEdit->setVisible(false);
    SubDirsCheck->setVisible(false);
    if (GetMode() == 1) {
        FileEdit->setVisible(false);
        DirEdit->setVisible(true);
        SubDirsCheck->setVisible(true);
    }
}

// Places the combo at the left and the check box at the right edge, and gives the rest to the
// edit. In a widget 600 wide with a combo of 70 and a check box of 100, x is 75, the file edit is
// 523 wide, the check box starts at 498 and the folder edit is 418 wide. In a narrow widget the
// edits stop at zero width.
void TFileSelector::LayoutControls()
{
    const QFontMetrics fm(ModeCombo->font());
    // Room for the text, the drop-down arrow and the frame.
    ModeCombo->resize(fm.horizontalAdvance(QStringLiteral("目录")) + 40, 25);
    const int x = ModeCombo->x() + ModeCombo->width() + 5;
    FileEdit->setGeometry(x, 5, std::max(0, width() - x - 2), 25);
    const int checkWidth = std::max(kCheckWidth, SubDirsCheck->sizeHint().width());
    SubDirsCheck->setGeometry(width() - checkWidth - 2, 8, checkWidth, 21);
    // Reads the check box's new x, so the box has to be placed first.
    DirEdit->setGeometry(x, 5, std::max(0, SubDirsCheck->x() - x - 5), 25);
}

void TFileSelector::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
}

void TFileSelector::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    UpdateModeVisibility();
    LayoutControls();
}

void TFileSelector::ModeComboChange()
{
    UpdateModeVisibility();
    LayoutControls();
    NotifyIfChanged();
}

void TFileSelector::ChildControlChange(QObject* sender)
{
    // FIncludeSubDirs, not the box, is what the key and GetFiles read, so the state is copied
    // before the comparison.
    if (sender == SubDirsCheck)
        FIncludeSubDirs = SubDirsCheck->isChecked();
    NotifyIfChanged();
}

// Replaces the whole list; an empty list also empties the edit and makes a typed name count again.
void TFileSelector::SetDialogFiles(const QStringList& files)
{
    FDialogFiles = files;
    if (files.size() > 1) {
        FUpdatingEdit = true;
        FileEdit->setText(JoinedFiles(files));
        FUpdatingEdit = false;
    } else {
        FUpdatingEdit = true;
        FileEdit->setText(files.isEmpty() ? QString() : files.front());
        FUpdatingEdit = false;
    }
    // Called by hand because the text signal was muted. It also covers a new list that leaves the
    // text unchanged.
    ChildControlChange(FileEdit);
}

// The text signal does the notifying, so setting the same folder again stays silent.
void TFileSelector::SetDirectory(const QString& dir)
{
    DirEdit->setText(dir);
}

void TFileSelector::BrowseFiles()
{
    QFileDialog dialog(this, FFileDialogTitle, QString(), FFileDialogFilter);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    widgets::FitFileDialog(dialog);
    // Cancelling leaves the earlier selection as it was.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SetDialogFiles(dialog.selectedFiles());
}

void TFileSelector::BrowseDirectory()
{
    QFileDialog dialog(this, FDirDialogTitle, DirEdit->text());
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    widgets::FitFileDialog(dialog);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        SetDirectory(dialog.selectedFiles().first());
}

// The first letter keeps the modes apart. Two dialog files give "F||/a.docx|/b.docx", the same
// first path typed by hand gives "F|/a.docx", and a folder gives "D|/docs|*.docx|True". The filter
// and the sub-folder option count only in folder mode, where they affect the result.
QString TFileSelector::GetSelectionKey() const
{
    if (GetMode() == 0) {
        QString key = QStringLiteral("F|");
        if (FDialogFiles.isEmpty())
            return key + FileEdit->text();
        for (const QString& f : FDialogFiles)
            key += QLatin1Char('|') + f;
        return key;
    }
    return QStringLiteral("D|") + DirEdit->text() + QLatin1Char('|') + FFileFilter + QLatin1Char('|') +
           (FIncludeSubDirs ? QStringLiteral("True") : QStringLiteral("False"));
}

void TFileSelector::NotifyIfChanged()
{
    const QString key = GetSelectionKey();
    if (key == FLastKey)
        return;
    // Stored before the callback, so a handler that leads back here with the same selection does
    // not fire again. FLastKey starts empty, which no key is, so the first call fires.
    FLastKey = key;
    if (OnChange)
        OnChange(this);
}

std::vector<std::string> TFileSelector::GetFiles(std::vector<std::string>* leftovers,
                                                 std::vector<TUnreadableFile>* unreadable) const
{
    std::vector<std::string> files;
    std::vector<TUnreadableFile> undecoded;
    if (GetMode() == 0) {
        if (!FDialogFiles.isEmpty()) {
            for (const QString& f : FDialogFiles) {
                if (IsUndecodedName(f))
                    undecoded.push_back({f.toStdString(), kUndecodedFile});
                else
                    files.push_back(f.toStdString());
            }
        } else if (const QString name = FileEdit->text(); !name.isEmpty()) {
            // A typed folder or a name that does not exist gives an empty result. A relative name
            // is resolved against the working directory and returned as typed.
            const QFileInfo fi(name);
            if (fi.exists() && fi.isFile())
                files.push_back(name.toStdString());
        }
    } else {
        // Without a folder the method returns at once, and both output lists stay as the caller
        // passed them.
        QString dir = DirEdit->text();
        if (dir.isEmpty())
            return files;
        if (!dir.endsWith(QLatin1Char('/')))
            dir += QLatin1Char('/');
        if (QFileInfo(dir).isDir())
            files = EnumerateFolder(dir, FFileFilter, FIncludeSubDirs, &undecoded);
    }
    if (unreadable)
        *unreadable = std::move(undecoded);
    // The copy of a document without headings outlives a run that died; it
    // is never a document of its own.
    const auto leftover = std::stable_partition(files.begin(), files.end(), [](const std::string& path) {
        // Ordinary documents move to the front and temporary copies to the back, both in their
        // earlier order, so the caller still sees the dialog's or the search's order.
        return !IsTemporaryCopyName(std::filesystem::path(path).filename().string());
    });
    // Copied before the erase, which removes these elements and invalidates the iterator.
    if (leftovers)
        leftovers->assign(leftover, files.end());
    files.erase(leftover, files.end());
    return files;
}

bool TFileSelector::HasFiles() const
{
    // A file that cannot be checked still counts: the run says why.
    std::vector<TUnreadableFile> unreadable;
    // The order matters: GetFiles fills unreadable before the right side reads it. In folder mode
    // this walks the whole folder, so a call can take time.
    return !GetFiles(nullptr, &unreadable).empty() || !unreadable.empty();
}

// A blank mask or "*" is treated as "*.*". The list behind unreadable is replaced, not added to.
std::vector<std::string> TFileSelector::EnumerateFolder(const QString& dir, const QString& mask, bool subDirs,
                                                        std::vector<TUnreadableFile>* unreadable)
{
    QString masks = mask.trimmed();
    if (masks.isEmpty() || masks == QLatin1String("*"))
        masks = QStringLiteral("*.*");
    std::vector<std::string> out;
    std::vector<TUnreadableFile> undecoded;
    Search(dir, CompileMasks(masks), MatchAllMask(masks), subDirs, out, undecoded);
    if (unreadable)
        *unreadable = std::move(undecoded);
    return out;
}

} // namespace zantoro
