#include "app/FileSelector.h"
#include "support/support_TempDir.h"

#include "support/support_WaitUntil.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QTreeView>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

namespace zantoro {
namespace {

// Writes one byte and closes the file at the end of the statement; an existing file is
// overwritten. The parent folder must already exist.
void Touch(const std::string& path)
{
    std::ofstream(path) << "x";
}

class FileSelectorTest : public ::testing::Test {
protected:
    // The filter is set before OnChange is attached, so this call does not count. Tests still
    // compare against a count taken beforehand or a difference, not an absolute number.
    void SetUp() override
    {
        sel.SetFileFilter(QStringLiteral("*.doc;*.docx"));
        sel.OnChange = [this](TFileSelector*) { ++changes; };
    }
    // The child widgets are found by object name. A renamed child makes these return null, which
    // most callers dereference unchecked.
    QLineEdit* FileEdit() { return sel.findChild<QLineEdit*>(QStringLiteral("FileEdit")); }
    QLineEdit* DirEdit() { return sel.findChild<QLineEdit*>(QStringLiteral("DirEdit")); }
    QCheckBox* SubDirs() { return sel.findChild<QCheckBox*>(QStringLiteral("SubDirsCheck")); }

    test::TempDir dir;
    TFileSelector sel;
    int changes = 0;
};

// Both browse dialogs open wide enough that the detail view shows the name,
// size, type and date columns in full, the name column with room for a long
// Chinese file name, and they stay within the screen.
TEST_F(FileSelectorTest, BrowseDialogsShowEveryColumnInFull)
{
    sel.show();
    for (const char* action : {"FileBrowse", "DirBrowse"}) {
        SCOPED_TRACE(action);
        bool checked = false;
        QTimer poll;
        poll.setInterval(10);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            poll.stop();
            QApplication::processEvents();
            auto* tree = dialog->findChild<QTreeView*>(QStringLiteral("treeView"));
            ASSERT_NE(tree, nullptr);
            QHeaderView* header = tree->header();
            int visible = 0;
            for (int i = 0; i < header->count(); ++i)
                visible += header->isSectionHidden(i) ? 0 : 1;
            EXPECT_GE(visible, 4);
            EXPECT_LE(header->length(), tree->viewport()->width()) << "columns cut off";
            const QString longName = QString(30, QChar(0x6587)) + QStringLiteral(".docx");
            EXPECT_GE(header->sectionSize(0), QFontMetrics(tree->font()).horizontalAdvance(longName) +
                                                  tree->style()->pixelMetric(QStyle::PM_SmallIconSize));
            const QRect screen = dialog->screen()->availableGeometry();
            EXPECT_LE(dialog->width(), screen.width());
            EXPECT_LE(dialog->height(), screen.height());
            checked = true;
            dialog->reject();
        });
        poll.start();
        auto* browse = sel.findChild<QAction*>(QString::fromLatin1(action));
        ASSERT_NE(browse, nullptr);
        browse->trigger();
        EXPECT_TRUE(checked) << "no file dialog opened";
    }
}

TEST_F(FileSelectorTest, StartsInFilesModeWithItsChildren)
{
    EXPECT_EQ(sel.GetMode(), 0);
    auto* mode = sel.findChild<QComboBox*>(QStringLiteral("ModeCombo"));
    ASSERT_NE(mode, nullptr);
    ASSERT_EQ(mode->count(), 2);
    EXPECT_EQ(mode->itemText(0), QStringLiteral("文件"));
    EXPECT_EQ(mode->itemText(1), QStringLiteral("目录"));
    ASSERT_NE(SubDirs(), nullptr);
    EXPECT_EQ(SubDirs()->text(), QStringLiteral("包含子目录"));
    EXPECT_FALSE(sel.IncludeSubDirs());
    EXPECT_TRUE(sel.GetFiles().empty());
    EXPECT_FALSE(sel.HasFiles());
}

TEST_F(FileSelectorTest, DialogTextsFollowFilterAndTitle)
{
    // Uses a selector of its own because the fixture's already has a filter, which would hide the
    // default "*.*".
    TFileSelector fresh;
    EXPECT_EQ(fresh.FileFilter(), QStringLiteral("*.*"));
    EXPECT_EQ(fresh.DialogTitle(), QStringLiteral("选择文件"));
    EXPECT_EQ(fresh.FileDialogTitle(), QStringLiteral("选择文件 (按住Ctrl键多选)"));
    fresh.SetDialogTitle(QStringLiteral("选择Word文档"));
    // The multi-select hint is appended to whatever title is set, while the folder dialog's title
    // below stays the same after SetDialogTitle.
    EXPECT_EQ(fresh.FileDialogTitle(), QStringLiteral("选择Word文档 (按住Ctrl键多选)"));
    fresh.SetFileFilter(QStringLiteral("*.doc;*.docx"));
    EXPECT_TRUE(fresh.FileDialogFilter().contains(QStringLiteral("*.doc")));
    EXPECT_TRUE(fresh.FileDialogFilter().contains(QStringLiteral("*.docx")));
    EXPECT_EQ(fresh.DirDialogTitle(), QStringLiteral("选择目录"));
}

