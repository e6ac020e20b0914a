/*
 * Asks the session bus whether a service name has an owner right now.
 */
#include "platform/os/DBusService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>

namespace zantoro::os {

bool SessionServiceAvailable(const QString& service)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    // The query does not start a service that could be activated on demand.
    const QDBusReply<bool> registered = bus.interface()->isServiceRegistered(service);
    return registered.isValid() && registered.value();
}

} // namespace zantoro::os
