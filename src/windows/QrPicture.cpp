#include "windows/QrPicture.h"

#include <QLabel>
#include <QPixmap>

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

} // namespace zantoro::windows
