// SPDX-License-Identifier: GPL-3.0-or-later
#include "single_instance.h"

#include "platform/linux/private_folder.h"

#include <QDir>
#include <QFile>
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
    // The session's runtime folder, made by the system for this user alone, when it is that.
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && PrivateFolderProblem(runtime.toStdString()).empty()) {
        return runtime;
    }
    // Else a name of our own in the temporary folder, which another local user may have taken
    // first: used only when it is this user's alone; then a folder in this user's own cache.
    const QString candidates[] = {
        QDir::tempPath() + "/tovalin-" + QString::number(geteuid()),
        QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/tovalin",
    };
    for (const QString& folder : candidates) {
        if (MakePrivateFolder(folder.toStdString()).empty()) {
            return folder;
        }
    }
    return {};
}

SingleInstance::Claim SingleInstance::claim()
{
    if (m_folder.isEmpty()) {
        m_problem = "Cannot use the lock file: there is no folder for it that only you can change";
        return Claim::Failed;
    }
    if (const std::string problem = PrivateFolderProblem(m_folder.toStdString());
        !problem.empty()) {
        m_problem = "Cannot use the lock file: " + QString::fromStdString(problem);
        return Claim::Failed;
    }
    const QString socket = m_folder + "/tovalin.socket";
    // Only this user can make files here; whatever another one left (root could) is no sign of
    // a Tovalin of this user's and goes.
    for (const QString& file : {m_folder + "/tovalin.lock", socket}) {
        if (OwnedByAnotherUser(file.toStdString())) {
            QFile::remove(file);
        }
    }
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
    // What listens must run as this user: no request goes to anyone else's program.
    if (!PeerIsThisUser(static_cast<int>(peer.socketDescriptor()))) {
        m_problem = "Tovalin runs already, but does not answer: " + socket + " is another user's";
        return Claim::Failed;
    }
    peer.write(kShowRequest);
    peer.waitForBytesWritten(kAnswerTimeMs);
    peer.waitForDisconnected(kAnswerTimeMs);
    return Claim::AnotherRuns;
}

} // namespace tovalin
