// The monitoring engine on replayed drives, a real settings file and a scripted user.

#include "drive/smart_reader.h"
#include "monitor/health_watch.h"
#include "monitor/temperature_watch.h"
#include "settings/settings_layout.h"
#include "support/monitor_rig.h"

#include <QSignalSpy>
#include <QTest>
#include <future>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

using Requests = std::vector<std::pair<bool, bool>>; // (force, reboot)

// Attributes in a bad state: pre-failure, threshold 50, current below it.
AttributeSpec failing(std::uint8_t id)
{
    return {id, true, 10, 10, 50, 0};
}
// Bad without having failed: 60 is still above the threshold of 50 but under the bound of 75. With
// failing() this gives the tests both kinds of bad slot.
AttributeSpec warning(std::uint8_t id)
{
    return {id, true, 60, 100, 50, 0};
} // bound 75

} // namespace

// Each engine test builds its own MonitorRig, writes the settings it needs before start-up, and
// then drives the engine by hand with poll() or healthCheck(). The order matters, because limits
// and watched drives are taken from the settings file during start-up. What the user would have
// seen is read back from the rig's scripted user and power objects. shutdownMessages() is the
// exception: it runs ShutdownAction alone, with no engine.
class MonitorEngineTest : public QObject {
    Q_OBJECT

private slots:
    void detectionListsOnlyDrivesWithAModel();
    // Qt Test pairs a slot with the one of the same name ending in _data and runs it once per row,
    // so the two must be renamed together.
    void detectionStatusAndStartUpNotices_data();
    void detectionStatusAndStartUpNotices();
    void emptyDriveListStillPolls();
    void startUpRestoresWatchedDrivesLimitsAndHealthTimer_data();
    void startUpRestoresWatchedDrivesLimitsAndHealthTimer();
    void pollRefreshesEveryRowAndTheTray();
    void driveAboveItsLimitAlertsOnceUntilItCools();
    void eachDriveIsComparedWithItsOwnTemperature();
    void twoDrivesOfOneModel();
    void tickWhileACycleRunsIsSkipped();
    void temperatureActions_data();
    void temperatureActions();
    void healthCheckActsInOrderAndEndsEarly();
    void shutdownQuestion_data();
    void shutdownQuestion();
    void oneQuestionAtATimeAndNoneAfterAcceptance();
    void shutdownMessages_data();
    void shutdownMessages();
    void wrongTypedLimitGoesToTheErrorHandler();
    void closingWhileAReadHangs();
};

void MonitorEngineTest::detectionListsOnlyDrivesWithAModel()
{
    MonitorRig rig;
    rig.setDrive(1, {"SECOND DRIVE", 38, {}});
    rig.models.models[0] = ""; // drive 0 answers nothing
    rig.startUp();
    const DriveListModel& rows = rig.engine().driveList();
    // Rows and drive numbers part ways here: drive 1 is row 0, because the drive without a model
    // gets no row.
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows.row(0).caption, std::string("SECOND DRIVE"));
    QCOMPARE(rows.row(0).capacity, std::string("465 GB"));
    QCOMPARE(rows.row(0).temp, std::string("38"));
    // The names stay indexed by drive number, so the silent drive 0 keeps an empty entry. Dropping
    // it would shift every later drive by one against its number.
    QCOMPARE(rig.engine().context().DriveNames, (std::vector<std::string>{"", "SECOND DRIVE"}));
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
    // For these two settings just the value 1 means on. AutoRun differs: there 5 counts as on, as
    // shutdownQuestion_data() shows.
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
    // A negative column value means the setting is never written, which tests the missing case
    // apart from a stored 0.
    if (messageWhenStart >= 0) {
        rig.writeSetting("MessageWhenStart", messageWhenStart);
    }
    if (log >= 0) {
        rig.writeSetting("Log", log);
    }
    // Nothing is waited for between this call and the checks, so the statuses, the pop-up and the
    // log record must all be in place when startUp() returns.
    rig.engine().startUp();
    const DriveListModel& rows = rig.engine().driveList();
    QCOMPARE(rows.row(0).status, std::string("Warning"));
    QCOMPARE(rows.row(1).status, std::string("OK"));

    // One pop-up for the drive, not one per bad slot: drive 0 has two. The text is compared
    // exactly, including the two spaces before "Warning".
    const std::vector<Popup> expectedPopups =
        popup ? std::vector<Popup>{{"Hard Disk BAD DRIVE  Warning Please check", "Tovalin"}}
              : std::vector<Popup>{};
    QCOMPARE(rig.user.popups, expectedPopups);

    const auto& records = rig.engine().eventLog().records();
    // Drive 0's two bad slots give a single record, that of the first one, attribute 10, which is
    // why the description below names Spin Retry Count.
    QCOMPARE(records.size(), logged ? std::size_t{1} : std::size_t{0});
    if (logged) {
        QCOMPARE(records[0].Title, std::string("Failing Now"));
        QCOMPARE(records[0].Description, std::string("BAD DRIVE Spin Retry Count"));
        QVERIFY(!records[0].Time.empty());
    }
    QVERIFY(std::filesystem::exists(rig.logFile)); // saved whether or not a record was added
}

