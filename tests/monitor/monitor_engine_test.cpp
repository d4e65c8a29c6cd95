// SPDX-License-Identifier: GPL-3.0-or-later
// The monitoring engine on replayed drives, a real settings file and a scripted user.

#include "drive/smart_reader.h"
#include "monitor/health_watch.h"
#include "monitor/temperature_watch.h"
#include "settings/settings_layout.h"
#include "support/drive_states.h"
#include "support/monitor_rig.h"
#include "support/started_engine.h"

#include <QSignalSpy>
#include <QTest>
#include <fstream>
#include <future>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

using Requests = std::vector<std::pair<bool, bool>>; // (force, reboot)

// Attributes in a bad state: pre-failure, threshold 50, current below it.
AttributeSpec failing(std::uint8_t id)
{
    return {id, true, 10, 10, 50, 0};
}
// Current 60 is still above the threshold of 50 but under the bound of 75, so the drive is shown
// as "Warning" and the health check acts on the attribute, though it has not failed yet.
AttributeSpec warning(std::uint8_t id)
{
    return {id, true, 60, 100, 50, 0};
} // bound 75

// Runs the calling thread without the right to read and write any file (as root has), so a
// file's own rights hold for it; as an ordinary user this changes nothing.
class WithoutFileRightsOverride {
public:
    // Takes the two rights out of the effective set only. They stay in the permitted set, which is
    // why the destructor can raise them again without being root anew. The saved sets must be read
    // before the copy is made, as the copy carries over every other right unchanged.
    WithoutFileRightsOverride()
    {
        syscall(SYS_capget, &m_header, m_saved);
        __user_cap_data_struct reduced[2] = {m_saved[0], m_saved[1]};
        reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
        syscall(SYS_capset, &m_header, reduced);
    }
    ~WithoutFileRightsOverride() { syscall(SYS_capset, &m_header, m_saved); }
    // A copy would restore the rights when it ends, possibly while the first object is still meant
    // to hold them back.
    WithoutFileRightsOverride(const WithoutFileRightsOverride&) = delete;
    WithoutFileRightsOverride& operator=(const WithoutFileRightsOverride&) = delete;

private:
    // Process id 0 means the calling thread. Version 3 of the interface spreads the rights over
    // two data blocks, hence the arrays of two; both rights dropped here lie in the first block.
    __user_cap_header_struct m_header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct m_saved[2]{};
};

// Five drives: two of one model (drives 0 and 4), one failing an attribute, one that answers
// no read at all (as a virtio disk answers IDENTIFY), and one more.
const std::vector<std::string> kFiveModels = {"TWIN", "FAILING", "UNREADABLE", "FOURTH", "TWIN"};

// Drives 0 and 4 share a model and so one settings key, but have different temperatures, 40 and
// 31. Tests that set a limit between the two can tell whether the drives are judged apart.
void SetFiveDrives(MonitorRig& rig)
{
    rig.setDrive(0, {"TWIN", 40, {{1}}});
    rig.setDrive(1, {"FAILING", 36, {{1}, failing(10)}});
    rig.setDrive(2, {"UNREADABLE", 35, {{1}}});
    // The failure lasts through start-up and the later polls. The model comes from elsewhere, so
    // the drive is still listed, with temperature "0" and an empty status.
    rig.drives->failStep(2, DriveStep::Identify, -1, {ENOTTY});
    rig.setDrive(3, {"FOURTH", 44, {{1}}});
    rig.setDrive(4, {"TWIN", 31, {{1}}});
}

} // namespace

// The class holds no state: each test builds its own rig or scripted user on the stack or heap, so
// the tests do not depend on their order. A slot ending in _data supplies the rows that the slot
// of the same name runs through.
class MonitorEngineTest : public QObject {
    Q_OBJECT

private slots:
    void detectionListsOnlyDrivesWithAModel();
    void detectionStatusAndStartUpNotices_data();
    void detectionStatusAndStartUpNotices();
    void detectionListsTheDriveWhateverItsNoticesDo();
    void unreadableLogFileIsLeftAsItWas();
    void aLargeLogIsLoadedFromItsNewestRecordsWithOneNotice();
    void emptyDriveListStillPolls();
    void startUpRestoresWatchedDrivesLimitsAndHealthTimer_data();
    void startUpRestoresWatchedDrivesLimitsAndHealthTimer();
    void pollRefreshesEveryRowAndTheTray();
    void driveAboveItsLimitAlertsOnceUntilItCools();
    void eachDriveIsComparedWithItsOwnTemperature();
    void twoDrivesOfOneModel();
    void anAlarmSetUpWhileTheDriveIsHotFires();
    void twinsWithOneBadAttributeGetAPopUpEach();
    void unchangedProblemsRepeatAsChosen_data();
    void unchangedProblemsRepeatAsChosen();
    void statusFollowsTheDrive();
    void tickWhileACycleRunsIsSkipped();
    void temperatureActions_data();
    void temperatureActions();
    void healthCheckReachesEveryDriveAndEndsAtAShutdown();
    void warningOnOneDriveDoesNotHideAShutdownOnTheNext();
    void oneMailPerDriveAndNoDoubledPopups();
    void theDrivesOwnFailingVerdictRunsItsAction_data();
    void theDrivesOwnFailingVerdictRunsItsAction();
    void shutdownQuestion_data();
    void shutdownQuestion();
    void oneQuestionAtATimeAndNoSecondRequestWhileGoingDown();
    void shutdownMessages_data();
    void shutdownMessages();
    void wrongTypedLimitGoesToTheErrorHandler();
    void closingWhileAReadHangs();
    void fiveDrivesAreListedInDriveNumberOrder();
    void fiveDrivesEachAlarmOnItsOwn();
    void fiveDrivesHealthCheckRaisesOnlyTheFailingOne();
};

void MonitorEngineTest::detectionListsOnlyDrivesWithAModel()
{
    MonitorRig rig;
    rig.setDrive(1, {"SECOND DRIVE", 38, {}});
    rig.models.models[0] = ""; // drive 0 answers nothing
    rig.startUp();
    const DriveListModel& rows = rig.engine().driveList();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.row(0).caption, std::string("SECOND DRIVE"));
    QCOMPARE(rows.row(0).capacity, std::string("465 GB"));
    QCOMPARE(rows.row(0).temp, std::string("38"));
    // Rows and drive numbers part here: the drive is row 0 of the list but keeps place 1 among the
    // names, with an empty name holding the place of drive 0.
    QCOMPARE(DriveNamesOf(rig.engine().context()), (std::vector<std::string>{"", "SECOND DRIVE"}));
    QVERIFY(rig.engine().pollTimer().isActive());
    QCOMPARE(rig.engine().pollTimer().interval(), 2000);
}

void MonitorEngineTest::detectionStatusAndStartUpNotices_data()
{
    QTest::addColumn<int>("messageWhenStart"); // -1: missing
    QTest::addColumn<int>("log");
    QTest::addColumn<bool>("popup");
    QTest::addColumn<bool>("logged");
    QTest::newRow("nothing set") << -1 << -1 << false << false;
    QTest::newRow("pop-up only") << 1 << 0 << true << false;
    QTest::newRow("log only") << 0 << 1 << false << true;
    QTest::newRow("both") << 1 << 1 << true << true;
    // Only the value 1 switches a notice on, so 2 behaves like 0 and not like "non-zero".
    QTest::newRow("2 is not on") << 2 << 2 << false << false;
}

