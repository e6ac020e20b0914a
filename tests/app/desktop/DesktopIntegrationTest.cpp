/*
 * Tests what the application shows and hands to the desktop: Qt's own texts in two locales, the
 * help pages opened from the main form, and the window icon. The help tests run the real form
 * inside a sandbox with scripted message boxes, and swap the desktop's opener for a recorder or
 * for a handler that reports failure. A page that was opened is then read from disk, and its
 * language, title and links are checked with regular expressions. These doubles are set up before
 * the form exists, and the form is gone before its results are judged.
 */
#include "app/DesktopIntegration.h"
#include "../gui/AppSandbox.h"
#include "app/MainForm.h"
#include "gridctl/TDBGrid.h"
#include "platform/os/PackageIdentity.h"
#include "platform/widgets/MessageBoxScript.h"
#include "store/AIConnection.h"
#include "windows/WindowSeams.h"
#include "windows/frmConnectionManager.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace zantoro {
namespace {

// The search covers nested children too, so a button box deep inside the dialog's layout is found.
// Texts keep their "&" shortcut marks, which is why expected values carry them as well.
QStringList ButtonTexts(const QWidget& dialog)
{
    QStringList texts;
    for (const QDialogButtonBox* box : dialog.findChildren<QDialogButtonBox*>())
        for (const QAbstractButton* b : box->buttons())
            texts << b->text();
    return texts;
}

QStringList LabelTexts(const QWidget& dialog)
{
    QStringList texts;
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        texts << l->text();
    return texts;
}

// One locale and the exact texts its file dialog must show, shortcut marks and colon included. The
// flag translated is what Loaded() must return, so English expects no translation and Qt's
// built-in source texts.
struct DialogCase {
    const char* name;
    QLocale locale;
    bool translated;
    QString open, cancel, fileName;
};

// GoogleTest finds this overload through the type's namespace and prints the case's name in
// messages instead of the raw bytes of the struct.
void PrintTo(const DialogCase& c, std::ostream* os)
{
    *os << c.name;
}

class QtTextsTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(QtTextsTest, FileDialogSpeaksTheLocalesLanguage)
{
    const DialogCase& tc = GetParam();
    // Has to come before the dialog: Qt widgets fetch their texts while they are being built, so a
    // translation installed later could miss them.
    const QtTranslations texts(tc.locale);
    EXPECT_EQ(texts.Loaded(), tc.translated);
    QFileDialog dialog(nullptr, QStringLiteral("选择Word文档"));
    // A native dialog belongs to the platform and leaves no Qt buttons or labels to search; Qt's
    // own version has them as child widgets.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const QStringList buttons = ButtonTexts(dialog);
    EXPECT_TRUE(buttons.contains(tc.open)) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains(tc.cancel)) << buttons.join('|').toStdString();
    const QStringList labels = LabelTexts(dialog);
    EXPECT_TRUE(labels.contains(tc.fileName)) << labels.join('|').toStdString();
}