void MonitorEngineTest::emptyDriveListStillPolls()
{
    MonitorRig rig;
    rig.startUp();
    QCOMPARE(rig.engine().driveList().size(), 0);
    QVERIFY(rig.engine().pollTimer().isActive());
    // With no drives there is no log file at all, whereas a start-up that finds drives saves one
    // even when it holds no record.
    QVERIFY(!std::filesystem::exists(rig.logFile));
    // Drops the tray calls made during start-up, so that the comparison below sees the poll's own
    // call alone.
    rig.user.trayCalls.clear();
    QVERIFY(rig.poll());
    QCOMPARE(rig.user.trayCalls, std::vector<bool>{false});
}

void MonitorEngineTest::startUpRestoresWatchedDrivesLimitsAndHealthTimer_data()
{
    QTest::addColumn<int>("rtimer"); // -1: missing
    QTest::addColumn<bool>("healthOn");
    QTest::newRow("ten minutes") << 600000 << true;
    // A stored 0 and a missing value both leave the health timer off; neither may start a timer
    // with a zero interval.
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
    rig.writeDriveSetting("WATCHED", "Temperature", 40);
    if (rtimer >= 0) {
        rig.writeSetting("RTimer", rtimer);
    }
    rig.startUp();
    const DriveListModel& rows = rig.engine().driveList();
    QVERIFY(rows.row(0).watched);
    QVERIFY(!rows.row(1).watched);
    // One limit per drive in drive order, with 0 for the drive that has none stored.
    QCOMPARE(rig.engine().context().TempLimits, (std::vector<std::int32_t>{40, 0}));
    // Told true because one drive is watched, although its 35 is under the limit of 40, so the
    // flag is no alarm. The polls with no watched drive expect false.
    QCOMPARE(rig.user.trayCalls, std::vector<bool>{true});
    QCOMPARE(rig.engine().healthTimer().isActive(), healthOn);
    if (healthOn) {
        QCOMPARE(rig.engine().healthTimer().interval(), rtimer);
    }
    auto& store = rig.settings();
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
    // Drive 1 can no longer be opened. Its row must then show 0 instead of keeping the 36 from
    // start-up, and the failure must not stop drive 0 from being refreshed to 44.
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
    // The steps build on each other, so their order matters, and the second number is the total of
    // mails so far, not the mails of that tick. The 44 after the failed read is the telling step:
    // had the 0 counted as cooling down, the drive would be armed again and the total would be 2
    // there.
    const std::pair<int, std::size_t> ticks[] = {
        {40, 0},          // at the limit: nothing
        {41, 1},          // above: one mail
        {45, 1},          // still above, tick after tick: no flood
        {43, 1}, {0, 1},  // a failed read neither alerts nor counts as cooling down
        {44, 1}, {40, 1}, // back at the limit: re-armed
        {41, 2},          // above again: the next mail
    };
    for (const auto& [temperature, mails] : ticks) {
        // A 0 in the table stands for a read that fails, not for a drive at zero degrees.
        if (temperature == 0) {
            rig.drives->failStep(0, DriveStep::Open, -1, {EIO});
        } else {
            // Removes the failure set by the 0 step; the next temperature could not be read while
            // it lasted.
            rig.drives->clearFailures();
            rig.setTemperature(0, temperature);
        }
        QVERIFY(rig.poll());
        QCOMPARE(rig.user.mails.size(), mails);
    }
    QCOMPARE(rig.user.mails.back(), alert);
}