void MonitorEngineTest::detectionStatusAndStartUpNotices()
{
    QFETCH(int, messageWhenStart);
    QFETCH(int, log);
    QFETCH(bool, popup);
    QFETCH(bool, logged);
    MonitorRig rig;
    // Drive 0: two bad slots, the first "Failing Now"; drive 1: all passing.
    rig.setDrive(0, {"BAD DRIVE", 40, {{1}, failing(10), warning(7)}});
    rig.setDrive(1, {"GOOD DRIVE", 30, {{1}, {5, false}}});
    if (messageWhenStart >= 0) {
        rig.writeSetting("MessageWhenStart", messageWhenStart);
    }
    if (log >= 0) {
        rig.writeSetting("Log", log);
    }
    rig.engine().startUp();
    // Start-up finishes after startUp() has returned, so the rows, pop-ups and records may be
    // looked at only after this wait.
    QVERIFY(WaitForStartUp(rig.engine()));
    const DriveListModel& rows = rig.engine().driveList();
    QCOMPARE(rows.row(0).status, std::string("Warning"));
    QCOMPARE(rows.row(1).status, std::string("OK"));

    const std::vector<Popup> expectedPopups =
        popup ? std::vector<Popup>{{"Hard Disk BAD DRIVE  Warning Please check", "Tovalin"}}
              : std::vector<Popup>{};
    QCOMPARE(rig.user.popups, expectedPopups);

    const auto& records = rig.engine().eventLog().records();
    // Drive 0 has two bad slots but gets a single record, for the first of them in slot order,
    // attribute 10. Drive 1 passes and adds nothing.
    QCOMPARE(records.size(), logged ? std::size_t{1} : std::size_t{0});
    if (logged) {
        QCOMPARE(records[0].Title, std::string("Failing Now"));
        QCOMPARE(records[0].Description, std::string("BAD DRIVE Spin Retry Count"));
        QVERIFY(!records[0].Time.empty());
    }
    QVERIFY(std::filesystem::exists(rig.logFile)); // saved whether or not a record was added
}

// A setting of the wrong type costs only the notice it controls. Both drives are still listed with
// their status, and the log, which has its own setting, gets its two records.
void MonitorEngineTest::detectionListsTheDriveWhateverItsNoticesDo()
{
    MonitorRig rig;
    rig.setDrive(0, {"FIRST", 35, {failing(5)}});
    rig.setDrive(1, {"SECOND", 36, {warning(1)}});
    rig.writeSetting("MessageWhenStart", std::string("1")); // text where a number belongs
    rig.writeSetting("Log", 1);
    rig.startUp();
    const DriveListModel& rows = rig.engine().driveList();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.row(0).status, std::string("Warning"));
    QCOMPARE(rows.row(1).status, std::string("Warning"));
    QCOMPARE(rig.user.errors.size(), std::size_t{1}); // reported once, not once per drive
    QVERIFY(rig.user.errors[0].find("\"MessageWhenStart\"") != std::string::npos);
    QVERIFY(rig.user.popups.empty());
    QCOMPARE(rig.engine().eventLog().records().size(), std::size_t{2}); // "Log" still works
    QVERIFY(rig.poll());
    // Neither drive had a settings key before this start, so neither is watched yet and the tray
    // is told false.
    QCOMPARE(rig.user.trayCalls.back(), false);
}

