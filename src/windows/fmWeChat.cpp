/*
 * Builds a fixed-size dialog with a QR picture, an account name, a hint and a close button, all in
 * the constructor. Whether the configured picture could be shown is decided once, and that result
 * drives the picture's visibility, the wording of the hint and the vertical spacing.
 */
#include "windows/fmWeChat.h"

#include "platform/widgets/ScreenFit.h"
#include "windows/InstallSettings.h"
#include "windows/QrPicture.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace zantoro {

TfmWeChat::TfmWeChat(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmWeChat"));
    setWindowTitle(QStringLiteral("微信公众号"));
    setFixedSize(322, 320);
    widgets::FitToScreen(*this);

    auto* image = new QLabel(this);
    image->setObjectName(QStringLiteral("ImageQRCode"));
    image->setAlignment(Qt::AlignCenter);
    // The size is set before the picture is loaded into the label, so the label is already 200 by
    // 200 when ShowPicture receives it.
    image->setFixedSize(200, 200);
    const bool hasPicture = windows::ShowPicture(*image, windows::LoadInstallSettings().WeChatQrImage);
    // A hidden widget takes no room in a Qt layout, so without a picture no 200-pixel gap is left
    // above the name.
    image->setVisible(hasPicture);

    auto* label1 = new QLabel(QStringLiteral("Morvane科技"), this);
    label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = label1->font();
    bold.setBold(true);
    label1->setFont(bold);
    label1->setAlignment(Qt::AlignCenter);
    // Without the account's QR code there is nothing to scan: the window
    // then only names the account to search for.
    auto* label2 = new QLabel(hasPicture ? QStringLiteral("微信扫码关注公众号，或搜索”Morvane科技“")
                                         : QStringLiteral("微信搜索”Morvane科技“关注公众号"),
                              this);
    label2->setObjectName(QStringLiteral("Label2"));
    label2->setAlignment(Qt::AlignCenter);

    auto* btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);

    // Passing the dialog makes this its top-level layout; the button row is nested into it below.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(image, 0, Qt::AlignHCenter);
    // Without the picture the two lines stay together in the middle.
    if (!hasPicture)
        layout->addStretch(1);
    layout->addWidget(label1);
    layout->addWidget(label2);
    if (!hasPicture)
        layout->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    layout->addLayout(bottom);
}

} // namespace zantoro