// Each reading must stay paired with its own drive's limit. HOT at 50 is over its 45 and gives the
// pop-up; COOL at 30 is under its 35. The two drives use different actions, so a mix-up would show
// as a mail.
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

// Settings are stored under the model name, so two drives of one model share the limit of 40 and
// the action. Drive 0 at 31 stays quiet and drive 1 at 47 alerts.
void MonitorEngineTest::twoDrivesOfOneModel()
{
    MonitorRig rig;
    rig.setDrive(0, {"TWIN", 31, {}});
    rig.setDrive(1, {"TWIN", 47, {}});
    rig.writeDriveSetting("TWIN", "Temperature", 40);
    rig.writeDriveSetting("TWIN", "Temperature Celcius", "Show message");
    rig.startUp();
    // Held by reference, so the checks after the poll see the refreshed rows and not a copy from
    // start-up.
    const DriveListModel& rows = rig.engine().driveList();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.row(0).caption, rows.row(1).caption);
    QVERIFY(rows.row(0).watched && rows.row(1).watched); // one shared key
    QVERIFY(rig.poll());
    QCOMPARE(rows.row(0).temp, std::string("47")); // both rows end with drive 1's reading
    QCOMPARE(rows.row(1).temp, std::string("47"));
    QCOMPARE(rig.user.popups.size(), std::size_t{1}); // drive 1 alerts once, not once per row
}

void MonitorEngineTest::tickWhileACycleRunsIsSkipped()
{
    MonitorRig rig;
    rig.setDrive(0, {"SLOW", 35, {}});
    rig.startUp();
    // The promise is declared after the rig and so is destroyed before it. If a check fails and
    // the test returns early, the broken promise still wakes the waiting read before the rig is
    // torn down.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    rig.drives->setStepHook([released](DriveStep step, int, int) {
        if (step == DriveStep::ReadAttributes) {
            released.wait();
        }
    });
    QSignalSpy finished(&rig.engine(), &MonitorEngine::pollCycleFinished);
    // The first call starts a cycle that hangs in the hook; the other two find it running and are
    // counted as skipped, hence 2 and not 3.
    rig.engine().tmr1Timer();
    rig.engine().tmr1Timer();
    rig.engine().tmr1Timer();
    QCOMPARE(rig.engine().skippedPollTicks(), 2);
    // Must come before the wait below, since the cycle cannot finish while its read is held. The
    // spy was created before the first tick so that the signal cannot be missed.
    release.set_value();
    QVERIFY(finished.wait(5000));
    QVERIFY(!rig.engine().pollRunning());
    rig.drives->setStepHook({});
}

// The action is matched by its exact text: "show message" with a small s does nothing. The
// shutdown and reboot rows expect a message but no question, although the test stores AutoRun 0,
// which makes the health check ask.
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
    QTest::newRow("other text") << "show message" << QStringList{};
}

