/*
 * Fills a caller's label with a picture file or a QR code fitted to the label's room, clearing it
 * first so that every failure leaves it empty.
 */
#include "windows/QrPicture.h"

#include "windows/QrCode.h"

#include <QLabel>
#include <QPixmap>

#include <algorithm>

namespace zantoro::windows {

bool ShowPicture(QLabel& label, const std::string& file)
{
    label.clear();
    if (file.empty())
        return false;
    QPixmap picture;
    if (!picture.load(QString::fromStdString(file)))
        return false;
    const QSize room = label.size().isEmpty() ? label.minimumSize() : label.size();
    label.setPixmap(room.isEmpty() ? picture : picture.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    return true;
}

bool ShowQrCode(QLabel& label, const std::string& text)
{
    label.clear();
    const QImage unit = QrCodeImage(text, 1);
    if (unit.isNull())
        return false;
    const QSize room = label.size().isEmpty() ? label.minimumSize() : label.size();
    // The integer division keeps modules whole: a 29-pixel unit image in a 200-pixel room gets
    // scale 6, so 174 pixels. A smaller room still gets scale 1.
    const int scale = std::max(1, std::min(room.width(), room.height()) / unit.width());
    label.setPixmap(QPixmap::fromImage(QrCodeImage(text, scale)));
    return true;
}

} // namespace zantoro::windows
