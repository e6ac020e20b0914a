#include "windows/fmRecommend.h"

#include "platform/widgets/ScreenFit.h"
#include "windows/InstallSettings.h"
#include "windows/QrPicture.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zantoro {

TfmRecommend::TfmRecommend(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmRecommend"));
    setWindowTitle(QStringLiteral("推荐分享"));
    setFixedSize(728, 389);
    widgets::FitToScreen(*this);

    auto* label2 = new QLabel(QStringLiteral("如果你觉得这个软件对你的工作很有帮助，可以分享给朋友使用。"), this);
    label2->setObjectName(QStringLiteral("Label2"));
    auto* label1 = new QLabel(QStringLiteral("方式一：将推荐文字复制发给朋友："), this);
    label1->setObjectName(QStringLiteral("Label1"));
    auto* label3 = new QLabel(QStringLiteral("方式二：微信扫码转发给朋友："), this);
    label3->setObjectName(QStringLiteral("Label3"));

    const windows::TInstallSettings settings = windows::LoadInstallSettings();
    auto* memo = new QPlainTextEdit(this);
    memo->setObjectName(QStringLiteral("MemoRecommend"));
    memo->setReadOnly(true);
    QStringList lines{QStringLiteral(
        "我发现一个超好用的AI文档校对工具，以前用AI校对大文档要人工分多次贴到对话框里给AI检查，不能一次性贴进去，"
        "否则会导致上下文超长报错，要人守着和AI一轮轮对话。而且Word文档中的表格很难贴给AI，合并单元格也很难识别。"
        "而这个工具可以批量对超大(如上百M)Word文档进行文字错误检查，识别错别字、标点、语法等问题并给出修改建议，"
        "一键自动执行，生成详细的校对表格，大幅提高文档校对效率，推荐你快来试用，网盘下载链接是：")};
    // The link and its access code belong to the maker's service: shown only
    // when the installation provides them; without a link the text ends with
    // the recommendation instead of announcing a link.
    if (settings.ShareLink.empty()) {
        lines[0].chop(QStringLiteral("，网盘下载链接是：").size());
        lines[0] += QStringLiteral("。");
    } else {
        lines << QString() << QString::fromStdString(settings.ShareLink);
        if (!settings.ShareCode.empty())
            lines << QStringLiteral("密码:") + QString::fromStdString(settings.ShareCode);
    }
    memo->setPlainText(lines.join(QLatin1Char('\n')));

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setFixedSize(220, 220);
    image->setAlignment(Qt::AlignCenter);
    // The configured picture, else the link's own QR code; with neither the
    // second way of sharing is left out rather than shown empty.
    const bool hasPicture =
        windows::ShowPicture(*image, settings.ShareQrImage) || windows::ShowQrCode(*image, settings.ShareLink);
    image->setVisible(hasPicture);
    label3->setVisible(hasPicture);

    auto* btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);

    auto* grid = new QGridLayout;
    grid->addWidget(label1, 0, 0);
    grid->addWidget(label3, 0, 1);
    grid->addWidget(memo, 1, 0);
    grid->addWidget(image, 1, 1, Qt::AlignTop);
    grid->setColumnStretch(0, 1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label2);
    layout->addLayout(grid, 1);
    layout->addLayout(bottom);
}

} // namespace zantoro
