/*
 * Checks what the about, recommendation and WeChat windows show for given installation settings. A
 * test writes its settings through ServicesFile before it constructs a window, then finds the
 * widgets by object name and reads them. Requests to open an address are caught by a replaced
 * shell handler, so no mail program is started. The share test runs one body over a table that
 * pairs settings with the widgets expected from them.
 */
#include "platform/widgets/Contrast.h"
#include "support/support_DarkPalette.h"
#include "support/support_TempDir.h"
#include "windows/WindowSeams.h"
#include "windows/fmAbout.h"
#include "windows/fmRecommend.h"
#include "windows/fmWeChat.h"

#include <QImage>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <qrencode.h>

#include <cstdlib>
#include <fstream>

namespace zantoro {
namespace {

// Points the installation settings at a file of the test's own.
class ServicesFile {
public:
    explicit ServicesFile(const std::string& content)
    {
        // The unnamed stream dies at the end of the statement, which flushes and closes the file
        // before the variable points to it.
        std::ofstream(path_) << content;
        setenv("ZANTORO_SERVICES_FILE", path_.c_str(), 1);
    }
    // Runs before the members are destroyed, so the variable is gone before the folder it points
    // into.
    ~ServicesFile() { unsetenv("ZANTORO_SERVICES_FILE"); }
    const test::TempDir& dir() const { return dir_; }

private:
    // Must stay above path_, whose initialiser calls dir_.file(): members are built in the order
    // of declaration.
    test::TempDir dir_;
    std::string path_ = dir_.file("services.ini");
};

TEST(AboutWindow, DisclaimerHasTheSixLinesAndIsReadOnly)
{
    ServicesFile none("");
    TfmAbout about;
    auto* memo = about.findChild<QPlainTextEdit*>("MemoDisclaimer");
    ASSERT_NE(memo, nullptr);
    EXPECT_TRUE(memo->isReadOnly());
    const QStringList lines = memo->toPlainText().split(QLatin1Char('\n'));
    ASSERT_EQ(lines.size(), 6);
    EXPECT_EQ(lines[0], QStringLiteral("本工具为Zantoro辅助软件，且依赖调用的大模型能力，校对结果仅供参考。"));
    EXPECT_EQ(lines[1], QStringLiteral("校对结果实际使用前请进行人工验证复核，确保内容正确。"));
    EXPECT_EQ(lines[2], QStringLiteral("校对过程所需大模型API，由用户自行开通和付费，建议使用免费模型。"));
    EXPECT_TRUE(lines[3].isEmpty() && lines[4].isEmpty() && lines[5].isEmpty());
    // Five CR LF breaks separate six lines; the memo gives back bare newlines, hence the split on
    // those above.
    EXPECT_EQ(TfmAbout::DisclaimerText().count(QStringLiteral("\r\n")), 5);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于"));
    EXPECT_EQ(about.findChild<QLabel*>("LabelVersion")->text(), QStringLiteral("版本：1.0.0"));
}

TEST(AboutWindow, DisclaimerReadsUnderADarkPalette)
{
    ServicesFile email("[about]\nfeedback_email=feedback@example.org\n");
    test::ScopedDarkPalette dark;
    TfmAbout about;
    about.show();
    auto* memo = about.findChild<QPlainTextEdit*>("MemoDisclaimer");
    const QImage shot = memo->viewport()->grab().toImage();
    int darkPixels = 0;
    int lightPixels = 0;
    // Grays below 100 count as dark. Both checks are needed: a memo that took the dark palette
    // fails the first, and white text on white passes that one but fails the second.
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x)
            (qGray(shot.pixel(x, y)) < 100 ? darkPixels : lightPixels) += 1;
    EXPECT_GT(lightPixels, darkPixels) << "the memo stays white";
    EXPECT_GT(darkPixels, 200) << "its text is dark on the white";
    // The slogan and the feedback address keep their colours' hue, in a
    // shade that reads on the dark window.
    for (const char* name : {"LabelSlogan", "lblEmail"}) {
        auto* label = about.findChild<QLabel*>(name);
        ASSERT_NE(label, nullptr) << name;
        const QPalette pal = label->palette();
        EXPECT_GE(widgets::ContrastRatio(pal.color(QPalette::WindowText), pal.color(label->backgroundRole())), 3.0)
            << name;
    }
}

TEST(AboutWindow, FeedbackAddressOnlyWhenConfiguredAndOpensMailto)
{
    std::vector<std::string> opened;
    auto previous = windows::SetShellHandler([&](const std::string& target, bool) {
        opened.push_back(target);
        return false; // no mail program
    });
    {
        ServicesFile none("");
        TfmAbout about;
        EXPECT_TRUE(about.findChild<QLabel*>("lblEmail")->text().isEmpty());
        // Calls the handler directly: without an address it must return before it reaches the
        // shell.
        about.lblEmailClick();
        EXPECT_TRUE(opened.empty());
    }
    {
        ServicesFile file("[about]\nfeedback_email=team@example.org\n");
        TfmAbout about;
        EXPECT_EQ(about.findChild<QLabel*>("lblEmail")->text(), QStringLiteral("意见反馈邮箱：team@example.org"));
        // A refused open shows nothing and leaves the box open.
        QTest::mouseClick(about.findChild<QLabel*>("lblEmail"), Qt::LeftButton);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened[0], "mailto:team@example.org");
    }
    windows::SetShellHandler(previous);
}