void MonitorEngineTest::unreadableLogFileIsLeftAsItWas()
{
    MonitorRig rig;
    rig.setDrive(0, {"BAD DRIVE", 35, {failing(5)}});
    rig.writeSetting("Log", 1);
    const std::string earlier = "[1.1.2026 10:00:00]Warning>OLD DRIVE Spin Retry Count\r\n";
    std::ofstream(rig.logFile, std::ios::binary) << earlier;
    // Takes all rights from the file, so opening it fails for an ordinary user. Root would still
    // get in, which is why the guard below is needed for the test to mean anything under root.
    std::filesystem::permissions(rig.logFile, std::filesystem::perms::none);
    {
        const WithoutFileRightsOverride asAnOrdinaryUser;
        QVERIFY(!std::ifstream(rig.logFile)); // the file really cannot be read
        // Start-up both fails to load the old log and has a new record to save. Writing the file
        // now would replace the earlier records, which could not be read, with the new one alone.
        rig.startUp();
    }
    // Gives back just the right to read, so the test can compare the bytes; the guard has ended by
    // now.
    std::filesystem::permissions(rig.logFile, std::filesystem::perms::owner_read);
    std::ifstream in(rig.logFile, std::ios::binary);
    const std::string kept((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    QCOMPARE(kept, earlier);
    QCOMPARE(rig.user.errors.size(), std::size_t{1});
    QVERIFY(rig.user.errors[0].find("Cannot open file") != std::string::npos);
    const auto& records = rig.engine().eventLog().records(); // the viewer still shows them
    QCOMPARE(records.size(), std::size_t{1});
    QCOMPARE(records[0].Description, std::string("BAD DRIVE Reallocated Sector Count"));
}

// A log beyond the bound: its oldest lines are left out with one notice, before the start-up
// pop-ups, and the file is written once, with the newest lines and this run's records. The next
// start finds it within the bound: no notice, and its records are appended.
void MonitorEngineTest::aLargeLogIsLoadedFromItsNewestRecordsWithOneNotice()
{
    MonitorRig rig;
    rig.setDrive(0, {"BAD DRIVE", 35, {failing(5)}});
    rig.setDrive(1, {"OTHER DRIVE", 36, {failing(5)}});
    rig.writeSetting("MessageWhenStart", 1);
    rig.writeSetting("Log", 1);
    std::string text;
    // Every line is padded to 62 characters and ends in CR LF, so it takes 64 bytes. Ten lines
    // more than fit make the text too large by more than 500 bytes, whatever remainder the
    // division drops. The running number at the front makes each line different, so the comparison
    // below can tell which ones were kept.
    for (std::size_t i = 0; i < EventLog::kMaxBytes / 64 + 10; ++i) {
        std::string line = "[t" + std::to_string(i) + "]Warning>OLD DRIVE";
        line.resize(62, ' ');
        text += line + "\r\n";
    }
    WriteFileBytes(rig.logFile, text);
    rig.startUp();

    QCOMPARE(rig.user.messages.size(), std::size_t{1});
    QVERIFY(rig.user.messages[0].find(rig.logFile.string()) != std::string::npos);
    // The first event of all: the user hears that old lines were left out before any drive's
    // pop-up appears.
    QCOMPARE(rig.user.events.front(), "message " + rig.user.messages[0]);
    QCOMPARE(rig.user.popups.size(), std::size_t{2});
    // The newest old lines, whole, then this run's two records; within the bound, so the new
    // records pushed more of the oldest out.
    const std::string file = ReadFileBytes(rig.logFile);
    QVERIFY(file.size() <= EventLog::kMaxBytes);
    const std::vector<LogRecord> records = EventLog::parseText(file);
    // The last two records belong to this run, one for each failing drive; all before them come
    // from the old file.
    const std::size_t oldLines = records.size() - 2;
    // A floor for what must survive: at least half of the lines that fit. Without it, a load that
    // dropped nearly everything would still pass the comparison that follows.
    QVERIFY(oldLines > EventLog::kMaxBytes / 64 / 2);
    // With 64 bytes a line, the kept part must equal the tail of the old text byte for byte. This
    // shows at once that the newest lines were kept, in order, and that none was cut in the
    // middle.
    QCOMPARE(file.substr(0, oldLines * 64), text.substr(text.size() - oldLines * 64));
    QCOMPARE(records[records.size() - 2].Description,
             std::string("BAD DRIVE Reallocated Sector Count"));
    QCOMPARE(records.back().Description, std::string("OTHER DRIVE Reallocated Sector Count"));
    // The log in memory and the file hold the same records, so the viewer shows what the next
    // start will load.
    QCOMPARE(rig.engine().eventLog().records(), records);

    // The inode is noted to tell appending from rewriting: a file written anew and renamed into
    // place would have another one.
    struct stat before {};
    QCOMPARE(::stat(rig.logFile.c_str(), &before), 0);
    rig.restart();
    rig.user.messages.clear();
    rig.startUp();
    QVERIFY(rig.user.messages.empty());
    struct stat after {};
    QCOMPARE(::stat(rig.logFile.c_str(), &after), 0);
    QCOMPARE(after.st_ino, before.st_ino);
    // The old content is still the unchanged beginning of the file; with the same inode it shows
    // that the second start only added to the end.
    QCOMPARE(ReadFileBytes(rig.logFile).substr(0, file.size()), file);
    // The second run logs the same two failing drives again: a record is made at every start, not
    // only when something is new.
    QCOMPARE(EventLog::parseText(ReadFileBytes(rig.logFile)).size(), records.size() + 2);
}

void MonitorEngineTest::emptyDriveListStillPolls()
{
    MonitorRig rig;
    rig.startUp();
    QCOMPARE(rig.engine().driveList().size(), 0);
    QVERIFY(rig.engine().pollTimer().isActive());
    // Without a drive no log file is created, whereas a start with drives saves one even when it
    // has no record.
    QVERIFY(!std::filesystem::exists(rig.logFile));
    // Drops the call made by start-up, so exactly one call per poll can be checked.
    rig.user.trayCalls.clear();
    QVERIFY(rig.poll());
    QCOMPARE(rig.user.trayCalls, std::vector<bool>{false});
}

void MonitorEngineTest::startUpRestoresWatchedDrivesLimitsAndHealthTimer_data()
{
    QTest::addColumn<int>("rtimer"); // -1: missing
    QTest::addColumn<bool>("healthOn");
    QTest::newRow("ten minutes") << 600000 << true;
    QTest::newRow("zero") << 0 << false;
    QTest::newRow("missing") << -1 << false;
}

void MonitorEngineTest::startUpRestoresWatchedDrivesLimitsAndHealthTimer()
{
    QFETCH(int, rtimer);
    QFETCH(bool, healthOn);
    MonitorRig rig;
    rig.setDrive(0, {"WATCHED", 35, {{1}}});
    rig.setDrive(1, {"NOT YET WATCHED", 35, {{1}}});
    // Writing the limit also creates the drive's settings key, and having a key at start-up is
    // what makes a drive watched. The second drive gets none and starts unwatched.
    rig.writeDriveSetting("WATCHED", "Temperature", 40);
    if (rtimer >= 0) {
        rig.writeSetting("RTimer", rtimer);
    }
    rig.startUp();
    const DriveListModel& rows = rig.engine().driveList();
    QVERIFY(rows.row(0).watched);
    QVERIFY(!rows.row(1).watched);
    // The limits are kept by drive number; 0 stands for a drive without a stored limit.
    QCOMPARE(TempLimitsOf(rig.engine().context()), (std::vector<std::int32_t>{40, 0}));
    QCOMPARE(rig.user.trayCalls, std::vector<bool>{true});
    QCOMPARE(rig.engine().healthTimer().isActive(), healthOn);
    if (healthOn) {
        QCOMPARE(rig.engine().healthTimer().interval(), rtimer);
    }
    auto& store = rig.settings();
    // Opened without creating it, so the check that follows sees only what start-up itself wrote.
    QVERIFY(store.OpenKey(layout::SettingsKey, false));
    QVERIFY(store.KeyExists("NOT YET WATCHED")); // CreateReg: watched from the next start
}

void MonitorEngineTest::pollRefreshesEveryRowAndTheTray()
{
    MonitorRig rig;
    rig.setDrive(0, {"FIRST", 35, {}});
    rig.setDrive(1, {"SECOND", 36, {}});
    rig.startUp();
    rig.setTemperature(0, 44);
    // Drive 1 cannot even be opened. The poll must still complete, show the new temperature of
    // drive 0 and turn the second row's old 36 into "0" rather than leave it standing.
    rig.drives->failStep(1, DriveStep::Open, -1, {EACCES});
    rig.user.trayCalls.clear();
    QVERIFY(rig.poll());
    QCOMPARE(rig.engine().driveList().row(0).temp, std::string("44")); // not watched: still read
    QCOMPARE(rig.engine().driveList().row(1).temp, std::string("0"));
    QCOMPARE(rig.user.trayCalls, std::vector<bool>{false});
}

void MonitorEngineTest::driveAboveItsLimitAlertsOnceUntilItCools()
{
    MonitorRig rig;
    rig.setDrive(0, {"HOT DRIVE", 35, {}});
    rig.writeDriveSetting("HOT DRIVE", "Temperature", 40);
    rig.writeDriveSetting("HOT DRIVE", "Temperature Celcius", "Send mail");
    rig.startUp();
    const Mail alert{"HOT DRIVEMessage", "Temperature Celcius"};
    // Each pair is a temperature and the number of mails sent so far, in total. A temperature of 0
    // is not a reading but stands for a read that fails. With the limit at 40, the first 41 sends
    // a mail and disarms the alarm; 40 and 39 leave it disarmed; 38, two below the limit, arms it,
    // so the last 41 sends the second mail.
    const std::pair<int, std::size_t> ticks[] = {
        {40, 0},                   // at the limit: nothing
        {41, 1},                   // above: one mail
        {45, 1},                   // still above, tick after tick: no flood
        {43, 1}, {0, 1},           // a failed read neither alerts nor counts as cooling down
        {40, 1}, {41, 1}, {39, 1}, // hovering at the limit: not re-armed
        {41, 1}, {38, 1},          // two degrees below: re-armed
        {41, 2},                   // above again: the next mail
    };
    for (const auto& [temperature, mails] : ticks) {
        if (temperature == 0) {
            // A failed read shows as "0" in the list. If that counted as a temperature it would be
            // far below 38 and arm the alarm, and the 40 and 41 after it would bring a mail too
            // early.
            rig.drives->failStep(0, DriveStep::Open, -1, {EIO});
        } else {
            // The failure set by an earlier tick stays until it is cleared, so it has to go before
            // the next temperature can be read.
            rig.drives->clearFailures();
            rig.setTemperature(0, temperature);
        }
        QVERIFY(rig.poll());
        QCOMPARE(rig.user.mails.size(), mails);
    }
    QCOMPARE(rig.user.mails.back(), alert);
}

// HOT, at 50 with a limit of 45, must alert; COOL, at 30 with a limit of 35, must not. The two
// have different actions, so a reading compared with the wrong drive's limit would show up as a
// mail.
void MonitorEngineTest::eachDriveIsComparedWithItsOwnTemperature()
{
    MonitorRig rig;
    rig.setDrive(0, {"HOT", 50, {}});
    rig.setDrive(1, {"COOL", 30, {}});
    rig.writeDriveSetting("HOT", "Temperature", 45);
    rig.writeDriveSetting("HOT", "Temperature Celcius", "Show message");
    rig.writeDriveSetting("COOL", "Temperature", 35);
    rig.writeDriveSetting("COOL", "Temperature Celcius", "Send mail");
    rig.startUp();
    QVERIFY(rig.poll());
    QCOMPARE(rig.user.popups, (std::vector<Popup>{{"Temperature notify", "HOT"}}));
    QVERIFY(rig.user.mails.empty()); // 50 is above COOL's limit, but it is not COOL's reading
}

// Settings are stored by model, so both drives share the limit of 40, the action and the watched
// mark. Readings and alarms belong to the single drive: 47 alerts, 31 does not, though both go by
// the same name.
void MonitorEngineTest::twoDrivesOfOneModel()
{
    MonitorRig rig;
    rig.setDrive(0, {"TWIN", 47, {}});
    rig.setDrive(1, {"TWIN", 31, {}});
    rig.writeDriveSetting("TWIN", "Temperature", 40);
    rig.writeDriveSetting("TWIN", "Temperature Celcius", "Send mail");
    rig.startUp();
    const DriveListModel& rows = rig.engine().driveList();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.row(0).caption, rows.row(1).caption);
    QVERIFY(rows.row(0).watched && rows.row(1).watched); // one shared key
    QVERIFY(rig.poll());
    QCOMPARE(rows.row(0).temp, std::string("47")); // each row shows its own drive
    QCOMPARE(rows.row(1).temp, std::string("31"));
    const Mail alert{"TWINMessage", "Temperature Celcius"};
    QCOMPARE(rig.user.mails, std::vector<Mail>{alert}); // the hot one, once

    rig.user.mails.clear();
    // The health check compares the temperatures afresh. It mails again although the poll has
    // already alerted for the same heat, so the once-only memory of the poll does not silence it.
    QVERIFY(rig.healthCheck());
    QCOMPARE(rig.user.mails, std::vector<Mail>{alert}); // once for drive 0, not once per row
}

// The alarm is remembered only once its action ran: ticking the drive, giving it an action, or
// completing the mail settings while it is hot alerts at the next poll.
void MonitorEngineTest::anAlarmSetUpWhileTheDriveIsHotFires()
{
    MonitorRig rig;
    rig.setDrive(0, {"HOT DRIVE", 50, {}});
    rig.writeDriveSetting("HOT DRIVE", "Temperature", 45);
    rig.startUp();
    DriveListModel& rows = rig.engine().driveList();
    // Unticks the drive through the model's check box role, the way a view does it. The limit of
    // 45 still applies once the drive is ticked again.
    rows.setData(rows.index(0, 0), Qt::Unchecked, Qt::CheckStateRole);
    QVERIFY(rig.poll() && rig.poll());
    QVERIFY(rig.user.popups.empty()); // not watched

    rows.setData(rows.index(0, 0), Qt::Checked, Qt::CheckStateRole);
    QVERIFY(rig.poll());
    QVERIFY(rig.user.popups.empty()); // watched, but no action yet
    // Written while the engine runs: the action is looked up when the alarm is due, not only at
    // start-up, so no restart is needed.
    rig.writeDriveSetting("HOT DRIVE", "Temperature Celcius", "Show message");
    // Two polls but one pop-up: the first runs the action and with that remembers the alarm.
    QVERIFY(rig.poll() && rig.poll());
    QCOMPARE(rig.user.popups, (std::vector<Popup>{{"Temperature notify", "HOT DRIVE"}}));

    // A mail that cannot be tried yet is tried again at every poll, and only until it can.
    rig.writeDriveSetting("HOT DRIVE", "Temperature Celcius", "Send mail");
    // With the limit at 45 the alarm is armed again at 43 or below, so 40 is enough. Without this
    // step the alarm just shown would still be remembered and the mail action would never be
    // tried.
    rig.setTemperature(0, 40);
    QVERIFY(rig.poll()); // cooled down: re-armed
    rig.setTemperature(0, 50);
    rig.user.mailReady = false;
    QVERIFY(rig.poll() && rig.poll());
    // One attempt for each of the two polls: an attempt that could not go out leaves the alarm
    // pending.
    QCOMPARE(rig.user.mails.size(), std::size_t(2));
    rig.user.mailReady = true;
    // The first of these polls makes the third attempt, which succeeds and settles the alarm; the
    // second adds nothing.
    QVERIFY(rig.poll() && rig.poll());
    QCOMPARE(rig.user.mails.size(), std::size_t(3));
}

void MonitorEngineTest::twinsWithOneBadAttributeGetAPopUpEach()
{
    MonitorRig rig;
    rig.setDrive(0, {"TWIN", 30, {failing(5)}});
    rig.setDrive(1, {"TWIN", 30, {failing(5)}});
    rig.setDrive(2, {"SINGLE", 30, {failing(5)}});
    rig.writeDriveSetting("TWIN", "Reallocated Sector Count", "Show message");
    rig.writeDriveSetting("SINGLE", "Reallocated Sector Count", "Show message");
    // Marks the default actions as already given, so the actions written above are the ones in
    // force. The settings key also makes both twins watched.
    rig.writeDriveSetting("TWIN", "CreateReg", 1);
    rig.writeDriveSetting("SINGLE", "CreateReg", 1);
    rig.startUp();
    QVERIFY(rig.healthCheck());
    // The drive number is added only where two listed drives share a model, since the name alone
    // would not say which is meant. SINGLE keeps its bare name.
    QCOMPARE(rig.user.popups,
             (std::vector<Popup>{{"Reallocated Sector Count waring", "TWIN (drive 0)"},
                                 {"Reallocated Sector Count waring", "TWIN (drive 1)"},
                                 {"Reallocated Sector Count waring", "SINGLE"}}));
}

void MonitorEngineTest::unchangedProblemsRepeatAsChosen_data()
{
    QTest::addColumn<int>("stored"); // -1: missing
    // Pop-ups after each step: a check, a check, a day later, the raw value changes, another
    // attribute turns bad.
    QTest::addColumn<QList<int>>("popups");
    // The numbers are running totals. Here the last step adds two, as both attributes are bad by
    // then and each is reported at every check.
    QTest::newRow("missing: every check") << -1 << QList<int>{1, 2, 3, 4, 6};
    // The second check comes an hour after the first and is silent, the third comes 25 hours after
    // it and repeats. The changed raw value is reported at once although the day is not over, and
    // the last step adds only the newly bad attribute.
    QTest::newRow("once a day") << 1 << QList<int>{1, 1, 2, 3, 4};
    // The passing of a day alone brings nothing here: the total stays at 1 until the raw value
    // changes.
    QTest::newRow("only when it changes") << 2 << QList<int>{1, 1, 1, 2, 3};
}

void MonitorEngineTest::unchangedProblemsRepeatAsChosen()
{
    QFETCH(int, stored);
    QFETCH(QList<int>, popups);
    MonitorRig rig;
    rig.setDrive(0, {"DRIVE", 30, {failing(5), {12, true, 100, 100, 10, 0}}});
    rig.writeDriveSetting("DRIVE", "Reallocated Sector Count", "Show message");
    rig.writeDriveSetting("DRIVE", "Power Cycle Count", "Show message");
    rig.writeDriveSetting("DRIVE", "CreateReg", 1);
    if (stored >= 0) {
        rig.writeSetting("RepeatUnchangedProblems", stored);
    }
    rig.startUp();
    // Runs one health check and compares the total number of pop-ups so far with the entry for
    // that step.
    const auto step = [&](int n) {
        QVERIFY(rig.healthCheck());
        QCOMPARE(int(rig.user.popups.size()), popups[n]);
    };
    step(0);
    // Moves the rig's clock, not the real one, so a day passes without waiting.
    rig.now += std::chrono::hours(1);
    step(1);
    rig.now += std::chrono::hours(24);
    step(2);
    // Only the raw value differs, 7 instead of 0; attribute 5 was failing before and still is.
    // This alone must count as a change.
    rig.setDrive(0, {"DRIVE", 30, {{5, true, 10, 10, 50, 7}, {12, true, 100, 100, 10, 0}}});
    step(3);
    // Attribute 5 stays as in the step before, so under the two quieter settings only attribute
    // 12, which was fine until now, may bring a pop-up.
    rig.setDrive(0, {"DRIVE", 30, {{5, true, 10, 10, 50, 7}, failing(12)}});
    step(4);
}

void MonitorEngineTest::statusFollowsTheDrive()
{
    MonitorRig rig;
    rig.setDrive(0, {"OTHER", 30, {{1}}});
    rig.setDrive(1, {"DRIVE", 35, {{1}, {5}}});
    rig.startUp();
    const DriveListModel& rows = rig.engine().driveList();
    QCOMPARE(rows.row(1).status, std::string("OK"));
    // Set up after start-up, so it records only the changes made by the polls.
    QSignalSpy changed(&rig.engine().driveList(), &QAbstractItemModel::dataChanged);
    // Looks for one signal that spans the row from column 0 to the status column. A signal for the
    // status cell alone would not do, as a view would then repaint just that cell and leave the
    // rest of the row in its old colour.
    const auto wholeRowChanged = [&changed](int row) {
        for (const auto& signal : changed) {
            const auto from = signal[0].value<QModelIndex>();
            const auto to = signal[1].value<QModelIndex>();
            if (from.row() == row && to.row() == row && from.column() == 0 &&
                to.column() == DriveListModel::StatusColumn) {
                return true; // the window colours the whole row by its status
            }
        }
        return false;
    };
    struct Turn {
        std::vector<AttributeSpec> attributes;
        bool readFails;
        std::string status;
    };
    const Turn turns[] = {
        {{{1}, failing(5)}, false, "Warning"}, // gone bad after start-up
        {{{1}, failing(5)}, true, ""},         // a read without attributes
        {{{1}, {5}}, false, "OK"},             // well again
    };
    for (const auto& [attributes, readFails, status] : turns) {
        rig.setDrive(1, {"DRIVE", 35, attributes});
        // Without this the failure of the second turn would carry over into the third, and the
        // drive could not be seen to recover.
        rig.drives->clearFailures();
        if (readFails) {
            // The attributes cannot be read, so there is nothing to judge by: the status must
            // become empty instead of keeping the "Warning" of the turn before.
            rig.drives->failStep(1, DriveStep::ReadAttributes, -1, {EIO});
        }
        changed.clear();
        QVERIFY(rig.poll());
        QCOMPARE(rows.row(1).status, status);
        QVERIFY(wholeRowChanged(1));
        // Drive 0 is polled along with the other and must keep its own status through all three
        // turns.
        QCOMPARE(rows.row(0).status, std::string("OK"));
    }
}

void MonitorEngineTest::tickWhileACycleRunsIsSkipped()
{
    MonitorRig rig;
    rig.setDrive(0, {"SLOW", 35, {}});
    rig.startUp();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Holds the read until the test lets it go. The ticks below return while it is held, so the
    // drives are read away from the test's thread; a read on that thread would block here for
    // good.
    rig.drives->setStepHook([released](DriveStep step, int, int) {
        if (step == DriveStep::ReadAttributes) {
            released.wait();
        }
    });
    // Must exist before the read is released, or the end of the cycle could go by unrecorded.
    QSignalSpy finished(&rig.engine(), &MonitorEngine::pollCycleFinished);
    // The first tick starts a cycle that cannot end yet. The next two find it running and are
    // counted as skipped, not queued, so a slow drive does not pile up work.
    rig.engine().tmr1Timer();
    rig.engine().tmr1Timer();
    rig.engine().tmr1Timer();
    QCOMPARE(rig.engine().skippedPollTicks(), 2);
    release.set_value();
    // Also runs the event loop, without which the result could not reach the engine; five seconds
    // is the limit, not the expected time.
    QVERIFY(finished.wait(5000));
    QVERIFY(!rig.engine().pollRunning());
    rig.drives->setStepHook({});
}

void MonitorEngineTest::temperatureActions_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<QStringList>("events");
    QTest::newRow("pop-up") << "Show message" << QStringList{"popup DRIVE: Temperature notify"};
    QTest::newRow("shutdown, no question even with AutoRun 0")
        << "Shutdown Computer" << QStringList{"message Shutting down!"};
    QTest::newRow("reboot") << "Reboot Computer" << QStringList{"message Shutting down!"};
    QTest::newRow("mail") << "Send mail" << QStringList{"mail DRIVEMessage: Temperature Celcius"};
    QTest::newRow("never") << "Never show message" << QStringList{};
    // The stored text must match exactly: with a small first letter it names no action, and
    // nothing happens.
    QTest::newRow("other text") << "show message" << QStringList{};
}