void MonitorEngineTest::temperatureActions()
{
    QFETCH(QString, action);
    QFETCH(QStringList, events);
    MonitorRig rig;
    // One degree above the limit of 45 written below, the smallest reading that alerts; a reading
    // equal to the limit would not.
    rig.setDrive(0, {"DRIVE", 46, {}});
    rig.writeDriveSetting("DRIVE", "Temperature", 45);
    rig.writeDriveSetting("DRIVE", "Temperature Celcius", action.toStdString());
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
        // The pair is (force, reboot): a shutdown is requested as (true, false) and a reboot as
        // (false, true).
        QCOMPARE(rig.power.requests, (Requests{{!reboot, reboot}}));
    }
}

// Pins down what ends the walk over slots and drives. A declined question or "Never show message"
// lets it go on to the next slot; an attribute's pop-up or mail ends the whole check, later drives
// included. A temperature mail does not end it, so SECOND can send two mails in the last run. The
// three runs silence FIRST's slots step by step to reach each case.
void MonitorEngineTest::healthCheckActsInOrderAndEndsEarly()
{
    MonitorRig rig;
    // Drive 0: slot order 5 (reboot), 197 (Temperature name is skipped), 10 (pop-up), 12 (mail).
    rig.setDrive(0, {"FIRST", 30, {failing(5), warning(1), failing(10), failing(12)}});
    rig.setDrive(1, {"SECOND", 60, {failing(5)}});
    rig.writeDriveSetting("FIRST", "Reallocated Sector Count", "Reboot Computer");
    rig.writeDriveSetting("FIRST", "Raw Read Error Rate", "Never show message");
    rig.writeDriveSetting("FIRST", "Spin Retry Count", "Show message");
    rig.writeDriveSetting("FIRST", "Power Cycle Count", "Send mail");
    rig.writeDriveSetting("SECOND", "Temperature", 50);
    rig.writeDriveSetting("SECOND", "Temperature Celcius", "Send mail");
    rig.writeDriveSetting("SECOND", "Reallocated Sector Count", "Send mail");
    rig.writeDriveSetting("FIRST", "CreateReg", 1); // set up before: start-up keeps the actions
    rig.writeDriveSetting("SECOND", "CreateReg", 1);
    rig.user.answers = {false};
    rig.startUp();
    QCOMPARE(rig.engine().driveList().row(0).watched, true);
    // Clears whatever start-up recorded, so that the comparison holds the events of this check
    // alone.
    rig.user.events.clear();
    QVERIFY(rig.healthCheck());
    QCOMPARE(rig.user.events,
             (std::vector<std::string>{"question", "popup FIRST: Spin Retry Count waring"}));
    // SECOND was not reached: neither its temperature mail nor its attribute mail.

    // Without the pop-up the walk goes on: the mail ends it, and SECOND is still not reached.
    rig.writeDriveSetting("FIRST", "Spin Retry Count", "Never show message");
    rig.user.events.clear();
    // An answer is scripted again because the reboot slot asks again: the refusal in the first run
    // is not remembered.
    rig.user.answers = {false};
    QVERIFY(rig.healthCheck());
    QCOMPARE(rig.user.events,
             (std::vector<std::string>{"question", "mail FIRSTMessage: Power Cycle Count"}));

    // With nothing on FIRST, SECOND gets its temperature check, then its attribute.
    rig.writeDriveSetting("FIRST", "Power Cycle Count", "Never show message");
    rig.writeDriveSetting("FIRST", "Reallocated Sector Count", "Never show message");
    rig.user.events.clear();
    QVERIFY(rig.healthCheck());
    QCOMPARE(rig.user.events,
             (std::vector<std::string>{"mail SECONDMessage: Temperature Celcius",
                                       "mail SECONDMessage: Reallocated Sector Count"}));
}

