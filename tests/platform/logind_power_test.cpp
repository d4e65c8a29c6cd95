// SPDX-License-Identifier: GPL-3.0-or-later
// Shutdown and restart through a logind on a private bus: dbus-daemon plus python-dbusmock's
// logind, both started and stopped here. Nothing reaches the machine's real logind.

#include "monitor/shutdown_action.h"
#include "platform/linux/logind_power.h"
#include "support/scripted_user.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

// Checks which D-Bus calls a shutdown or restart makes and what the user is told. MockLogind
// brings up the bus and the mock service, and its connection goes to LogindPower, which is used
// directly or through ShutdownAction. Results are read from two places: the mock's call log and
// the messages ScriptedUser collected. The last two tests take away the service and then the bus
// itself, so that requests have nowhere to go.
const char* const kService = "org.freedesktop.login1";
const char* const kPath = "/org/freedesktop/login1";

// A private bus with dbusmock's logind on it, answering CanPowerOff/CanReboot as told.
class MockLogind {
public:
    // Starts the bus, connects to it, then starts the mock service. Each step needs the one
    // before, and a failure only returns early, so a test must check ready() before going on.
    explicit MockLogind(bool withLogind, const QString& parameters = QStringLiteral("{}"))
    {
        // The daemon prints its address on standard output, where readLine() picks it up; without
        // forking it stays a child that the destructor can stop.
        m_bus.start("dbus-daemon", {"--session", "--nofork", "--print-address=1"});
        if (!m_bus.waitForReadyRead(10000)) {
            return;
        }
        m_address = QString::fromLatin1(m_bus.readLine()).trimmed();
        // Qt keeps connections by name for the whole process, so each mock takes a new number; a
        // repeated name would give back the earlier connection.
        m_connection =
            QDBusConnection::connectToBus(m_address, "test-" + QString::number(++s_count));
        if (!withLogind) {
            return;
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // With --system the mock joins the system bus, and this variable makes that the private
        // one.
        environment.insert("DBUS_SYSTEM_BUS_ADDRESS", m_address);
        m_logind.setProcessEnvironment(environment);
        m_logind.start("/usr/bin/python3", {"-m", "dbusmock", "--template", "logind", "--system",
                                            "-l", m_log.filePath("calls.log"), "-p", parameters});
        // Waits up to 200 times 50 ms, 10 seconds, for the service name. Adding methods before the
        // mock owns it would fail.
        for (int i = 0; i < 200 && !m_connection.interface()->isServiceRegistered(kService); ++i) {
            QTest::qWait(50);
        }
        // The template has no ...WithFlags methods; they take one uint64 and answer nothing.
        for (const char* method : {"RebootWithFlags", "PowerOffWithFlags"}) {
            addMethod(method, "");
        }
    }

    ~MockLogind()
    {
        // The connection closes before its bus goes, and the mock stops before the daemon it talks
        // to. Each process gets 3 seconds to end by itself before it is killed.
        QDBusConnection::disconnectFromBus(m_connection.name());
        for (QProcess* process : {&m_logind, &m_bus}) {
            if (process->state() != QProcess::NotRunning) {
                process->terminate();
                if (!process->waitForFinished(3000)) {
                    process->kill();
                    process->waitForFinished(3000);
                }
            }
        }
    }

    bool ready() const
    {
        // A mock made without logind never starts the second process, so the connection alone
        // decides; while the process runs, its name must be on the bus too.
        return m_connection.isConnected() &&
               (m_logind.state() == QProcess::NotRunning ||
                m_connection.interface()->isServiceRegistered(kService));
    }

    void addMethod(const char* method, const QString& code)
    {
        QDBusInterface mock(kService, kPath, "org.freedesktop.DBus.Mock", m_connection);
        // The signature follows from the name: RebootWithFlags takes "t", a uint64, and Reboot
        // would take "b", a boolean. The empty string after it means no return value.
        const bool withFlags = QByteArray(method).endsWith("WithFlags");
        mock.call("AddMethod", "org.freedesktop.login1.Manager", method, withFlags ? "t" : "b", "",
                  code);
    }

    // The calls logind received, one "Method args" a line.
    QStringList calls() const
    {
        QFile file(m_log.filePath("calls.log"));
        QStringList calls;
        if (file.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : file.readAll().split('\n')) {
                const int blank = line.indexOf(' ');
                // Drops what stands before the first blank, so "12.345 PowerOff False" becomes
                // "PowerOff False". The empty piece after the last newline has no blank and is
                // skipped.
                if (blank > 0) {
                    calls << QString::fromLatin1(line.mid(blank + 1));
                }
            }
        }
        return calls;
    }

    QDBusConnection connection() const { return m_connection; }

private:
    static inline int s_count = 0;
    QTemporaryDir m_log;
    QProcess m_bus;
    QProcess m_logind;
    QString m_address;
    // QDBusConnection has no default constructor; the empty name gives an unconnected one until
    // the constructor assigns the real one.
    QDBusConnection m_connection{QString()};
};

