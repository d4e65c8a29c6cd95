// SPDX-License-Identifier: GPL-3.0-or-later
// One Tovalin per user, whatever another local user puts in its way: a folder, a lock naming a
// live process of theirs, a socket of theirs listening, taken before Tovalin starts. The
// squatter is a second user (the test runs as root and becomes "nobody" for it).

#include "app/single_instance.h"
#include "support/ordinary_user.h"
#include "support/temp_folder.h"

#include <QSignalSpy>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <poll.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <vector>

using namespace tovalin;
using namespace tovalin::testing;
namespace fs = std::filesystem;

namespace {

// Another user's process that takes `folder` first: makes it (0755), and with `lock` writes a
// lock naming itself, with `listen` listens on the socket Tovalin would. It takes `others` too
// (empty, 0755), and keeps what it is sent, until it is let go.
class Squatter {
public:
    Squatter(const fs::path& folder, bool lock, bool listen, const std::vector<fs::path>& others)
    {
        int ready[2];
        if (::pipe(ready) != 0 || ::pipe(m_received) != 0) {
            return;
        }
        char exe[4096] = {};
        const ssize_t length = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
        const std::string name = fs::path(std::string(exe, length > 0 ? length : 0)).filename();
        m_pid = ::fork();
        if (m_pid != 0) {
            ::close(ready[1]);
            ::close(m_received[1]);
            char byte = 0;
            m_ready = ::read(ready[0], &byte, 1) == 1;
            ::close(ready[0]);
            return;
        }
        ::close(ready[0]);
        ::close(m_received[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0 ||
            ::mkdir(folder.c_str(), 0755) != 0) {
            ::_exit(1);
        }
        for (const fs::path& other : others) {
            if (::mkdir(other.c_str(), 0755) != 0) {
                ::_exit(1);
            }
        }
        if (lock) {
            char host[256] = {};
            ::gethostname(host, sizeof host - 1);
            // As QLockFile writes it: the process, the program's name, the machine.
            std::ofstream(folder / "tovalin.lock") << ::getpid() << "\n"
                                                   << name << "\n"
                                                   << host << "\n";
        }
        int server = -1;
        if (listen) {
            server = ::socket(AF_UNIX, SOCK_STREAM, 0);
            sockaddr_un address{};
            address.sun_family = AF_UNIX;
            const std::string path = (folder / "tovalin.socket").string();
            path.copy(address.sun_path, sizeof address.sun_path - 1);
            if (::bind(server, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
                ::listen(server, 4) != 0) {
                ::_exit(1);
            }
        }
        if (::write(ready[1], "1", 1) != 1) {
            ::_exit(1);
        }
        for (;;) {
            if (server < 0) {
                ::pause();
                continue;
            }
            const int peer = ::accept(server, nullptr, nullptr);
            char buffer[256];
            for (ssize_t n; peer >= 0 && (n = ::read(peer, buffer, sizeof buffer)) > 0;) {
                if (::write(m_received[1], buffer, static_cast<std::size_t>(n)) != n) {
                    ::_exit(1);
                }
            }
            ::close(peer);
        }
    }
    Squatter(const Squatter&) = delete;
    Squatter& operator=(const Squatter&) = delete;
    ~Squatter()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
            ::close(m_received[0]);
        }
    }