TEST_F(FileSelectorTest, DialogFilesAreJoinedAndWinOverTypedText)
{
    const QStringList files = {QString::fromStdString(dir.file("a.docx")), QString::fromStdString(dir.file("b.doc")),
                               QString::fromStdString(dir.file("c.docx"))};
    sel.SetDialogFiles(files);
    EXPECT_EQ(FileEdit()->text(), files.join(QLatin1Char(';')));
    // Dialog files are returned in dialog order without a check that they exist.
    auto got = sel.GetFiles();
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], dir.file("a.docx"));
    EXPECT_EQ(got[2], dir.file("c.docx"));
    // Typing over the joined names changes only the text: the three dialog files still win, and no
    // change is reported. Setting an equal list again is silent too.
    const int before = changes;
    FileEdit()->setText(QStringLiteral("/typed/elsewhere.docx"));
    EXPECT_EQ(sel.GetFiles().size(), 3u);
    EXPECT_EQ(changes, before); // the key follows the dialog's files, which did not change
    sel.SetDialogFiles(files);
    EXPECT_EQ(changes, before);
}

TEST_F(FileSelectorTest, TypedNameCountsOnlyWhenTheFileExists)
{
    FileEdit()->setText(QString::fromStdString(dir.file("missing.docx")));
    EXPECT_TRUE(sel.GetFiles().empty());
    Touch(dir.file("here.docx"));
    FileEdit()->setText(QString::fromStdString(dir.file("here.docx")));
    ASSERT_EQ(sel.GetFiles().size(), 1u);
    EXPECT_TRUE(sel.HasFiles());
}

// The mask must match the whole name: UPPER.DOCX and Old.Doc pass because case is ignored,
// a.docx.bak fails because of its ending, and the "~$" file is dropped although it ends in .docx.
TEST_F(FileSelectorTest, FolderModeMatchesMasksWithoutCaseAndSkipsOwnerFiles)
{
    Touch(dir.file("报告.docx"));
    Touch(dir.file("UPPER.DOCX"));
    Touch(dir.file("Old.Doc"));
    Touch(dir.file("~$报告.docx"));
    Touch(dir.file("noext"));
    Touch(dir.file("notes.txt"));
    Touch(dir.file("a.docx.bak"));
    std::filesystem::create_directory(dir.path() / "sub");
    Touch(dir.file("sub/inner.docx"));

    const int before = changes;
    sel.SetMode(1);
    EXPECT_GT(changes, before);
    // isVisibleTo asks whether the edit would show if the selector did. The selector is never
    // shown here, so isVisible would be false for both edits.
    EXPECT_FALSE(FileEdit()->isVisibleTo(&sel));
    EXPECT_TRUE(DirEdit()->isVisibleTo(&sel));
    sel.SetDirectory(QString::fromStdString(dir.path().string()));
    // The order is part of the expectation: 'O' sorts before 'U', and both before the UTF-8 bytes
    // of the Chinese name.
    std::vector<std::string> want = {dir.file("Old.Doc"), dir.file("UPPER.DOCX"), dir.file("报告.docx")};
    EXPECT_EQ(sel.GetFiles(), want);

    // A trailing slash finds the same.
    sel.SetDirectory(QString::fromStdString(dir.path().string() + "/"));
    // Whole paths are compared, so a doubled slash in the results would fail.
    EXPECT_EQ(sel.GetFiles(), want);

    SubDirs()->setChecked(true);
    EXPECT_TRUE(sel.IncludeSubDirs());
    // The subfolder's file comes after all files of the folder itself. Sorting plain paths would
    // put "sub/" before the Chinese name, so this pins the folder-by-folder order.
    want.push_back(dir.file("sub/inner.docx"));
    EXPECT_EQ(sel.GetFiles(), want);
}

TEST_F(FileSelectorTest, TemporaryCopiesLeftByACrashAreNeverOffered)
{
    Touch(dir.file("报告.docx"));
    Touch(dir.file("报告_AI检查临时_20250102030405678.docx"));
    Touch(dir.file("旧稿_AI检查临时_20250102030405678.doc"));
    sel.SetMode(1);
    sel.SetDirectory(QString::fromStdString(dir.path().string()));
    std::vector<std::string> leftovers;
    // Files whose names carry the temporary-copy marker are reported through the optional out
    // parameter instead of the result.
    EXPECT_EQ(sel.GetFiles(&leftovers), std::vector<std::string>{dir.file("报告.docx")});
    EXPECT_EQ(leftovers, (std::vector<std::string>{dir.file("报告_AI检查临时_20250102030405678.docx"),
                                                   dir.file("旧稿_AI检查临时_20250102030405678.doc")}));

    // Chosen in the dialog, one is left out all the same.
    sel.SetMode(0);
    sel.SetDialogFiles({QString::fromStdString(dir.file("报告_AI检查临时_20250102030405678.docx")),
                        QString::fromStdString(dir.file("报告.docx"))});
    // The vector still holds two entries from the call above, yet one is expected, so GetFiles
    // must replace its contents and not append.
    EXPECT_EQ(sel.GetFiles(&leftovers), std::vector<std::string>{dir.file("报告.docx")});
    EXPECT_EQ(leftovers, std::vector<std::string>{dir.file("报告_AI检查临时_20250102030405678.docx")});
    EXPECT_TRUE(sel.HasFiles());
}

