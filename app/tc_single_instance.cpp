#include "tc_single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>

namespace
{

// What a later program sends, and what the first answers once it has shown
// its window.
const QByteArray SHOW = QByteArrayLiteral("show\n");
const QByteArray SHOWN = QByteArrayLiteral("shown\n");

// The per-user runtime folder (only its owner can use it), else the
// temporary folder.
QString runtime_dir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return dir.isEmpty() ? QDir::tempPath() : dir;
}

} // namespace

TCSingleInstance::TCSingleInstance(const QString &historyFile, QObject *parent) : QObject(parent)
{
    if (historyFile.isEmpty())
        return;
    const QByteArray key = QFileInfo(historyFile).absoluteFilePath().toUtf8();
    const QString base =
        runtime_dir() + QStringLiteral("/tappora-") +
        QString::fromLatin1(
            QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex().left(24));
    socketName = base + QStringLiteral(".socket");
    lock = std::make_unique<QLockFile>(base + QStringLiteral(".lock"));
    // The lock is held for the whole run; it goes stale only when the
    // process that holds it is gone, never by age.
    lock->setStaleLockTime(0);
    if (!lock->tryLock(0)) {
        // Another program holds it; or the lock cannot be made at all (no
        // runtime folder), and then nothing is known: run.
        first = lock->error() != QLockFile::LockFailedError;
        lock.reset();
        return;
    }
    // The lock holder owns the socket name: a socket left by a program that
    // died is removed.
    QLocalServer::removeServer(socketName);
    server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (server->listen(socketName))
        connect(server, &QLocalServer::newConnection, this, &TCSingleInstance::answer);
}

TCSingleInstance::~TCSingleInstance()
{
    if (server)
        server->close();
}

void TCSingleInstance::answer()
{
    while (QLocalSocket *peer = server->nextPendingConnection()) {
        connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        connect(peer, &QLocalSocket::readyRead, this, [this, peer] {
            if (!peer->canReadLine())
                return;
            if (peer->readLine() == SHOW) {
                emit showRequested();
                peer->write(SHOWN);
                peer->flush();
            }
            peer->disconnectFromServer();
        });
    }
}

bool TCSingleInstance::askFirstToShow(int waitMs) const
{
    if (first || socketName.isEmpty())
        return false;
    // The first program may still be starting and not listen yet.
    const QDeadlineTimer deadline(waitMs);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(socketName);
        if (socket.waitForConnected(int(std::max<qint64>(deadline.remainingTime(), 0))))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(50);
    }
    socket.write(SHOW);
    if (!socket.waitForBytesWritten(int(std::max<qint64>(deadline.remainingTime(), 0))))
        return false;
    while (!socket.canReadLine()) {
        if (deadline.hasExpired() ||
            !socket.waitForReadyRead(int(std::max<qint64>(deadline.remainingTime(), 0))))
            return false;
    }
    return socket.readLine() == SHOWN;
}
