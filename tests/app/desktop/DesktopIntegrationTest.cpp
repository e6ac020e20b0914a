#include "app/DesktopIntegration.h"
#include "../gui/AppSandbox.h"
#include "app/MainForm.h"
#include "gridctl/TDBGrid.h"
#include "platform/os/PackageIdentity.h"
#include "platform/widgets/MessageBoxScript.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

namespace zantoro {
namespace {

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

struct DialogCase {
    const char* name;
    QLocale locale;
    bool translated;
    QString open, cancel, fileName;
};

void PrintTo(const DialogCase& c, std::ostream* os)
{
    *os << c.name;
}

class QtTextsTest : public ::testing::TestWithParam<DialogCase> {};

TEST_P(QtTextsTest, FileDialogSpeaksTheLocalesLanguage)
{
    const DialogCase& tc = GetParam();
    const QtTranslations texts(tc.locale);
    EXPECT_EQ(texts.Loaded(), tc.translated);
    QFileDialog dialog(nullptr, QStringLiteral("选择Word文档"));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFiles);
    const QStringList buttons = ButtonTexts(dialog);
    EXPECT_TRUE(buttons.contains(tc.open)) << buttons.join('|').toStdString();
    EXPECT_TRUE(buttons.contains(tc.cancel)) << buttons.join('|').toStdString();
    const QStringList labels = LabelTexts(dialog);
    EXPECT_TRUE(labels.contains(tc.fileName)) << labels.join('|').toStdString();
}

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
    const std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList actions;
    for (const QAction* a : menu->actions())
        if (!a->isSeparator())
            actions << a->text();
    ASSERT_FALSE(actions.isEmpty());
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
    FileOpener() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "Open"); }
    ~FileOpener() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> opened;
public slots:
    void Open(const QUrl& url) { opened << url; }
};

TEST(HelpPage, UsageMenuOpensTheChineseHelpBesideTheProgram)
{
    test::AppSandbox sandbox;
    widgets::MessageBoxScript boxes;
    FileOpener opener;
    {
        TForm1 form;
        form.FormCreate();
        boxes.Clear();
        form.findChild<QAction*>(QStringLiteral("mnuHelpUsage"))->trigger();
    }
    EXPECT_TRUE(boxes.Requests().empty()) << "no box when the page is there";
    ASSERT_EQ(opener.opened.size(), 1);
    const QString path = opener.opened[0].toLocalFile();
    EXPECT_EQ(path, QString::fromStdString(os::ExecutableDir() + "help/帮助手册.html"));
    QFile page(path);
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains(QStringLiteral("<html lang=\"zh-CN\">")));
    EXPECT_TRUE(html.contains(QStringLiteral("<title>Zantoro 使用帮助</title>")));
    // Every link inside the page leads to a section of it.
    const QRegularExpression link(QStringLiteral("href=\"#([^\"]+)\""));
    int links = 0;
    for (auto it = link.globalMatch(html); it.hasNext(); ++links) {
        const QString id = it.next().captured(1);
        EXPECT_TRUE(html.contains(QStringLiteral("id=\"%1\"").arg(id))) << id.toStdString();
    }
    EXPECT_GT(links, 0);
}

TEST(DesktopIdentity, EveryWindowCarriesTheProgramsIcon)
{
    test::AppSandbox sandbox;
    widgets::MessageBoxScript boxes;
    ApplyDesktopIdentity();
    const QIcon icon = QApplication::windowIcon();
    ASSERT_FALSE(icon.isNull());
    for (int size : {16, 32, 48, 256})
        EXPECT_EQ(icon.pixmap(size, size).size(), QSize(size, size)) << size;
    EXPECT_EQ(QGuiApplication::desktopFileName(), QStringLiteral("zantoro"));
    TForm1 form;
    EXPECT_FALSE(form.windowIcon().isNull());
    EXPECT_EQ(form.windowIcon().cacheKey(), icon.cacheKey());
}

} // namespace
} // namespace zantoro

#include "DesktopIntegrationTest.moc"