void MonitorEngineTest::temperatureActions()
{
    QFETCH(QString, action);
    QFETCH(QStringList, events);
    MonitorRig rig;
    rig.setDrive(0, {"DRIVE", 46, {}});
    rig.writeDriveSetting("DRIVE", "Temperature", 45);
    rig.writeDriveSetting("DRIVE", "Temperature Celcius", action.toStdString());
    // With AutoRun 0 a failing attribute asks before going down. The temperature alarm of a poll
    // does not: no "question" appears among the expected events.
    rig.writeSetting("AutoRun", 0);
    rig.startUp();
    QVERIFY(rig.poll());
    QStringList got;
    for (const auto& e : rig.user.events) {
        got << QString::fromStdString(e);
    }
    QCOMPARE(got, events);
    if (action == "Shutdown Computer" || action == "Reboot Computer") {
        const bool reboot = action == "Reboot Computer";
        // The pair is force, then reboot. A shutdown is requested as {true, false}, a reboot as
        // {false, true}: only the shutdown is forced.
        QCOMPARE(rig.power.requests, (Requests{{!reboot, reboot}}));
    }
}

// Runs the same check twice, with the reboot question first refused, then accepted. The refusal
// leads on through both drives; the acceptance cuts off everything behind it, including the alarms
// of the second drive.
void MonitorEngineTest::healthCheckReachesEveryDriveAndEndsAtAShutdown()
{
    MonitorRig rig;
    // Drive 0: slot order 5 (reboot), 1 (never), 10 (pop-up), 12 (mail).
    rig.setDrive(0, {"FIRST", 30, {failing(5), warning(1), failing(10), failing(12)}});
    rig.setDrive(1, {"SECOND", 60, {failing(5)}});
    rig.writeDriveSetting("FIRST", "Reallocated Sector Count", "Reboot Computer");
    rig.writeDriveSetting("FIRST", "Raw Read Error Rate", "Never show message");
    rig.writeDriveSetting("FIRST", "Spin Retry Count", "Show message");
    rig.writeDriveSetting("FIRST", "Power Cycle Count", "Send mail");
    rig.writeDriveSetting("SECOND", "Temperature", 50);
    rig.writeDriveSetting("SECOND", "Temperature Celcius", "Send mail");
    rig.writeDriveSetting("SECOND", "Reallocated Sector Count", "Send mail");
    rig.startUp();
    QCOMPARE(rig.engine().driveList().row(0).watched, true);
    rig.user.events.clear();
    // Cancels the reboot asked for by the first slot, so the remaining slots and the second drive
    // get their turn.
    rig.user.answers = {false};
    QVERIFY(rig.healthCheck());
    // Rows in order; in a row the temperature check, then the slots in order; neither the
    // pop-up nor a mail ends the run.
    QCOMPARE(rig.user.events,
             (std::vector<std::string>{"question", "popup FIRST: Spin Retry Count waring",
                                       "mail FIRSTMessage: Power Cycle Count",
                                       "mail SECONDMessage: Temperature Celcius",
                                       "mail SECONDMessage: Reallocated Sector Count"}));

    // A shutdown on its way ends the run: the computer is going down.
    rig.user.events.clear();
    rig.user.answers = {true};
    QVERIFY(rig.healthCheck());
    QCOMPARE(rig.user.events, (std::vector<std::string>{"question", "message Shutting down!"}));
    // A single request in all: the question refused in the first run led to none.
    QCOMPARE(rig.power.requests, (Requests{{false, true}}));
}

