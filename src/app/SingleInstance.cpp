#include "app/SingleInstance.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>

#include <unistd.h>

namespace zantoro {

namespace {

// What a later start sends, and what the first copy answers once it has
// brought its window forward.
constexpr char kActivate[] = "activate\n";
constexpr char kDone[] = "done\n";

// A socket name per user and data folder: the socket lives in the shared
// temporary folder, where folder paths are too long for socket names.
QString ServerName(const QString& dataDir)
{
    const QByteArray hash =
        QCryptographicHash::hash(QDir(dataDir).absolutePath().toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("zantoro-%1-%2").arg(::getuid()).arg(QString::fromLatin1(hash));
}

} // namespace

TSingleInstance::TSingleInstance(const std::string& dataDir)
{
    const QString dir = QString::fromStdString(dataDir);
    lockPath_ = QDir(dir).filePath(QStringLiteral("zantoro.lock"));
    serverName_ = ServerName(dir);
    lock_ = std::make_unique<QLockFile>(lockPath_);
    // Only a lock whose process is gone is stale, however old the file is: a
    // copy may run for days.
    lock_->setStaleLockTime(0);
    if (lock_->tryLock(0)) {
        first_ = true;
        Listen();
        return;
    }
    first_ = lock_->error() != QLockFile::LockFailedError;
}

TSingleInstance::~TSingleInstance()
{
    if (server_)
        server_->close();
    if (lock_ && first_)
        lock_->unlock();
}

void TSingleInstance::Listen()
{
    server_ = std::make_unique<QLocalServer>();
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket of that name is a dead copy's leftover.
    QLocalServer::removeServer(serverName_);
    if (!server_->listen(serverName_)) {
        server_.reset();
        return;
    }
    connect(server_.get(), &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_->nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, client, [this, client] {
                if (!client->canReadLine())
                    return;
                if (client->readLine() == kActivate && onActivate_)
                    onActivate_();
                client->write(kDone);
                client->flush();
                client->disconnectFromServer();
            });
        }
    });
}

bool TSingleInstance::ActivateFirst(int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(serverName_);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kActivate);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(timeoutMs))
            return false;
    }
    return socket.readLine() == kDone;
}

} // namespace zantoro