// In the AutoRun 1 and 5 rows the scripted answer is false and the request is still expected,
// which proves that nobody was asked. A missing AutoRun behaves like 0 and asks.
void MonitorEngineTest::shutdownQuestion_data()
{
    QTest::addColumn<QString>("action");
    QTest::addColumn<int>("autoRun"); // -1: missing
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("requested");
    QTest::newRow("AutoRun 0, OK") << "Shutdown Computer" << 0 << true << 1 << true;
    QTest::newRow("AutoRun 0, Cancel") << "Shutdown Computer" << 0 << false << 1 << false;
    QTest::newRow("AutoRun missing, Cancel") << "Reboot Computer" << -1 << false << 1 << false;
    QTest::newRow("AutoRun 1") << "Shutdown Computer" << 1 << false << 0 << true;
    QTest::newRow("AutoRun 5 is on too") << "Reboot Computer" << 5 << false << 0 << true;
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
    // Marks the drive as set up before, so that start-up keeps the action written above.
    rig.writeDriveSetting("DRIVE", "CreateReg", 1);
    if (autoRun >= 0) {
        rig.writeSetting("AutoRun", autoRun);
    }
    rig.startUp();
    rig.user.answers = {answer};
    QVERIFY(rig.healthCheck());
    QCOMPARE(rig.user.questions, questions);
    const bool reboot = action == "Reboot Computer";
    const Requests expected = requested ? Requests{{!reboot, reboot}} : Requests{};
    QCOMPARE(rig.power.requests, expected);
    // A refusal holds for one run only, so the next health check must put the question once more.
    if (!requested) {
        rig.user.answers = {false};
        QVERIFY(rig.healthCheck());
        QCOMPARE(rig.user.questions, questions + 1); // asked again at the next run
    }
}

// Two rules about the shutdown question: a second walk started while it is open must not open
// another, and once it is accepted neither the remaining slots nor later checks ask or request
// anything again.
void MonitorEngineTest::oneQuestionAtATimeAndNoneAfterAcceptance()
{
    MonitorRig rig;
    rig.setDrive(0, {"DRIVE", 30, {failing(5), failing(12)}});
    rig.writeDriveSetting("DRIVE", "Reallocated Sector Count", "Shutdown Computer");
    rig.writeDriveSetting("DRIVE", "Power Cycle Count", "Reboot Computer");
    rig.writeDriveSetting("DRIVE", "CreateReg", 1);
    rig.startUp();
    // While the first question is open, the health timer fires again under the modal box.
    int nestedQuestions = -1;
    rig.user.whileAsking = [&] {
        rig.user.whileAsking = nullptr;
        const int before = rig.user.questions;
        // The nested walk is given the engine's own context, the one the outer walk is using, so
        // it meets the same open question. Its reader ignores the drive number because this rig
        // has drive 0 alone.
        SmartMessage(rig.engine().context(), [&](int) {
            TSmartResult result;
            std::string error;
            ReadSmartResult(*rig.drives, 0, result, error);
            return result;
        });
        nestedQuestions = rig.user.questions - before;
    };
    // More answers than the one expected question needs, so a surplus question would be accepted
    // too and show up in the counts below.
    rig.user.answers = {true, true, true};
    QVERIFY(rig.healthCheck());
    // The counter starts at -1, so 0 also proves that the hook ran and the nested walk took place.
    QCOMPARE(nestedQuestions, 0);
    QCOMPARE(rig.user.questions, 1); // accepted: the reboot slot asks nothing more
    QCOMPARE(rig.power.requests.size(), std::size_t{1});
    QVERIFY(rig.healthCheck());
    QCOMPARE(rig.user.questions, 1);
    QCOMPARE(rig.power.requests.size(), std::size_t{1});
}