void MonitorEngineTest::warningOnOneDriveDoesNotHideAShutdownOnTheNext()
{
    MonitorRig rig;
    rig.setDrive(0, {"FIRST", 30, {warning(1)}});
    rig.setDrive(1, {"SECOND", 30, {failing(5)}});
    rig.writeDriveSetting("FIRST", "CreateReg", 0); // watched, given its default actions
    rig.writeDriveSetting("SECOND", "Reallocated Sector Count", "Shutdown Computer");
    rig.writeDriveSetting("SECOND", "CreateReg", 1);
    // Lets the shutdown go ahead without a question, so the request itself shows that the second
    // drive was reached.
    rig.writeSetting("AutoRun", 1);
    rig.startUp();
    // Runs past the pop-up of the first drive. A check that stopped at the first problem found
    // would report the harmless warning and miss the shutdown.
    QVERIFY(rig.healthCheck());
    QCOMPARE(rig.user.popups, (std::vector<Popup>{{"Raw Read Error Rate waring", "FIRST"}}));
    QCOMPARE(rig.power.requests, (Requests{{true, false}}));
}

void MonitorEngineTest::oneMailPerDriveAndNoDoubledPopups()
{
    MonitorRig rig;
    // 170 and 171 are both "Unknown": one value, one pop-up.
    rig.setDrive(
        0, {"DRIVE", 30, {failing(5), failing(170), failing(10), failing(171), failing(12), {1}}});
    for (const char* name : {"Reallocated Sector Count", "Spin Retry Count", "Power Cycle Count"}) {
        rig.writeDriveSetting("DRIVE", name, "Send mail");
    }
    rig.writeDriveSetting("DRIVE", "Unknown", "Show message");
    rig.writeDriveSetting("DRIVE", "CreateReg", 1);
    rig.startUp();
    rig.user.events.clear();
    QVERIFY(rig.healthCheck());
    // The pop-up comes first although attribute 5, which mails, stands before it in the slots:
    // pop-ups are shown as the slots are gone through, while the mail texts are gathered and sent
    // as one mail, a line for each attribute in slot order.
    QCOMPARE(rig.user.events,
             (std::vector<std::string>{"popup DRIVE: Unknown waring",
                                       "mail DRIVEMessage: Reallocated Sector Count\n"
                                       "Spin Retry Count\nPower Cycle Count"}));
}

