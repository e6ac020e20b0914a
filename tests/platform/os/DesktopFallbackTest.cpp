/*
 * Checks how KeepAwake and the shell helpers behave when the desktop service they ask for does not
 * exist. For the helpers, ScopedUrlHandler redirects a URL scheme to a UrlRecorder, so nothing is
 * really opened and the tests can compare the recorded URLs.
 */
#include "platform/os/KeepAwake.h"
#include "platform/os/ShellOpen.h"
#include "support/support_TempDir.h"

#include <QDesktopServices>
#include <QObject>
#include <QUrl>

#include <gtest/gtest.h>

#include <fstream>

namespace zantoro::os {
namespace {

// Receives what would go to the desktop's default program.
class UrlRecorder : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    void open(const QUrl& url) { urls.push_back(url); }
};

class ScopedUrlHandler {
public:
    ScopedUrlHandler(const QString& scheme, UrlRecorder* r) : scheme_(scheme)
    {
        // Qt calls the slot by its name, so it must stay a slot called "open". Handlers are global
        // to the process; the destructor removes this one so that later tests do not reach a dead
        // recorder.
        QDesktopServices::setUrlHandler(scheme, r, "open");
    }
    ~ScopedUrlHandler() { QDesktopServices::unsetUrlHandler(scheme_); }

private:
    QString scheme_;
};

const char* const kNoService = "org.zantoro.test.NoSuchService";

TEST(KeepAwakeTest, WithoutTheServiceDoesNothing)
{
    KeepAwake awake("校对运行中", kNoService);
    EXPECT_FALSE(awake.Active());
}

TEST(ShellOpenTest, PathsBecomeFileUrlsAndUrlsStayUrls)
{
    test::TempDir dir;
    UrlRecorder rec;
    // Declared after rec, so the handlers are removed before the recorder is destroyed.
    ScopedUrlHandler file("file", &rec), https("https", &rec), mailto("mailto", &rec);
    EXPECT_TRUE(ShellOpen(dir.file("结果.xlsx")));
    EXPECT_TRUE(ShellOpen("https://example.com/a?b=1"));
    EXPECT_TRUE(ShellOpen("mailto:someone@example.com"));
    // An empty target is refused without reaching a handler, so the count below stays at 3.
    EXPECT_FALSE(ShellOpen(""));
    ASSERT_EQ(rec.urls.size(), 3);
    EXPECT_EQ(rec.urls[0], QUrl::fromLocalFile(QString::fromStdString(dir.file("结果.xlsx"))));
    EXPECT_EQ(rec.urls[1].toString(), "https://example.com/a?b=1");
    EXPECT_EQ(rec.urls[2].scheme(), "mailto");
}

TEST(ShellOpenTest, ShowInFileManagerWithoutServiceOpensTheFolder)
{
    test::TempDir dir;
    const std::string file = dir.file("报告.docx");
    std::ofstream(file) << "x";
    UrlRecorder rec;
    ScopedUrlHandler handler("file", &rec);
    EXPECT_TRUE(ShowInFileManager(file, kNoService));
    ASSERT_EQ(rec.urls.size(), 1);
    // The fallback opens the folder that holds the file, not the file itself.
    EXPECT_EQ(rec.urls[0], QUrl::fromLocalFile(QString::fromStdString(dir.path().string())));
}

} // namespace
} // namespace zantoro::os

#include "DesktopFallbackTest.moc"