// Two separate outcomes make up the messages. The permission decides the first: No and
// NotApplicable report the privileges error, while Unknown does not. Whether the request is
// accepted decides the last: "Shutting down!" or "Cannot go down. ", whose trailing space is part
// of the text.
void MonitorEngineTest::shutdownMessages_data()
{
    QTest::addColumn<int>("permission");
    QTest::addColumn<bool>("accept");
    QTest::addColumn<QStringList>("messages");
    using P = SystemPower::Permission;
    QTest::newRow("yes, accepted") << int(P::Yes) << true << QStringList{"Shutting down!"};
    QTest::newRow("challenge, accepted")
        << int(P::Challenge) << true << QStringList{"Shutting down!"};
    QTest::newRow("no, refused") << int(P::No) << false
                                 << QStringList{"Error adjusting process privileges.",
                                                "Cannot go down. "};
    QTest::newRow("na, still asked")
        << int(P::NotApplicable) << true
        << QStringList{"Error adjusting process privileges.", "Shutting down!"};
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
    // True is expected in the refused rows as well, so the return value does not say whether the
    // system accepted the request.
    QVERIFY(shutdown.ShutdownOrReboot(false, true));
    QStringList got;
    for (const auto& m : user.messages) {
        got << QString::fromStdString(m);
    }
    QCOMPARE(got, messages);
    QCOMPARE(power.asked, std::vector<bool>{true});
    // The request goes out whatever the permission was, even after No: the permission affects the
    // messages, not the attempt.
    QCOMPARE(power.requests, (Requests{{false, true}}));
}

void MonitorEngineTest::wrongTypedLimitGoesToTheErrorHandler()
{
    MonitorRig rig;
    rig.setDrive(0, {"DRIVE", 50, {}});
    // Written as text where the other tests write a number, so the value exists but has the wrong
    // type.
    rig.writeDriveSetting("DRIVE", "Temperature", "45");
    rig.startUp();
    QCOMPARE(rig.user.errors.size(), std::size_t{1}); // from loading the limits at start-up
    QVERIFY(rig.user.errors[0].find("\"Temperature\"") != std::string::npos);
    QVERIFY(rig.healthCheck()); // the check is abandoned and reported; nothing crashes
    // One more error than after start-up: the check reports its own failure once, and the poll
    // timer must survive it.
    QCOMPARE(rig.user.errors.size(), std::size_t{2});
    QVERIFY(rig.engine().pollTimer().isActive());
}

void MonitorEngineTest::closingWhileAReadHangs()
{
    auto rig = std::make_unique<MonitorRig>();
    rig->setDrive(0, {"STUCK", 35, {}});
    rig->startUp();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    // Shared with the hook, which the worker can still be running after the rig is gone. It can be
    // set just once, so the test allows a single attribute read: one drive, one tick, and the hook
    // installed after start-up.
    auto inRead = std::make_shared<std::promise<void>>();
    rig->drives->setStepHook([released, inRead](DriveStep step, int, int) {
        if (step == DriveStep::ReadAttributes) {
            inRead->set_value();
            released.wait(); // a drive that does not answer
        }
    });
    rig->engine().tmr1Timer();
    // Waits until the worker is truly inside the read; destroying the rig earlier might miss the
    // case under test.
    inRead->get_future().wait();

    auto drives = rig->drives; // what the worker still holds
    rig.reset();               // the window closes: returns although the read still hangs
    // A wait of zero seconds merely looks at the state. Timeout means the read was still held when
    // the rig's destruction returned, so closing did not wait for it.
    QCOMPARE(released.wait_for(std::chrono::seconds(0)), std::future_status::timeout);

    release.set_value(); // the drive answers after all; its result has nowhere to go
    // At most 500 rounds of 20 ms, ten seconds. The worker has let go once the copy in this test
    // is the last owner of the drives.
    for (int i = 0; i < 500 && drives.use_count() > 1; ++i) {
        QTest::qWait(20); // a bounded wait for the worker to end, not a measure of it
    }
    QCOMPARE(drives.use_count(), 1L);
    // Delivers anything the late read may still have queued, so that a result aimed at the
    // destroyed engine would show up inside this test.
    QCoreApplication::processEvents();
}

// No window is needed, so this main creates a QCoreApplication, whose event loop is enough for the
// timers and signals used here.
QTEST_GUILESS_MAIN(MonitorEngineTest)
#include "monitor_engine_test.moc"
