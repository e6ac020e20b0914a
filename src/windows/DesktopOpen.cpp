/*
 * Passes files, folders and URLs to the desktop through Qt, and asks the file manager over D-Bus
 * to select a file. Both public functions end in DesktopOpen() when no file manager answers or
 * none is needed.
 */
#include "windows/DesktopOpen.h"

#include "platform/os/DBusService.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDesktopServices>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace zantoro::windows {

namespace {

QUrl UrlOf(const std::string& target)
{
    const QString t = QString::fromStdString(target);
    // An absolute path or a relative one is a local file; anything with a
    // scheme of two or more letters ("https:", "mailto:") is a URL.
    if (t.startsWith('/') || t.startsWith('.') || !t.contains(':'))
        return QUrl::fromLocalFile(QFileInfo(t).absoluteFilePath());
    // Strict parsing makes a malformed URL invalid, which DesktopOpen() reports as false instead
    // of handing over a corrected guess.
    return QUrl(t, QUrl::StrictMode);
}

} // namespace

bool DesktopOpen(const std::string& target)
{
    if (target.empty())
        return false;
    const QUrl url = UrlOf(target);
    if (!url.isValid())
        return false;
    return QDesktopServices::openUrl(url);
}

bool DesktopShowInFileManager(const std::string& filePath, const std::string& service)
{
    const QFileInfo info(QString::fromStdString(filePath));
    const QString svc = QString::fromStdString(service);
    if (os::SessionServiceAvailable(svc)) {
        QDBusMessage call = QDBusMessage::createMethodCall(svc, "/org/freedesktop/FileManager1",
                                                           "org.freedesktop.FileManager1", "ShowItems");
        call << QStringList{QUrl::fromLocalFile(info.absoluteFilePath()).toString()} << QString();
        // Blocks the caller for at most 3000 ms. An error reply, including a timeout, falls
        // through to opening the folder.
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, 3000);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    // absolutePath() leaves out the file name: "/data/a/x.txt" opens "/data/a".
    return DesktopOpen(info.absolutePath().toStdString());
}

} // namespace zantoro::windows
