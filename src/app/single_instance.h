// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One Tovalin per user session: two monitors would double every alert, mail and shutdown
// request. The first instance holds a lock file and listens on a local socket in the
// session's runtime folder; a second one asks it to bring its window forward, and ends. Both
// live only in a folder no other user can change, and the request goes only to a program of
// the same user.

#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <memory>

namespace tovalin {

class SingleInstance : public QObject {
    Q_OBJECT

public:
    // `folder` holds the lock and the socket: the session's runtime folder in the program.
    explicit SingleInstance(const QString& folder, QObject* parent = nullptr);

    enum class Claim { First, AnotherRuns, Failed };
    // First: this process is the instance and listens. AnotherRuns: the running instance was
    // asked to come forward. Failed: neither could be done; `problem()` says why.
    Claim claim();
    QString problem() const { return m_problem; }

    // $XDG_RUNTIME_DIR when it is this user's alone, else tovalin-UID under the temporary
    // folder when that is (made so when missing), else tovalin in this user's cache folder;
    // empty when none is.
    static QString sessionFolder();

signals:
    // Another start asked for the window.
    void activationRequested();

private:
    QString m_folder;
    QLockFile m_lock;
    QLocalServer m_server;
    QString m_problem;
};

} // namespace tovalin