// Covers a folder with no matching file, a folder that does not exist and no folder at all; each
// must give an empty selection, not an error.
TEST_F(FileSelectorTest, FolderModeWithoutMatchesOrFolderIsEmpty)
{
    Touch(dir.file("notes.txt"));
    sel.SetMode(1);
    sel.SetDirectory(QString::fromStdString(dir.path().string()));
    EXPECT_FALSE(sel.HasFiles());
    sel.SetDirectory(QString::fromStdString(dir.file("nope")));
    EXPECT_FALSE(sel.HasFiles());
    sel.SetDirectory(QString());
    EXPECT_FALSE(sel.HasFiles());
}

TEST_F(FileSelectorTest, StarOrEmptyMaskSearchesEverythingWithAnExtension)
{
    Touch(dir.file("a.txt"));
    Touch(dir.file("b"));
    // The last mask has blanks around it, which must be ignored. The file "b" has no extension and
    // stays out even for "*", so each mask finds one file.
    for (const char* mask : {"*", "", " *.* "}) {
        const auto files = TFileSelector::EnumerateFolder(QString::fromStdString(dir.path().string()),
                                                          QString::fromLatin1(mask), false);
        ASSERT_EQ(files.size(), 1u) << "mask '" << mask << "'";
        EXPECT_EQ(files[0], dir.file("a.txt"));
    }
}

TEST_F(FileSelectorTest, EveryModeSwitchChangesTheKey)
{
    const QString files = sel.GetSelectionKey();
    EXPECT_TRUE(files.startsWith(QStringLiteral("F|")));
    int before = changes;
    sel.SetMode(1);
    EXPECT_EQ(changes, before + 1);
    // The key joins its parts with bars: the mode letter, the folder, the filter and the subfolder
    // flag. No folder was set, hence the two bars in a row.
    EXPECT_EQ(sel.GetSelectionKey(), QStringLiteral("D||*.doc;*.docx|False"));
    sel.SetMode(0);
    // Counted from the same starting value, so each of the two switches must report exactly one
    // change.
    EXPECT_EQ(changes, before + 2);
}

} // namespace
} // namespace zantoro

namespace zantoro {
namespace {

// "报告" in GBK, as archives made on Windows name their files.
const std::string kGbkStem = "\xB1\xA8\xB8\xE6";

TEST_F(FileSelectorTest, NamesThatAreNotUtf8AreToldApartWithTheirReason)
{
    std::filesystem::create_directory(dir.file("子目录"));
    Touch(dir.file("正常.docx"));
    Touch(dir.file(kGbkStem + ".docx"));
    Touch(dir.file(kGbkStem + ".txt")); // not a document: never mentioned
    std::filesystem::create_directory(dir.file(kGbkStem));
    Touch(dir.file(kGbkStem + "/内.docx"));
    Touch(dir.file("子目录/" + kGbkStem + ".doc"));
    sel.SetMode(1);
    sel.SetDirectory(QString::fromStdString(dir.path().string()));

    // The readable form: a replacement character for each byte.
    const std::string shown = "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD";
    const struct {
        bool subDirs;
        std::vector<std::string> unreadable; // sorted
    } cases[] = {
        {false, {shown + ".docx"}},
        {true, {"子目录/" + shown + ".doc", shown, shown + ".docx"}},
    };
    for (const auto& c : cases) {
        sel.SetIncludeSubDirs(c.subDirs);
        std::vector<TUnreadableFile> unreadable;
        EXPECT_EQ(sel.GetFiles(nullptr, &unreadable), std::vector<std::string>{dir.file("正常.docx")});
        std::vector<std::string> names;
        for (const auto& u : unreadable) {
            names.push_back(u.path.substr(dir.path().string().size() + 1));
            EXPECT_NE(u.reason.find("不是有效的UTF-8编码"), std::string::npos) << u.reason;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, c.unreadable) << "sub-folders " << c.subDirs;
    }

    // Picked in the dialog, such a file arrives decoded with replacement
    // characters: it is told apart too, a real file kept.
    sel.SetMode(0);
    const QString lossy = QString::fromUtf8(dir.file(kGbkStem + ".docx"));
    sel.SetDialogFiles({lossy, QString::fromStdString(dir.file("正常.docx"))});
    std::vector<TUnreadableFile> unreadable;
    EXPECT_EQ(sel.GetFiles(nullptr, &unreadable), std::vector<std::string>{dir.file("正常.docx")});
    ASSERT_EQ(unreadable.size(), 1u);
    EXPECT_EQ(unreadable[0].path, lossy.toStdString());
    sel.SetDialogFiles({lossy});
    EXPECT_TRUE(sel.HasFiles());
}

} // namespace
} // namespace zantoro
