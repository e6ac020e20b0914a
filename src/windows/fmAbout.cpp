/*
 * Builds the about box in code and starts a mail to the feedback address when that is clicked. The
 * constructor creates the widgets, reads the address from the installation settings and decides by
 * it whether the address label is visible and clickable. QLabel has no clicked signal, so the
 * dialog filters the label's events, and a mouse release there leads through eventFilter to
 * lblEmailClick.
 */
#include "windows/fmAbout.h"

#include "platform/widgets/Contrast.h"
#include "platform/widgets/ScreenFit.h"
#include "windows/InstallSettings.h"
#include "windows/WindowSeams.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zantoro {

TfmAbout::TfmAbout(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("fmAbout"));
    setWindowTitle(QStringLiteral("关于"));
    setFixedSize(540, 379);
    widgets::FitToScreen(*this);

    auto* name = new QLabel(QStringLiteral("Zantoro"), this);
    name->setObjectName(QStringLiteral("LabelAppName"));
    QFont big = name->font();
    big.setBold(true);
    // Set in pixels, like the dialog's fixed size, so the headline does not grow with the
    // desktop's font resolution.
    big.setPixelSize(22);
    name->setFont(big);
    name->setAlignment(Qt::AlignCenter);
    auto* version = new QLabel(QStringLiteral("版本：1.0.0"), this);
    version->setObjectName(QStringLiteral("LabelVersion"));
    auto* slogan = new QLabel(QStringLiteral("文山表海、化繁为简，虽Morvane，吾往矣！"), this);
    slogan->setObjectName(QStringLiteral("LabelSlogan"));
    slogan->setAlignment(Qt::AlignCenter);
    QFont italic = slogan->font();
    italic.setItalic(true);
    slogan->setFont(italic);
    widgets::SetNamedTextColor(*slogan, QColor(0x80, 0x00, 0x80)); // purple

    MemoDisclaimer = new QPlainTextEdit(this);
    MemoDisclaimer->setObjectName(QStringLiteral("MemoDisclaimer"));
    MemoDisclaimer->setReadOnly(true);
    // The memo is white whatever the desktop's palette, so its text is dark.
    MemoDisclaimer->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: black; }"));
    MemoDisclaimer->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    MemoDisclaimer->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    lblEmail = new QLabel(this);
    lblEmail->setObjectName(QStringLiteral("lblEmail"));
    // The address comes from the settings; as plain text, characters that look like markup are
    // shown literally.
    lblEmail->setTextFormat(Qt::PlainText);
    // Kept in a member because the click needs the bare address, without the prefix shown in the
    // label.
    FeedbackEmail = windows::LoadInstallSettings().FeedbackEmail;
    if (FeedbackEmail.empty()) {
        // Hidden without an address, and given no event filter, so no click can reach the mail
        // code from here.
        lblEmail->hide();
    } else {
        lblEmail->setText(QStringLiteral("意见反馈邮箱：") + QString::fromStdString(FeedbackEmail));
        QFont link = lblEmail->font();
        link.setUnderline(true);
        lblEmail->setFont(link);
        widgets::SetNamedTextColor(*lblEmail, Qt::blue);
        lblEmail->setCursor(Qt::PointingHandCursor);
        lblEmail->installEventFilter(this);
    }

    auto* btnClose = new QPushButton(QStringLiteral("关闭"), this);
    btnClose->setObjectName(QStringLiteral("btnClose"));
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);

    auto* head = new QHBoxLayout;
    head->addStretch(1);
    head->addWidget(name);
    // Bottom alignment sets the smaller version text at the foot of the larger name instead of at
    // its middle.
    head->addWidget(version, 0, Qt::AlignBottom);
    head->addStretch(1);
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblEmail);
    bottom->addStretch(1);
    bottom->addWidget(btnClose);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(head);
    layout->addWidget(slogan);
    // The memo alone has a stretch factor in this column, so it takes the height the other rows
    // leave.
    layout->addWidget(MemoDisclaimer, 1);
    layout->addLayout(bottom);

    // FormCreate
    // The memo keeps lines apart by line feed, the separator of the platform.
    MemoDisclaimer->setPlainText(DisclaimerText().replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

QString TfmAbout::DisclaimerText()
{
    // Three lines of text and three empty ones, which makes five separators: the last empty line
    // has none after it. The constructor turns the CR LF pairs into line feeds for the memo.
    return QStringLiteral("本工具为Zantoro辅助软件，且依赖调用的大模型能力，校对结果仅供参考。\r\n"
                          "校对结果实际使用前请进行人工验证复核，确保内容正确。\r\n"
                          "校对过程所需大模型API，由用户自行开通和付费，建议使用免费模型。\r\n"
                          "\r\n"
                          "\r\n");
}

bool TfmAbout::eventFilter(QObject* watched, QEvent* event)
{
    // Only the event type is tested, so a release of any mouse button counts. The event then goes
    // on to the base class and is not swallowed here.
    if (watched == lblEmail && event->type() == QEvent::MouseButtonRelease)
        lblEmailClick();
    return QDialog::eventFilter(watched, event);
}

// Tests the address itself because the method is public and can be called without passing the
// event filter.
void TfmAbout::lblEmailClick()
{
    // Without a mail program the click simply does nothing.
    if (!FeedbackEmail.empty())
        windows::OpenWithShell("mailto:" + FeedbackEmail);
}

} // namespace zantoro