void MonitorEngineTest::theDrivesOwnFailingVerdictRunsItsAction_data()
{
    QTest::addColumn<int>("lbaMid");
    QTest::addColumn<int>("lbaHigh");
    QTest::addColumn<QString>("stored"); // empty: no action stored
    QTest::addColumn<QStringList>("events");
    QTest::addColumn<QString>("status");
    const QString popup = "popup VERDICT: Drive's own verdict: FAILING";
    // With nothing stored the verdict still brings a pop-up: that is its default, so a failing
    // drive is not passed over in silence.
    QTest::newRow("failing, nothing stored")
        << 0xF4 << 0x2C << "" << QStringList{popup} << "Warning";
    QTest::newRow("failing, mail")
        << 0xF4 << 0x2C << "Send mail"
        << QStringList{"mail VERDICTMessage: Drive's own verdict: FAILING"} << "Warning";
    QTest::newRow("failing, never")
        << 0xF4 << 0x2C << "Never show message" << QStringList{} << "Warning";
    QTest::newRow("passed") << 0x4F << 0xC2 << "" << QStringList{} << "OK";
    // The two bytes of the failing pair in swapped order. Only the exact pair counts as failing,
    // so the drive stays "OK".
    QTest::newRow("neither pair") << 0x2C << 0xF4 << "" << QStringList{} << "OK";
}

// The drive's own verdict is acted on apart from the attributes, after them, with its own action.
void MonitorEngineTest::theDrivesOwnFailingVerdictRunsItsAction()
{
    QFETCH(int, lbaMid);
    QFETCH(int, lbaHigh);
    QFETCH(QString, stored);
    QFETCH(QStringList, events);
    QFETCH(QString, status);
    MonitorRig rig;
    // With the only attribute in order, whatever the test sees can come only from the verdict.
    rig.setDrive(0, {"VERDICT", 30, {{5, true}}}); // every attribute fine
    rig.setVerdict(0, std::pair<std::uint8_t, std::uint8_t>(lbaMid, lbaHigh));
    if (!stored.isEmpty()) {
        rig.writeDriveSetting("VERDICT", "Drive's own verdict", stored.toStdString());
    }
    rig.writeDriveSetting("VERDICT", "CreateReg", 1);
    rig.startUp();
    // The list judges the drive as one with an attribute failing now.
    QCOMPARE(QString::fromStdString(rig.engine().driveList().row(0).status), status);
    // Leaves only the events of the health check to compare.
    rig.user.events.clear();
    QVERIFY(rig.healthCheck());
    QStringList seen;
    for (const std::string& event : rig.user.events) {
        seen << QString::fromStdString(event);
    }
    QCOMPARE(seen, events);
}

void MonitorEngineTest::shutdownQuestion_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("autoRun"); // -1: missing
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("requested");
    QTest::newRow("AutoRun 0, OK") << "Shutdown Computer" << 0 << true << 1 << true;
    QTest::newRow("AutoRun 0, Cancel") << "Shutdown Computer" << 0 << false << 1 << false;
    // A missing AutoRun counts as "ask", so a computer whose user never chose does not go down
    // without a question.
    QTest::newRow("AutoRun missing, Cancel") << "Reboot Computer" << -1 << false << 1 << false;
    QTest::newRow("AutoRun 1") << "Shutdown Computer" << 1 << false << 0 << true;
    // Only the 1 the preferences page writes, and shows ticked, skips the question.
    QTest::newRow("AutoRun 5 asks") << "Reboot Computer" << 5 << false << 1 << false;
    QTest::newRow("reboot, OK") << "Reboot Computer" << 0 << true << 1 << true;
}

void MonitorEngineTest::shutdownQuestion()
{
    QFETCH(QString, action);
    QFETCH(int, autoRun);
    QFETCH(bool, answer);
    QFETCH(int, questions);
    QFETCH(bool, requested);
    MonitorRig rig;
    rig.setDrive(0, {"DRIVE", 30, {failing(5)}});
    rig.writeDriveSetting("DRIVE", "Reallocated Sector Count", action.toStdString());
    rig.writeDriveSetting("DRIVE", "CreateReg", 1);
    if (autoRun >= 0) {
        rig.writeSetting("AutoRun", autoRun);
    }
    rig.startUp();
    // In the AutoRun 1 row this answer is false but must go unused: no question is asked, and the
    // shutdown is requested all the same.
    rig.user.answers = {answer};
    QVERIFY(rig.healthCheck());
    QCOMPARE(rig.user.questions, questions);
    const bool reboot = action == "Reboot Computer";
    const Requests expected = requested ? Requests{{!reboot, reboot}} : Requests{};
    QCOMPARE(rig.power.requests, expected);
    // A refusal is not remembered. The problem still exists, so the next check asks again; that
    // one is refused too.
    if (!requested) {
        rig.user.answers = {false};
        QVERIFY(rig.healthCheck());
        QCOMPARE(rig.user.questions, questions + 1); // asked again at the next run
    }
}

