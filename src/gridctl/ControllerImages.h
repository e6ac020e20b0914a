#pragma once

#include <QPixmap>
#include <QString>
#include <QStringList>

namespace zantoro {

// The controller's image resources, registered once per process under
// fixed names. All are 16 x 16 except "search" (13 x 13). Throws
// std::out_of_range for a name that is not registered. Neutral line art is
// drawn in the application palette's button text colour of the moment.
QPixmap LoadControllerImage(const QString& name);
// Every registered name, in registration order.
QStringList ControllerImageNames();

} // namespace zantoro
