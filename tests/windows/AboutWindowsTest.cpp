#include "support/support_TempDir.h"
#include "windows/WindowSeams.h"
#include "windows/fmAbout.h"
#include "windows/fmRecommend.h"
#include "windows/fmWeChat.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace zantoro {
namespace {

// Points the installation settings at a file of the test's own.
class ServicesFile {
public:
    explicit ServicesFile(const std::string& content)
    {
        std::ofstream(path_) << content;
        setenv("ZANTORO_SERVICES_FILE", path_.c_str(), 1);
    }
    ~ServicesFile() { unsetenv("ZANTORO_SERVICES_FILE"); }
    const test::TempDir& dir() const { return dir_; }

private:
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
    EXPECT_EQ(TfmAbout::DisclaimerText().count(QStringLiteral("\r\n")), 5);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("关于"));
    EXPECT_EQ(about.findChild<QLabel*>("LabelVersion")->text(), QStringLiteral("版本：1.0.0"));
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

TEST(ShareWindows, LinkAndPicturesOnlyWhenConfigured)
{
    {
        ServicesFile none("");
        TfmRecommend share;
        const QStringList lines = share.findChild<QPlainTextEdit*>("MemoRecommend")->toPlainText().split('\n');
        EXPECT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].endsWith(QStringLiteral("网盘下载链接是：")));
        EXPECT_TRUE(share.findChild<QLabel*>("Image1")->pixmap().isNull());
        TfmWeChat wechat;
        EXPECT_TRUE(wechat.findChild<QLabel*>("ImageQRCode")->pixmap().isNull());
        EXPECT_EQ(wechat.findChild<QLabel*>("Label2")->text(),
                  QStringLiteral("微信扫码关注公众号，或搜索”Morvane科技“"));
    }
    {
        ServicesFile file("[about]\nshare_link=https://share.example.org/s/abc\nshare_code=4821\n"
                          "wechat_qr_image=qr.png\nshare_qr_image=qr.png\n");
        QImage picture(40, 40, QImage::Format_RGB32);
        picture.fill(Qt::black);
        ASSERT_TRUE(picture.save(QString::fromStdString(file.dir().file("qr.png"))));
        TfmRecommend share;
        auto* memo = share.findChild<QPlainTextEdit*>("MemoRecommend");
        EXPECT_TRUE(memo->isReadOnly());
        const QStringList lines = memo->toPlainText().split('\n');
        ASSERT_EQ(lines.size(), 4);
        EXPECT_TRUE(lines[1].isEmpty());
        EXPECT_EQ(lines[2], QStringLiteral("https://share.example.org/s/abc"));
        EXPECT_EQ(lines[3], QStringLiteral("密码:4821"));
        EXPECT_FALSE(share.findChild<QLabel*>("Image1")->pixmap().isNull());
        TfmWeChat wechat;
        EXPECT_FALSE(wechat.findChild<QLabel*>("ImageQRCode")->pixmap().isNull());
    }
}

} // namespace
} // namespace zantoro