void MonitorEngineTest::oneQuestionAtATimeAndNoSecondRequestWhileGoingDown()
{
    MonitorRig rig;
    rig.setDrive(0, {"DRIVE", 30, {failing(5), failing(12)}});
    rig.writeDriveSetting("DRIVE", "Reallocated Sector Count", "Shutdown Computer");
    rig.writeDriveSetting("DRIVE", "Power Cycle Count", "Reboot Computer");
    rig.writeDriveSetting("DRIVE", "CreateReg", 1);
    rig.startUp();
    // While the first question is open, the health timer fires again under the modal box.
    int nestedQuestions = -1;
    // Plays the health timer firing while the question is on the screen, by starting a second
    // check from inside the first.
    rig.user.whileAsking = [&] {
        // Taken out before the nested check starts; if that check did ask, the hook would
        // otherwise call itself again and again.
        rig.user.whileAsking = nullptr;
        const int before = rig.user.questions;
        // Calls the check directly with its own read of the drive, since the outer check has not
        // finished yet. The drive number passed in is ignored because there is only drive 0.
        SmartMessage(rig.engine().context(), [&](int) {
            TSmartResult result;
            std::string error;
            ReadSmartResult(*rig.drives, 0, result, error);
            return result;
        });
        nestedQuestions = rig.user.questions - before;
    };
    // More answers than should be used, all accepting, so any question too many would also show as
    // an extra request.
    rig.user.answers = {true, true, true};
    QVERIFY(rig.healthCheck());
    QCOMPARE(nestedQuestions, 0);
    QCOMPARE(rig.user.questions, 1); // accepted: the run ends, the reboot slot asks nothing
    QCOMPARE(rig.power.requests, (Requests{{true, false}}));

    // The computer should be going down: a later alarm is refused, and says so.
    rig.user.messages.clear();
    // The request accepted a moment ago still counts as under way. The check neither asks nor
    // sends a second request, but tells the user so instead of failing silently.
    QVERIFY(rig.healthCheck());
    QCOMPARE(rig.user.questions, 1);
    QCOMPARE(rig.power.requests.size(), std::size_t{1});
    QCOMPARE(rig.user.messages, std::vector<std::string>{"Cannot go down. "});

    // Still running long after the accepted request (cancelled, held by an inhibitor): a later
    // alarm asks again.
    rig.engine().context().shutdown.setGoingDownTime(std::chrono::milliseconds(0));
    // Takes the reboot of attribute 12 out of play, so the one new question and request can only
    // come from the shutdown of attribute 5.
    rig.writeDriveSetting("DRIVE", "Power Cycle Count", "Never show message");
    QVERIFY(rig.healthCheck());
    QCOMPARE(rig.user.questions, 2);
    QCOMPARE(rig.power.requests, (Requests{{true, false}, {true, false}}));
}

void MonitorEngineTest::shutdownMessages_data()
{
    QTest::addColumn<int>("permission");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("messages");
    using P = SystemPower::Permission;
    QTest::newRow("yes, accepted") << int(P::Yes) << true << QStringList{"Shutting down!"};
    QTest::newRow("challenge, accepted")
        << int(P::Challenge) << true << QStringList{"Shutting down!"};
    // The missing right is reported, but the request is still made, and its refusal brings the
    // second message. The row after this one shows why asking is worthwhile: there the same first
    // message is followed by success.
    QTest::newRow("no, refused") << int(P::No) << false
                                 << QStringList{"Error adjusting process privileges.",
                                                "Cannot go down. "};
    QTest::newRow("na, still asked")
        << int(P::NotApplicable) << true
        << QStringList{"Error adjusting process privileges.", "Shutting down!"};
    // When the permission could not be learned at all, nothing is said about privileges; only the
    // refusal is reported.
    QTest::newRow("nobody answers") << int(P::Unknown) << false << QStringList{"Cannot go down. "};
}

void MonitorEngineTest::shutdownMessages()
{
    QFETCH(int, permission);
    QFETCH(bool, accept);
    QFETCH(QStringList, messages);
    ScriptedUser user;
    ScriptedPower power;
    power.permission = static_cast<SystemPower::Permission>(permission);
    power.accept = accept;
    ShutdownAction shutdown(power, user);
    // True in every row, also where the request was refused: the outcome is told by the messages,
    // not by this result.
    QVERIFY(shutdown.ShutdownOrReboot(false, true));
    QStringList got;
    for (const auto& m : user.messages) {
        got << QString::fromStdString(m);
    }
    QCOMPARE(got, messages);
    // The permission is asked for once, and for the reboot, which is the kind of request that
    // follows.
    QCOMPARE(power.asked, std::vector<bool>{true});
    QCOMPARE(power.requests, (Requests{{false, true}}));
}

void MonitorEngineTest::wrongTypedLimitGoesToTheErrorHandler()
{
    MonitorRig rig;
    rig.setDrive(0, {"DRIVE", 50, {}});
    // The limit is stored as text although a number belongs there. It must not be taken for 45: at
    // 50 degrees that would raise an alarm instead of an error.
    rig.writeDriveSetting("DRIVE", "Temperature", "45");
    rig.startUp();
    QCOMPARE(rig.user.errors.size(), std::size_t{1}); // from loading the limits at start-up
    QVERIFY(rig.user.errors[0].find("\"Temperature\"") != std::string::npos);
    QVERIFY(rig.healthCheck()); // the check is abandoned and reported; nothing crashes
    QCOMPARE(rig.user.errors.size(), std::size_t{2});
    // The error ends that one check only; the polling goes on.
    QVERIFY(rig.engine().pollTimer().isActive());
}