QStringList messagesOf(const ScriptedUser& user)
{
    QStringList messages;
    for (const auto& m : user.messages) {
        messages << QString::fromStdString(m);
    }
    return messages;
}

} // namespace

class LogindPowerTest : public QObject {
    Q_OBJECT

private slots:
    void powerOffAndRebootWithTheInhibitorFlag();
    // Qt Test runs this before permissionAnswers, matching the two by name, and then runs that
    // test once for each row.
    void permissionAnswers_data();
    void permissionAnswers();
    void refusedRequest();
    void noLogindOnTheBus();
    void noBusAtAll();
};

void LogindPowerTest::powerOffAndRebootWithTheInhibitorFlag()
{
    MockLogind logind(true);
    QVERIFY(logind.ready());
    LogindPower power(logind.connection());
    QCOMPARE(power.mayShutDown(false), SystemPower::Permission::Yes);
    QVERIFY(power.requestShutdown(true, false)); // "Shutdown Computer"
    QVERIFY(power.requestShutdown(false, true)); // "Reboot Computer"
    QVERIFY(power.requestShutdown(true, true));
    QVERIFY(power.requestShutdown(false, false));
    // The first argument picks power off over reboot and the second picks the WithFlags method
    // with the value 1. So (false, true) gives "RebootWithFlags 1" and (true, false) gives
    // "PowerOff False". The log keeps call order, led by the permission question.
    QCOMPARE(logind.calls(), (QStringList{"CanPowerOff", "PowerOff False", "RebootWithFlags 1",
                                          "Reboot False", "PowerOffWithFlags 1"}));
}

void LogindPowerTest::permissionAnswers_data()
{
    QTest::addColumn<QString>("answer");
    QTest::addColumn<QStringList>("messages");
    QTest::newRow("yes") << "yes" << QStringList{"Shutting down!"};
    QTest::newRow("challenge") << "challenge" << QStringList{"Shutting down!"};
    QTest::newRow("no") << "no"
                        << QStringList{"Error adjusting process privileges.", "Shutting down!"};
    QTest::newRow("na") << "na"
                        << QStringList{"Error adjusting process privileges.", "Shutting down!"};
}

void LogindPowerTest::permissionAnswers()
{
    QFETCH(QString, answer);
    QFETCH(QStringList, messages);
    // One arg() call fills both places marked %1, so the two questions get the same answer.
    MockLogind logind(true, QString(R"({"CanPowerOff": "%1", "CanReboot": "%1"})").arg(answer));
    QVERIFY(logind.ready());
    LogindPower power(logind.connection());
    ScriptedUser user;
    ShutdownAction shutdown(power, user);
    shutdown.ShutdownOrReboot(true, false);
    QCOMPARE(messagesOf(user), messages);
    // The request is made whatever the answer; the real logind refuses where the right is missing.
    QCOMPARE(logind.calls(), (QStringList{"CanPowerOff", "PowerOff False"}));
}

void LogindPowerTest::refusedRequest()
{
    MockLogind logind(true);
    QVERIFY(logind.ready());
    // Takes the place of the method the constructor added under this name, so the call now comes
    // back as a D-Bus error.
    logind.addMethod("RebootWithFlags", "raise dbus.exceptions.DBusException('busy', "
                                        "name='org.freedesktop.login1.OperationInProgress')");
    LogindPower power(logind.connection());
    ScriptedUser user;
    ShutdownAction shutdown(power, user);
    shutdown.ShutdownOrReboot(false, true);
    QCOMPARE(messagesOf(user), QStringList{"Cannot go down. "});
    QVERIFY(!shutdown.accepted());
}

void LogindPowerTest::noLogindOnTheBus()
{
    MockLogind bus(false);
    QVERIFY(bus.ready());
    LogindPower power(bus.connection());
    // With nobody to answer, the permission is Unknown rather than No, and the request below
    // yields its failure message without the one about privileges.
    QCOMPARE(power.mayShutDown(true), SystemPower::Permission::Unknown);
    ScriptedUser user;
    ShutdownAction shutdown(power, user);
    shutdown.ShutdownOrReboot(true, false);
    QCOMPARE(messagesOf(user), QStringList{"Cannot go down. "});
}

void LogindPowerTest::noBusAtAll()
{
    const QDBusConnection nowhere =
        QDBusConnection::connectToBus("unix:path=/nonexistent/tovalin-bus", "nowhere");
    QVERIFY(!nowhere.isConnected());
    LogindPower power(nowhere);
    ScriptedUser user;
    ShutdownAction shutdown(power, user);
    shutdown.ShutdownOrReboot(false, true);
    QCOMPARE(messagesOf(user), QStringList{"Cannot go down. "});
    // The name stays registered in the process even though connecting failed, so it is released by
    // hand.
    QDBusConnection::disconnectFromBus("nowhere");
}

// Runs under QCoreApplication, so no display is needed, while the processes and D-Bus still get an
// event loop.
QTEST_GUILESS_MAIN(LogindPowerTest)
#include "logind_power_test.moc"