// The last argument names each instance after its case, such as
// Locales/QtTextsTest.FileDialogSpeaksTheLocalesLanguage/English. GoogleTest accepts only unique
// names of letters, digits and underscores there.
INSTANTIATE_TEST_SUITE_P(
    Locales, QtTextsTest,
    ::testing::Values(DialogCase{"SimplifiedChinese", QLocale(QLocale::Chinese, QLocale::China), true,
                                 QStringLiteral("打开(&O)"), QStringLiteral("取消"), QStringLiteral("文件名称(&N)：")},
                      DialogCase{"English", QLocale(QLocale::English, QLocale::UnitedStates), false,
                                 QStringLiteral("&Open"), QStringLiteral("Cancel"), QStringLiteral("File &name:")}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(QtTexts, EditContextMenuAndStandardButtonsInChinese)
{
    const QtTranslations texts(QLocale(QLocale::Chinese, QLocale::China));
    QLineEdit edit;
    // Qt hands ownership of this menu to the caller, so the unique_ptr deletes it.
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList actions;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            actions << a->text();
    // Without this, an empty menu would let the loop below pass with nothing checked.
    ASSERT_FALSE(actions.isEmpty());
    // One Chinese character is enough per action, so shortcut letters in the same text do no harm.
    for (const QString& a : actions)
        EXPECT_TRUE(a.contains(QRegularExpression(QStringLiteral("[\\x{4e00}-\\x{9fff}]")))) << a.toStdString();
    QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
}

// Records what the program hands the desktop to open, instead of starting a
// browser: the desktop's opener, scripted.
class FileOpener : public QObject {
    Q_OBJECT
public:
    // Qt calls the slot by its name, so "Open" must match the slot below, and the class needs
    // Q_OBJECT and the moc include at the end. The handler is global to the process, hence its
    // removal in the destructor.
    FileOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~FileOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

// The text of a help page; empty when it cannot be read.
QString ReadPage(const QString& path)
{
    QFile page(path);
    if (!page.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(page.readAll());
}

// Every link of a help page leads somewhere: "#id" to an element of the page,
// a page name (with or without "#id") to a page beside it and to an element
// of that page. Links with a scheme leave the help and are not followed.
// Gives the number of links checked.
int ExpectLinksResolve(const QString& path)
{
    const QString html = ReadPage(path);
    EXPECT_FALSE(html.isEmpty()) << path.toStdString();
    const QRegularExpression idAttr(QStringLiteral("id=\"([^\"]+)\""));
    QStringList ids;
    for (auto it = idAttr.globalMatch(html); it.hasNext();) {
        const QString id = it.next().captured(1);
        // A repeated id would make a link to it ambiguous.
        EXPECT_FALSE(ids.contains(id)) << "id given twice: " << id.toStdString();
        ids << id;
    }
    const QRegularExpression link(QStringLiteral("href=\"([^\"]*)\""));
    const QRegularExpression scheme(QStringLiteral("^[a-zA-Z][a-zA-Z0-9+.-]*:"));
    int links = 0;
    for (auto it = link.globalMatch(html); it.hasNext();) {
        const QString target = it.next().captured(1);
        if (scheme.match(target).hasMatch())
            continue;
        ++links;
        // "page.html#part" splits into "page.html" and "part"; "#part" gives an empty file,
        // meaning this same page; "page.html" has no hash and gives an empty anchor.
        const qsizetype hash = target.indexOf(u'#');
        const QString file = target.left(hash < 0 ? target.size() : hash);
        const QString anchor = hash < 0 ? QString() : target.mid(hash + 1);
        EXPECT_FALSE(file.isEmpty() && anchor.isEmpty()) << "empty link";
        if (file.isEmpty()) {
            EXPECT_TRUE(ids.contains(anchor)) << path.toStdString() << ": " << target.toStdString();
            continue;
        }
        const QString other = QFileInfo(path).dir().filePath(file);
        const QString otherHtml = ReadPage(other);
        // ReadPage returns empty text for an unreadable file, so a missing page and an empty one
        // both fail here.
        EXPECT_FALSE(otherHtml.isEmpty()) << path.toStdString() << ": " << target.toStdString();
        if (!anchor.isEmpty()) {
            EXPECT_TRUE(otherHtml.contains(QStringLiteral("id=\"%1\"").arg(anchor)))
                << path.toStdString() << ": " << target.toStdString();
        }
    }
    return links;
}

// Starts the main window, lets open() ask it for a help page, and checks
// that the page of that name beside the program went to the desktop's opener
// with no box shown, and that it is a Chinese page with this title whose
// links all lead somewhere. Gives the page's text, empty when none opened.
QString HelpPageOpenedBy(const std::function<void(TForm1&)>& open, const QString& file, const QString& title)
{
    // Declared before the form so that they outlive it: the inner block destroys the form while
    // sandbox, script and opener are still in place.
    test::AppSandbox sandbox;
    widgets::MessageBoxScript boxes;
    FileOpener opener;
    {
        TForm1 form;
        form.FormCreate();
        // Drops boxes shown during start-up, so that only those caused by open() count.
        boxes.Clear();
        open(form);
    }
    for (const auto& box : boxes.Requests())
        ADD_FAILURE() << "box instead of the page: " << box.text.toStdString();
    // Leaves early because opened[0] needs an entry. ASSERT macros cannot be used in a function
    // that returns a value, hence ADD_FAILURE and a return.
    if (opener.opened.size() != 1) {
        ADD_FAILURE() << "pages opened: " << opener.opened.size();
        return {};
    }
    const QString path = opener.opened[0].toLocalFile();
    EXPECT_EQ(path, QString::fromStdString(os::ExecutableDir() + "help/") + file);
    const QString html = ReadPage(path);
    EXPECT_TRUE(html.contains(QStringLiteral("<html lang=\"zh-CN\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>%1</title>").arg(title)));
    // Zero would mean the page has no links within the help, and the link check would have proved
    // nothing.
    EXPECT_GT(ExpectLinksResolve(path), 0);
    return html;
}

// A desktop with no program for web pages: "使用帮助" says it could not open
// the help and gives the page's path to copy.
TEST(HelpPage, UsageMenuSaysSoWhenTheDesktopOpensNothing)
{
    test::AppSandbox sandbox;
    widgets::MessageBoxScript boxes;
    const windows::ShellHandler previous = windows::SetShellHandler([](const std::string&, bool) { return false; });
    {
        TForm1 form;
        form.FormCreate();
        boxes.Clear();
        form.findChild<QAction*>(QStringLiteral("mnuHelpUsage"))->trigger();
    }
    // Put back before the first ASSERT, which leaves the test on failure and would otherwise keep
    // the failing handler for later tests.
    windows::SetShellHandler(previous);
    ASSERT_EQ(boxes.Requests().size(), 1u);
    const widgets::MessageBoxRequest& box = boxes.Requests()[0];
    EXPECT_EQ(box.kind, widgets::MessageKind::Warning);
    EXPECT_TRUE(box.text.startsWith(QStringLiteral("无法打开帮助文档"))) << box.text.toStdString();
    // The path stands last, after a blank line, with nothing behind it.
    EXPECT_TRUE(box.text.endsWith(QStringLiteral("\r\n\r\n") +
                                  QString::fromStdString(os::ExecutableDir() + "help/帮助手册.html")))
        << box.text.toStdString();
}

TEST(HelpPage, UsageMenuOpensTheChineseHelpBesideTheProgram)
{
    HelpPageOpenedBy([](TForm1& form) { form.findChild<QAction*>(QStringLiteral("mnuHelpUsage"))->trigger(); },
                     QStringLiteral("帮助手册.html"), QStringLiteral("Zantoro 使用帮助"));
}

// The text of each cell of the table row whose first cell is firstCell,
// without markup; empty when there is no such row.
QStringList TableRow(const QString& html, const QString& firstCell)
{
    // The lazy match stops at the first closing tag, and the dot option lets a row span lines.
    // Only bare tr and td tags match, so a row made of th cells yields no cells and is skipped.
    static const QRegularExpression row(QStringLiteral("<tr>(.*?)</tr>"),
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell(QStringLiteral("<td>(.*?)</td>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    for (auto r = row.globalMatch(html); r.hasNext();) {
        QStringList cells;
        const QString inner = r.next().captured(1);
        for (auto c = cell.globalMatch(inner); c.hasNext();)
            cells << c.next().captured(1).remove(tag).trimmed();
        if (!cells.isEmpty() && cells[0] == firstCell)
            return cells;
    }
    return {};
}

TEST(HelpPage, ConnectionManagerHelpOpensTheConnectionHelpBesideTheProgram)
{
    const QString html = HelpPageOpenedBy(
        [](TForm1& form) {
            // Inside the connection manager's own modal loop: press its help
            // button, then close the window.
            bool pressed = false;
            QElapsedTimer waited;
            waited.start();
            QTimer poll;
            poll.setInterval(10);
            // The click on btnManageConnection returns only after the modal window closes, so the
            // timer must already be running to act from inside that loop. The captured locals stay
            // alive for as long as the click lasts.
            QObject::connect(&poll, &QTimer::timeout, [&] {
                QWidget* modal = QApplication::activeModalWidget();
                if (auto* window = qobject_cast<TfrmConnectionManager*>(modal)) {
                    // Stopped before the help button is pressed, so that no further tick can press
                    // it again.
                    poll.stop();
                    window->findChild<QPushButton*>(QStringLiteral("btnHelp"))->click();
                    pressed = true;
                    window->reject();
                } else if (modal && waited.elapsed() > 10000) {
                    poll.stop();
                    modal->close();
                }
            });
            poll.start();
            form.findChild<QPushButton*>(QStringLiteral("btnManageConnection"))->click();
            EXPECT_TRUE(pressed) << "the connection manager did not open";
        },
        QStringLiteral("api_key_help.html"), QStringLiteral("Zantoro 连接帮助"));
    EXPECT_TRUE(html.contains(QStringLiteral("href=\"帮助手册.html")));

    // The presets table says what the connection manager fills in.
    const QString unset = QStringLiteral("（自行填写）");
    for (int i = 0; i < kProviderCount; ++i) {
        const auto p = static_cast<std::size_t>(i);
        const QString name = QString::fromUtf8(ProviderDisplayNames[p]);
        const QString url = QString::fromUtf8(ProviderDefaultUrls[p]);
        const QString model = QString::fromUtf8(ProviderDefaultModels[p]);
        // Cell order is name, URL, model, context size, rate. The whole list is compared, so an
        // extra, missing or swapped column fails; an empty URL or model must appear as the
        // placeholder text.
        const QStringList expected{name, url.isEmpty() ? unset : url, model.isEmpty() ? unset : model,
                                   QString::number(ProviderDefaultContextK[p]), QString::number(ProviderDefaultRpm[p])};
        EXPECT_EQ(TableRow(html, name), expected) << name.toStdString();
    }
}

TEST(DesktopIdentity, EveryWindowCarriesTheProgramsIcon)
{
    test::AppSandbox sandbox;
    widgets::MessageBoxScript boxes;
    ApplyDesktopIdentity();
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    // QIcon does not scale images up, so 256 is met only by an image at least that large or by a
    // scalable one.
    for (int size : {16, 32, 48, 256})
        EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("zantoro"));
    TForm1 form;
    EXPECT_FALSE(form.windowIcon().isNull());
    // Equal cache keys show that the form uses the application's icon itself, not merely some icon
    // of its own.
    EXPECT_EQ(form.windowIcon().cacheKey(), icon.cacheKey());
}

} // namespace
} // namespace zantoro

#include "DesktopIntegrationTest.moc"