// Closes the rig while its worker is stuck in a read, then lets the read end. Closing must not
// wait for the drive, and the late result must not reach the engine that is gone.
void MonitorEngineTest::closingWhileAReadHangs()
{
    // On the heap, so the test can destroy it at a chosen moment and go on afterwards.
    auto rig = std::make_unique<MonitorRig>();
    rig->setDrive(0, {"STUCK", 35, {}});
    // Comes before the hook is set, as start-up reads the drive too and would otherwise get stuck
    // itself.
    rig->startUp();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Shared because the hook has to be copyable and a promise is not. It may be fulfilled only
    // once, which holds here with one drive and one tick.
    auto inRead = std::make_shared<std::promise<void>>();
    rig->drives->setStepHook([released, inRead](DriveStep step, int, int) {
        if (step == DriveStep::ReadAttributes) {
            inRead->set_value();
            released.wait(); // a drive that does not answer
        }
    });
    rig->engine().tmr1Timer();
    // Goes on only when the worker is inside the read. Otherwise the rig might be closed before
    // the read began, and the case under test would not occur.
    inRead->get_future().wait();

    auto drives = rig->drives; // what the worker still holds
    rig.reset();               // the window closes: returns although the read still hangs
    // The read has not been released yet, which proves that closing returned without waiting for
    // it.
    QCOMPARE(released.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    release.set_value(); // the drive answers after all; its result has nowhere to go
    // At most 500 rounds of 20 ms, ten seconds in all. The loop ends early once the test's own
    // pointer is the last one left.
    for (int i = 0; i < 500 && drives.use_count() > 1; ++i) {
        QTest::qWait(20); // a bounded wait for the worker to end, not a measure of it
    }
    // The worker has given up its share, so neither a thread nor the drives are left behind.
    QCOMPARE(drives.use_count(), 1L);
    // Delivers whatever the worker may still have queued; a result sent to the destroyed engine
    // would show itself here.
    QCoreApplication::processEvents();
}

void MonitorEngineTest::fiveDrivesAreListedInDriveNumberOrder()
{
    MonitorRig rig;
    SetFiveDrives(rig);
    rig.writeSetting("MessageWhenStart", 1);
    rig.writeSetting("Log", 1);
    rig.startUp();

    struct Expected {
        std::string temp, status;
    };
    const Expected expected[] = {
        {"40", "OK"}, {"36", "Warning"}, {"0", ""}, {"44", "OK"}, {"31", "OK"}};
    const DriveListModel& rows = rig.engine().driveList();
    QCOMPARE(rows.size(), 5);
    for (int row = 0; row < rows.size(); ++row) {
        // Every drive has a model here, so no number is left out and row and drive number agree,
        // even for the drive that cannot be read.
        QCOMPARE(rows.row(row).driveNumber, row);
        QCOMPARE(rows.row(row).caption, kFiveModels[row]);
        QCOMPARE(rows.row(row).temp, expected[row].temp);
        QCOMPARE(rows.row(row).status, expected[row].status);
    }
    QCOMPARE(DriveNamesOf(rig.engine().context()), kFiveModels);
    // No limits are stored, yet each drive has its place: five zeros, one for each drive number.
    QCOMPARE(TempLimitsOf(rig.engine().context()), std::vector<std::int32_t>(5, 0));

    // The failing drive's notice and record, and nothing for the drive that answers nothing.
    QCOMPARE(rig.user.popups,
             (std::vector<Popup>{{"Hard Disk FAILING  Warning Please check", "Tovalin"}}));
    const auto& records = rig.engine().eventLog().records();
    QCOMPARE(records.size(), std::size_t{1});
    QCOMPARE(records[0].Description, std::string("FAILING Spin Retry Count"));
    QVERIFY(rig.user.errors.empty());

    // Every model has its key, the unreadable drive's without actions.
    auto& store = rig.settings();
    // Four keys for five drives, as the twins share one.
    for (const std::string model : {"TWIN", "FAILING", "UNREADABLE", "FOURTH"}) {
        QVERIFY2(store.OpenKey(layout::DriveKey(model), false), model.c_str());
        QCOMPARE(store.ReadInteger(layout::CreateRegDone), 1);
        // The default actions follow from the attributes a drive reports. The unreadable drive
        // reports none, so its key is marked as done but holds no action for attribute 1, which
        // the others have.
        QCOMPARE(store.ValueExists("Raw Read Error Rate"), model != "UNREADABLE");
    }

    // The poll reads all five, the last drive number too.
    rig.setTemperature(4, 33);
    QVERIFY(rig.poll());
    QCOMPARE(rows.row(4).temp, std::string("33"));
    // The drive that fails in the middle neither stops the poll before drive 4 nor gets a value
    // from a neighbour.
    QCOMPARE(rows.row(2).temp, std::string("0"));
    QCOMPARE(rows.row(2).status, std::string());
}

void MonitorEngineTest::fiveDrivesEachAlarmOnItsOwn()
{
    MonitorRig rig;
    SetFiveDrives(rig);
    const std::pair<std::string, std::string> alarms[] = {{"TWIN", "Send mail"},
                                                          {"FAILING", "Send mail"},
                                                          {"UNREADABLE", "Send mail"},
                                                          {"FOURTH", "Show message"}};
    // In the order of the models above. The limit of 1 for UNREADABLE is one that any real
    // temperature would exceed, so its silence shows that a failed read is not compared at all.
    const int limits[] = {38, 50, 1, 43};
    for (std::size_t i = 0; i < std::size(alarms); ++i) {
        rig.writeDriveSetting(alarms[i].first, "Temperature", limits[i]);
        rig.writeDriveSetting(alarms[i].first, "Temperature Celcius", alarms[i].second);
    }
    rig.startUp();
    // Four stored limits give five entries: the 38 of TWIN stands at numbers 0 and 4.
    QCOMPARE(TempLimitsOf(rig.engine().context()), (std::vector<std::int32_t>{38, 50, 1, 43, 38}));

    const Mail twin{"TWINMessage", "Temperature Celcius"};
    const Popup fourth{"Temperature notify", "FOURTH"};
    // One poll: the drive to change beforehand, or -1 for none, and then all mails and pop-ups
    // expected since the start, not just the new ones.
    struct Tick {
        int drive, temperature;
        std::vector<Mail> mails;
        std::vector<Popup> popups;
    };
    // Drive 4 alerts at 39 although its twin, still at 40, has already alerted for the same model:
    // the alarm is remembered for each drive, not for the shared key. Drive 3 has the limit 43, so
    // 41 arms it again and 45 brings its second pop-up.
    const Tick ticks[] = {
        {-1, 0, {twin}, {fourth}},               // drive 0 above 38, drive 3 above 43; not drive 4
        {-1, 0, {twin}, {fourth}},               // still above: no repeat
        {4, 39, {twin, twin}, {fourth}},         // drive 4 above the shared limit: its own alarm
        {3, 41, {twin, twin}, {fourth}},         // drive 3 cooled 2 below its limit: re-armed
        {3, 45, {twin, twin}, {fourth, fourth}}, // and above again
        {1, 49, {twin, twin}, {fourth, fourth}}, // below its limit of 50
    };
    for (const Tick& tick : ticks) {
        if (tick.drive >= 0) {
            rig.setTemperature(tick.drive, tick.temperature);
        }
        QVERIFY(rig.poll());
        QCOMPARE(rig.user.mails, tick.mails);
        QCOMPARE(rig.user.popups, tick.popups);
    }
    QCOMPARE(rig.engine().driveList().row(2).temp, std::string("0")); // never above its 1
    QVERIFY(rig.user.errors.empty());
}

void MonitorEngineTest::fiveDrivesHealthCheckRaisesOnlyTheFailingOne()
{
    MonitorRig rig;
    SetFiveDrives(rig);
    for (const std::string model : {"TWIN", "FAILING", "UNREADABLE", "FOURTH"}) {
        // Creating the key is enough to have the model watched from this first start. No action is
        // written, so start-up fills in the defaults.
        rig.settings().OpenKey(layout::DriveKey(model), true); // watched from the start
    }
    rig.startUp(); // the default actions: "Show message" for every attribute
    const DriveListModel& rows = rig.engine().driveList();
    for (int row = 0; row < rows.size(); ++row) {
        QVERIFY(rows.row(row).watched);
    }
    QVERIFY(rig.healthCheck());
    // All five drives are watched, but only attribute 10 of FAILING is bad. The unreadable drive
    // brings neither a pop-up nor an error.
    QCOMPARE(rig.user.popups, (std::vector<Popup>{{"Spin Retry Count waring", "FAILING"}}));
    QVERIFY(rig.user.mails.empty());
    QCOMPARE(rig.user.questions, 0);
    QVERIFY(rig.user.errors.empty());
}

QTEST_GUILESS_MAIN(MonitorEngineTest)
#include "monitor_engine_test.moc"