// One row of the share test: the settings text and the picture flag are input, the last three
// fields are what the windows must show.
struct ShareCase {
    const char* name;
    const char* settings;
    bool picture;      // a picture file qr.png (all black) is written
    int memoLines;     // lines of the recommendation text
    const char* share; // what Image1 shows: "", "picture" or "qr"
    bool wechatPicture;
};

// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the struct's bytes.
void PrintTo(const ShareCase& c, std::ostream* os)
{
    *os << c.name;
}

// The module at (x, y) of a QR code image with its four-module quiet zone.
bool DarkModule(const QImage& img, int modules, int x, int y)
{
    // One module's width in pixels, with four quiet modules on either side of the code. Adding 0.5
    // samples a module's middle: 25 modules in 330 pixels give a unit of 10, so module 0 is read
    // at pixel 45 and module -2, in the quiet zone, at pixel 25.
    const double unit = double(img.width()) / (modules + 8);
    return qGray(img.pixel(int((x + 4 + 0.5) * unit), int((y + 4 + 0.5) * unit))) < 128;
}

class ShareWindows : public ::testing::TestWithParam<ShareCase> {};

TEST_P(ShareWindows, ShowOnlyWhatIsConfigured)
{
    const ShareCase& tc = GetParam();
    ServicesFile file(tc.settings);
    if (tc.picture) {
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::black);
        // Saved beside the settings file, which names it without a folder, so the windows have to
        // look there for it.
        ASSERT_TRUE(picture.save(QString::fromStdString(file.dir().file("qr.png"))));
    }
    TfmRecommend share;
    auto* memo = share.findChild<QPlainTextEdit*>("MemoRecommend");
    EXPECT_TRUE(memo->isReadOnly());
    const QStringList lines = memo->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), tc.memoLines);
    if (tc.memoLines == 1) {
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("推荐你快来试用。"))) << lines[0].toStdString();
    } else {
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("推荐你快来试用，网盘下载链接是：")));
        EXPECT_TRUE(lines[1].isEmpty());
        EXPECT_EQ(lines[2], QStringLiteral("https://share.example.org/s/abc"));
        EXPECT_EQ(lines[3], QStringLiteral("密码:4821"));
    }
    auto* image = share.findChild<QLabel*>("Image1");
    // Made a std::string because comparing two const char pointers would compare addresses.
    const bool shown = std::string(tc.share) != "";
    // The window is never shown here, so isVisible would be false throughout; isVisibleTo tells
    // whether the label would appear along with its window.
    EXPECT_EQ(image->isVisibleTo(&share), shown);
    EXPECT_EQ(share.findChild<QLabel*>("Label3")->isVisibleTo(&share), shown) << "no caption over an empty picture";
    EXPECT_EQ(image->pixmap().isNull(), !shown);
    if (std::string(tc.share) == "qr") {
        // The link's own QR code, module for module, fitting the picture area.
        const QImage img = image->pixmap().toImage();
        EXPECT_EQ(img.width(), img.height());
        EXPECT_LE(img.width(), image->width());
        // Encodes the link anew as the expected pattern. Version 0 picks the smallest size that
        // fits; the error correction level must equal the window's, or the modules differ.
        QRcode* code = QRcode_encodeString8bit("https://share.example.org/s/abc", 0, QR_ECLEVEL_M);
        ASSERT_NE(code, nullptr);
        int wrong = 0;
        // The data holds one byte per module, row by row, with the colour in the lowest bit, 1 for
        // dark.
        for (int y = 0; y < code->width; ++y)
            for (int x = 0; x < code->width; ++x)
                wrong += DarkModule(img, code->width, x, y) != bool(code->data[y * code->width + x] & 1);
        EXPECT_EQ(wrong, 0);
        EXPECT_FALSE(DarkModule(img, code->width, -2, -2)) << "quiet zone";
        // Reached even when the comparisons fail, since EXPECT checks do not leave the function.
        QRcode_free(code);
    } else if (std::string(tc.share) == "picture") {
        // This case configures a link as well, so the picture takes precedence over the link's
        // code.
        EXPECT_EQ(qGray(image->pixmap().toImage().pixel(5, 5)), 0) << "the configured picture";
    }

    // Built from the same settings, but it depends on wechat_qr_image alone: a share link by
    // itself leaves it without a picture.
    TfmWeChat wechat;
    auto* qr = wechat.findChild<QLabel*>("ImageQRCode");
    EXPECT_EQ(qr->isVisibleTo(&wechat), tc.wechatPicture);
    EXPECT_EQ(qr->pixmap().isNull(), !tc.wechatPicture);
    EXPECT_EQ(wechat.findChild<QLabel*>("Label2")->text(),
              tc.wechatPicture ? QStringLiteral("微信扫码关注公众号，或搜索”Morvane科技“")
                               : QStringLiteral("微信搜索”Morvane科技“关注公众号"));
}

// The name field becomes part of each test's name, so it must be unique and made of letters and
// digits.
INSTANTIATE_TEST_SUITE_P(
    Settings, ShareWindows,
    ::testing::Values(ShareCase{"Nothing", "", false, 1, "", false},
                      ShareCase{"LinkOnly", "[about]\nshare_link=https://share.example.org/s/abc\nshare_code=4821\n",
                                false, 4, "qr", false},
                      ShareCase{"LinkAndPictures",
                                "[about]\nshare_link=https://share.example.org/s/abc\nshare_code=4821\n"
                                "wechat_qr_image=qr.png\nshare_qr_image=qr.png\n",
                                true, 4, "picture", true}),
    [](const auto& p) { return std::string(p.param.name); });

} // namespace
} // namespace zantoro