    bool ready() const { return m_ready; }
    // What Tovalin sent it.
    std::string received() const
    {
        std::string all;
        char buffer[256];
        pollfd wait{m_received[0], POLLIN, 0};
        while (::poll(&wait, 1, 0) > 0 && (wait.revents & POLLIN) != 0) {
            const ssize_t n = ::read(m_received[0], buffer, sizeof buffer);
            if (n <= 0) {
                break;
            }
            all.append(buffer, static_cast<std::size_t>(n));
        }
        return all;
    }

private:
    pid_t m_pid = -1;
    int m_received[2] = {-1, -1};
    bool m_ready = false;
};

// Sets an environment variable (or unsets it, for no value) until it goes.
class EnvironmentValue {
public:
    EnvironmentValue(const char* name, std::optional<std::string> value)
        : m_name(name), m_was(qEnvironmentVariableIsSet(name)), m_old(qgetenv(name))
    {
        if (value) {
            qputenv(name, value->c_str());
        } else {
            qunsetenv(name);
        }
    }
    EnvironmentValue(const EnvironmentValue&) = delete;
    EnvironmentValue& operator=(const EnvironmentValue&) = delete;
    ~EnvironmentValue()
    {
        if (m_was) {
            qputenv(m_name, m_old);
        } else {
            qunsetenv(m_name);
        }
    }

private:
    const char* m_name;
    bool m_was;
    QByteArray m_old;
};

bool PrivateToThisUser(const QString& folder)
{
    struct stat info {};
    return ::lstat(folder.toLocal8Bit().constData(), &info) == 0 && S_ISDIR(info.st_mode) &&
           info.st_uid == ::geteuid() && (info.st_mode & 0777) == 0700;
}

} // namespace

class SingleInstanceTest : public QObject {
    Q_OBJECT

private slots:
    void anotherUsersFolderLockOrSocketNeitherStopsNorReachesTovalin_data();
    void anotherUsersFolderLockOrSocketNeitherStopsNorReachesTovalin();
};

void SingleInstanceTest::anotherUsersFolderLockOrSocketNeitherStopsNorReachesTovalin_data()
{
    QTest::addColumn<bool>("lock");
    QTest::addColumn<bool>("listen");
    QTest::addColumn<bool>("asRuntimeFolder");
    QTest::newRow("a folder") << false << false << false;
    QTest::newRow("a lock naming a live process") << true << false << false;
    QTest::newRow("a lock and a listening socket") << true << true << false;
    QTest::newRow("all that as XDG_RUNTIME_DIR") << true << true << true;
}

void SingleInstanceTest::anotherUsersFolderLockOrSocketNeitherStopsNorReachesTovalin()
{
    QFETCH(bool, lock);
    QFETCH(bool, listen);
    QFETCH(bool, asRuntimeFolder);
    if (::geteuid() != 0) {
        QSKIP("acting as a second user needs root");
    }
    TempFolder temp;
    ::chmod(temp.path().c_str(), 01777); // as /tmp: anyone may make a name here
    const fs::path taken = temp / ("tovalin-" + std::to_string(::geteuid()));
    // The runtime folder the toolkit would fall back to is taken too.
    const passwd* user = ::getpwuid(::geteuid());
    QVERIFY(user != nullptr);
    Squatter squatter(taken, lock, listen, {temp / ("runtime-" + std::string(user->pw_name))});
    QVERIFY(squatter.ready());

    const EnvironmentValue temporary("TMPDIR", temp.path().string());
    const EnvironmentValue cache("XDG_CACHE_HOME", (temp / "cache").string());
    const EnvironmentValue runtime("XDG_RUNTIME_DIR",
                                   asRuntimeFolder ? std::optional(taken.string()) : std::nullopt);
    const QString folder = SingleInstance::sessionFolder();
    SingleInstance first(folder);
    QCOMPARE(first.claim(), SingleInstance::Claim::First);
    QCOMPARE(first.problem(), QString());
    QVERIFY2(PrivateToThisUser(folder), qPrintable(folder));
    // The next start finds this one, and no one else.
    SingleInstance second(SingleInstance::sessionFolder());
    QSignalSpy activated(&first, &SingleInstance::activationRequested);
    SingleInstance::Claim claimed = SingleInstance::Claim::First;
    std::thread start([&] { claimed = second.claim(); });
    QVERIFY(activated.wait(5000));
    start.join();
    QCOMPARE(claimed, SingleInstance::Claim::AnotherRuns);
    QCOMPARE(squatter.received(), std::string());
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "single_instance_test.moc"
