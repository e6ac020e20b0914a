/*
 * Ties a screen saver inhibition to the lifetime of an object. The constructor asks the service
 * for one and keeps the cookie from the reply; the destructor hands the same cookie back. Each
 * call blocks for at most 3000 ms, and a failed Inhibit leaves the object inactive instead of
 * throwing.
 */
#include "platform/os/KeepAwake.h"
#include "platform/os/DBusService.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>

namespace zantoro::os {

namespace {

const char* const kPath = "/org/freedesktop/ScreenSaver";
const char* const kInterface = "org.freedesktop.ScreenSaver";

} // namespace

KeepAwake::KeepAwake(const std::string& reason, const std::string& service) : service_(service)
{
    const QString svc = QString::fromStdString(service_);
    if (!SessionServiceAvailable(svc))
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(svc, kPath, kInterface, "Inhibit");
    const QString app =
        QCoreApplication::applicationName().isEmpty() ? QStringLiteral("Zantoro") : QCoreApplication::applicationName();
    call << app << QString::fromStdString(reason);
    const QDBusReply<uint> reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
    if (reply.isValid()) {
        // The cookie is what UnInhibit needs later. A separate flag records success, so a cookie
        // of 0 still counts as held.
        cookie_ = reply.value();
        active_ = true;
    }
}

KeepAwake::~KeepAwake()
{
    if (!active_)
        return;
    QDBusMessage call =
        QDBusMessage::createMethodCall(QString::fromStdString(service_), kPath, kInterface, "UnInhibit");
    call << static_cast<uint>(cookie_);
    QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
}

} // namespace zantoro::os
