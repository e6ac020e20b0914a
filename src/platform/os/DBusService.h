#pragma once

#include <QString>

namespace zantoro::os {

// True when the session bus is reachable and a service of that name is
// registered on it. Without a session bus (a console, CI) nothing is.
bool SessionServiceAvailable(const QString& service);

} // namespace zantoro::os
