#include "single_instance.h"

#include <QDir>
#include <QLocalSocket>
#include <QStandardPaths>
#include <unistd.h>

namespace tovalin {

namespace {

constexpr int kAnswerTimeMs = 2000;
const char* const kShowRequest = "show\n";

} // namespace

SingleInstance::SingleInstance(const QString& folder, QObject* parent)
    : QObject(parent), m_folder(folder), m_lock(folder + "/tovalin.lock")
{
    // A lock is stale only when the process that holds it is gone, never because of its age:
    // the monitor runs for days. A lock left by a crash is taken over at once.
    m_lock.setStaleLockTime(0);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* peer = m_server.nextPendingConnection()) {
            connect(peer, &QLocalSocket::readyRead, peer, [this, peer] {
                if (peer->readAll().startsWith("show")) {
                    emit activationRequested();
                }
                peer->disconnectFromServer();
            });
            connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
        }
    });
}

QString SingleInstance::sessionFolder()
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty()) {
        return runtime;
    }
    const QString own = QDir::tempPath() + "/tovalin-" + QString::number(getuid());
    QDir().mkpath(own);
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return own;
}

SingleInstance::Claim SingleInstance::claim()
{
    const QString socket = m_folder + "/tovalin.socket";
    if (m_lock.tryLock(0)) {
        QLocalServer::removeServer(socket); // left by an instance that died
        m_server.setSocketOptions(QLocalServer::UserAccessOption);
        if (!m_server.listen(socket)) {
            m_problem = "Cannot listen on " + socket + ": " + m_server.errorString();
            return Claim::First; // still the only instance; a second start just starts
        }
        return Claim::First;
    }
    if (m_lock.error() != QLockFile::LockFailedError) {
        m_problem = "Cannot use the lock file in " + m_folder;
        return Claim::Failed;
    }
    QLocalSocket peer;
    peer.connectToServer(socket);
    if (!peer.waitForConnected(kAnswerTimeMs)) {
        m_problem = "Tovalin runs already, but does not answer: " + peer.errorString();
        return Claim::Failed;
    }
    peer.write(kShowRequest);
    peer.waitForBytesWritten(kAnswerTimeMs);
    peer.waitForDisconnected(kAnswerTimeMs);
    return Claim::AnotherRuns;
}

} // namespace tovalin
