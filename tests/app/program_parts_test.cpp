// SPDX-License-Identifier: GPL-3.0-or-later
// The program's own parts below the window: one instance per session, the command line, and
// recorded drives standing in for the machine's.

#include "app/command_line.h"
#include "app/single_instance.h"
#include "drive/disk_size.h"
#include "drive/smart_reader.h"
#include "platform/recorded/replayed_drives.h"
#include "support/temp_folder.h"

#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

// TOVALIN_FIXTURES has to be a macro that expands to a string literal, because it is joined to
// "/ata" by placing the two side by side.
const std::filesystem::path kFixtures = TOVALIN_FIXTURES "/ata";

} // namespace

// The slots share no state: each one makes its own TempFolder, so a lock or socket from one cannot
// change the outcome of another.
class ProgramPartsTest : public QObject {
    Q_OBJECT

private slots:
    void aSecondStartBringsTheFirstForward();
    void aLockLeftByADeadProcessIsTakenOver();
    void commandLine();
    void replayedDrivesTakeModelAndSizeFromIdentify();
};

void ProgramPartsTest::aSecondStartBringsTheFirstForward()
{
    TempFolder folder;
    const QString path = QString::fromStdString(folder.path().string());
    SingleInstance first(path);
    QCOMPARE(first.claim(), SingleInstance::Claim::First);
    // The spy is attached before the second start exists, as a signal raised earlier would go
    // unrecorded.
    QSignalSpy activated(&first, &SingleInstance::activationRequested);

    // The second start is another process in life; here a thread, while the first one's
    // event loop runs.
    SingleInstance::Claim second = SingleInstance::Claim::First;
    // `second` begins as First, the wrong answer, so the last check passes only if the thread
    // really stored AnotherRuns. The wait below runs this thread's event loop, which `first` needs
    // in order to notice the other start.
    std::thread start([&] { second = SingleInstance(path).claim(); });
    QVERIFY(activated.wait(5000));
    // Joining puts the thread's write to `second` before the read that follows.
    start.join();
    QCOMPARE(second, SingleInstance::Claim::AnotherRuns);
}

void ProgramPartsTest::aLockLeftByADeadProcessIsTakenOver()
{
    TempFolder folder;
    // The child ends at once through _exit, which runs none of the exit handlers and flushes none
    // of the buffers it inherited from the test.
    const pid_t child = fork();
    if (child == 0) {
        _exit(0);
    }
    // Until it is reaped, an ended child remains as a zombie and its number still names a process.
    // Only after this wait is the pid in the lock a dead one.
    waitpid(child, nullptr, 0);
    char host[256] = {};
    gethostname(host, sizeof host - 1);
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the claim looks at it.
    std::ofstream(folder / "tovalin.lock") << child << "\ntovalin\n" << host << "\n";

    SingleInstance instance(QString::fromStdString(folder.path().string()));
    QCOMPARE(instance.claim(), SingleInstance::Claim::First);
    QVERIFY(instance.problem().isEmpty());
}

void ProgramPartsTest::commandLine()
{
    TempFolder folder;
    const QString a = QString::fromStdString((folder / "a").string());
    const QString b = QString::fromStdString((folder / "b").string());
    std::filesystem::create_directory(folder / "a");
    std::filesystem::create_directory(folder / "b");

    // Both spellings, a separate argument and one joined by "=", add to the same list in the order
    // given, so `b` is at index 1.
    const ProgramOptions both = ParseCommandLine({"--replay", a, "--replay=" + b});
    QVERIFY(both.error.empty());
    QCOMPARE(both.replay.size(), std::size_t(2));
    QCOMPARE(both.replay[1], folder / "b");
    QVERIFY(ParseCommandLine({"--help"}).help);
    QVERIFY(ParseCommandLine({}).replay.empty());

    const struct {
        QStringList arguments;
        std::string error;
    } wrong[] = {
        {{"--replay"}, "--replay needs a folder"},
        {{"--replay", a + "/none"}, (folder / "a/none").string() + " is not a folder"},
        {{"--fast"}, "unknown argument: --fast"},
    };
    for (const auto& w : wrong) {
        QCOMPARE(ParseCommandLine(w.arguments).error, w.error);
    }
}

void ProgramPartsTest::replayedDrivesTakeModelAndSizeFromIdentify()
{
    TempFolder folder;
    std::filesystem::create_directory(folder / "empty");
    ReplayedDrives drives({kFixtures / "WDC_WD5000AAKS--00TMA0-12.01C01",
                           kFixtures / "IBM_IC25N020ATCS04-0", folder / "empty"});
    QCOMPARE(drives.GetDriveModel(0), std::string("WDC WD5000AAKS-00TMA0"));
    QCOMPARE(GetDiskCapacityString(drives, 0), std::string("465")); // 48-bit sector count
    QCOMPARE(drives.GetDriveModel(1), std::string("IC25N020ATCS04-0"));
    QCOMPARE(GetDiskCapacityString(drives, 1), std::string("18")); // 28-bit count only
    // A folder without recordings is no drive, and says what is missing.
    QCOMPARE(drives.GetDriveModel(2), std::string());
    // Index 3 lies past the three folders given, and is answered with an empty model just as the
    // empty folder is.
    QCOMPARE(drives.GetDriveModel(3), std::string());
    QCOMPARE(drives.problems().size(), std::size_t(3));
    QVERIFY(drives.problems()[0].find("identify.bin is missing") != std::string::npos);

    TSmartResult result;
    std::string errorText;
    QVERIFY(ReadSmartResult(*drives.drives(), 1, result, errorText));
    QCOMPARE(result.SerialNumber, std::string("CSH206D9D8M7KF"));
}

// The guiless main still creates a QCoreApplication, which the signal wait needs for its event
// loop, but requires no display.
QTEST_GUILESS_MAIN(ProgramPartsTest)
#include "program_parts_test.moc"
