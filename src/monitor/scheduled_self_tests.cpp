// SPDX-License-Identifier: GPL-3.0-or-later
#include "scheduled_self_tests.h"

#include "drive/self_test_abilities.h"
#include "drive/self_test_texts.h"
#include "health_watch.h"
#include "settings/alert_action.h"
#include "settings/settings_layout.h"

#include <charconv>
#include <thread>

namespace tovalin {

namespace {

// Minutes a test takes when the drive gives none: the common estimates.
constexpr int kShortMinutesGuess = 2;
constexpr int kExtendedMinutesGuess = 120;

// The whole text must be a non-negative number: "3600" gives 3600, while "", "12x", "-5" and a
// number too large for 64 bits all give 0. It also reads back the stored error count.
std::int64_t ParseSeconds(const std::string& text)
{
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() && value >= 0 ? value : 0;
}

// What is kept for one disk between looks, by its serial number. An outcomeAt of 0 means no test
// outcome is awaited. The two seen values are optional so that a disk never looked at differs from
// one whose log was seen empty.
struct StoredTests {
    ScheduledTestRecord record;
    std::int64_t outcomeAt = 0;
    std::optional<std::string> seenTests;
    std::optional<std::string> seenErrors;
};

StoredTests LoadTests(SettingsStore& store, const std::string& serial)
{
    StoredTests stored;
    // A key that does not open gives the record of a disk never seen: every time 0 and nothing
    // seen.
    if (!store.OpenKey(layout::SelfTestsKey(serial), false)) {
        return stored;
    }
    // A value that is not a number counts as never: the worst that does is one test early.
    const auto seconds = [&store](std::string_view name) {
        return store.ValueExists(name) ? ParseSeconds(store.ReadString(name)) : 0;
    };
    stored.record = {seconds(layout::LastShortTest), seconds(layout::LastExtendedTest),
                     seconds(layout::TestWaitingSince)};
    stored.outcomeAt = seconds(layout::TestOutcomeAt);
    if (store.ValueExists(layout::SeenSelfTests)) {
        stored.seenTests = store.ReadString(layout::SeenSelfTests);
    }
    if (store.ValueExists(layout::SeenErrorCount)) {
        stored.seenErrors = store.ReadString(layout::SeenErrorCount);
    }
    return stored;
}

// Writes the whole record under the disk's key. The times go in as text, which ParseSeconds reads
// back. A seen value that is absent is not written, so one stored earlier stays as it was.
void SaveTests(SettingsStore& store, const std::string& serial, const StoredTests& stored)
{
    if (!store.OpenKey(layout::SelfTestsKey(serial), true)) {
        return;
    }
    store.WriteString(layout::LastShortTest, std::to_string(stored.record.lastShort));
    store.WriteString(layout::LastExtendedTest, std::to_string(stored.record.lastExtended));
    store.WriteString(layout::TestWaitingSince, std::to_string(stored.record.waitingSince));
    store.WriteString(layout::TestOutcomeAt, std::to_string(stored.outcomeAt));
    if (stored.seenTests) {
        store.WriteString(layout::SeenSelfTests, *stored.seenTests);
    }
    if (stored.seenErrors) {
        store.WriteString(layout::SeenErrorCount, *stored.seenErrors);
    }
}

// Only a stored 1 turns the schedule on; an absent key or another number leaves the preference's
// defaults. An hour outside 0 to 23 is ignored in the same way.
SchedulePreference LoadPreference(SettingsStore& store)
{
    SchedulePreference preference;
    if (!store.OpenKey(layout::SettingsKey, false)) {
        return preference;
    }
    if (store.ValueExists(layout::ScheduledSelfTests) &&
        store.ReadInteger(layout::ScheduledSelfTests) == 1) {
        preference.schedule = TestSchedule::ShortWeeklyExtendedMonthly;
    }
    if (store.ValueExists(layout::SelfTestHour)) {
        const int hour = store.ReadInteger(layout::SelfTestHour);
        preference.hour = hour >= 0 && hour <= 23 ? hour : preference.hour;
    }
    return preference;
}

// What identifies the newest entry of a self-test log: a new test changes it.
std::string NewestTest(const SelfTestLog& log)
{
    // An empty log gets a text of its own, so the first test ever logged counts as a change from
    // "0". Otherwise 3 entries with the newest at 1200 hours, type 2 and status 0 give
    // "3:1200:2:0". The number of entries is part of it so that two like tests within the same
    // hour still differ.
    if (log.entries.empty()) {
        return "0";
    }
    const SelfTestEntry& newest = log.entries.front();
    return std::to_string(log.entries.size()) + ":" + std::to_string(newest.lifetimeHours) + ":" +
           std::to_string(newest.type) + ":" + std::to_string(newest.status);
}

std::string KindText(SelfTestKind kind)
{
    return std::string(SelfTestKindName(kind));
}

} // namespace

// One visit to a drive. run() fills in the first fields before the thread starts, the worker adds
// the logs and the result of the start, and finish() reads it all on the window thread; the
// hand-over in turn is why it needs no lock. `started` stays empty when no start was tried.
struct ScheduledSelfTests::Work {
    int driveNumber = -1;
    std::string serial;
    bool start = false;
    SelfTestKind kind = SelfTestKind::Short;
    DriveLogs logs;
    std::optional<SelfTestStart> started;
};

ScheduledSelfTests::ScheduledSelfTests(MonitorContext& context, ScheduledSelfTestParts parts,
                                       QObject* parent)
    : QObject(parent), m_context(context), m_parts(std::move(parts)),
      m_window(std::make_shared<WindowThreadPost>(this)), m_workers(std::make_shared<WorkerCount>())
{
    // The timer is only prepared here. Nothing is looked at until startLooking(), and the first
    // look then comes one interval later, not at once.
    m_timer.setInterval(kLookInterval);
    connect(&m_timer, &QTimer::timeout, this, &ScheduledSelfTests::look);
}

ScheduledSelfTests::~ScheduledSelfTests()
{
    // Letting go comes before the wait, so a worker that ends during or after it can no longer
    // reach this object. A worker still in a drive after the second runs on with the shared parts
    // it holds itself.
    m_window->letGo();
    m_workers->waitIdle(std::chrono::seconds(1));
}

void ScheduledSelfTests::startLooking()
{
    m_timer.start();
}

bool ScheduledSelfTests::waitIdle(std::chrono::milliseconds limit) const
{
    return m_workers->waitIdle(limit);
}

// Tells whether the disk completed any I/O since the previous call for the same serial number.
// Counts of 500, 500 and 520 give false, false and true: the first only sets the mark to compare
// with. Each call moves that mark, so a second call in the same look would lose the use the first
// one saw.
bool ScheduledSelfTests::active(int driveNumber, const std::string& serial)
{
    if (!m_parts.activity) {
        return true;
    }
    const DiskActivitySample sample = m_parts.activity->sample(driveNumber);
    if (!sample.completedIo) {
        return true; // activity that cannot be told does not hold a test back
    }
    const auto last = m_lastIo.find(serial);
    const bool used = last != m_lastIo.end() && last->second != *sample.completedIo;
    m_lastIo[serial] = *sample.completedIo;
    return used;
}

// Goes through the watched drives, decides from their stored dates whether a test is due, and
// hands each drive that needs its logs read or a test started to run(). Only the settings and the
// activity counts are read here; the drive's logs are left to the worker so that the window does
// not wait for them.
void ScheduledSelfTests::look()
{
    const std::int64_t now = m_parts.now();
    std::unique_ptr<SettingsStore> store;
    SchedulePreference preference;
    try {
        store = m_context.settings.open();
        preference = LoadPreference(*store);
    } catch (const std::exception&) {
        return; // the settings cannot be read now; the next look tries again
    }
    int started = 0;
    for (int row = 0; row < m_context.rows.size(); ++row) {
        const int n = m_context.rows.row(row).driveNumber;
        if (!m_context.rows.row(row).watched || !m_context.knowsDrive(n)) {
            continue;
        }
        const std::string serial = m_context.drive(n).binding.serial;
        // m_busy holds the serial numbers whose worker has not been finished yet. Passing over
        // them keeps one slow drive from gathering a worker at every look, and keeps two visits
        // from changing the same stored record.
        if (serial.empty() || m_busy.count(serial) != 0) {
            continue; // a disk without a serial number has nothing to keep its dates by
        }
        const bool used = active(n, serial);
        try {
            StoredTests stored = LoadTests(*store, serial);
            // An outcome is fetched only when its time has come and the drive was in use, so an
            // idle drive is not disturbed for it; the time stays stored and a later look tries
            // again.
            const bool outcomeDue = stored.outcomeAt != 0 && now >= stored.outcomeAt && used;
            const ScheduleDecision decision =
                DecideScheduledTest(preference, stored.record, now, m_parts.localHour(now), used);
            // The new dates are saved before run() because finish() loads the record afresh and
            // writes it back whole. If saving throws, run() is not reached and no test is started
            // for this drive.
            if (decision.record != stored.record) {
                stored.record = decision.record;
                SaveTests(*store, serial, stored);
            }
            if (decision.step == ScheduleStep::LeaveOut) {
                m_parts.logEvent("Scheduled self-test left out",
                                 m_context.rows.driveLabel(row) +
                                     ": the drive stayed idle for a "
                                     "day, and is not woken for a " +
                                     KindText(decision.kind) + " test");
            }
            // A visit for an outcome alone passes a step other than Start, which makes run() read
            // the logs without starting anything.
            if (decision.step == ScheduleStep::Start || outcomeDue) {
                run(n, serial, decision.step, decision.kind);
                ++started;
            }
        } catch (const std::exception&) {
            // A drive whose dates cannot be read or kept is passed over this time.
        }
    }
    // With no worker launched, no finish() will follow from this look to emit the signal.
    if (started == 0) {
        emit settled();
    }
}

// Visits one drive on a thread of its own: reads its logs, starts the test if one is wanted and
// possible, and posts the result to finish() on the window thread.
void ScheduledSelfTests::run(int driveNumber, const std::string& serial, ScheduleStep step,
                             SelfTestKind kind)
{
    auto work = std::make_shared<Work>();
    work->driveNumber = driveNumber;
    work->serial = serial;
    // Without a starter the visit still takes place, but only reads the logs.
    work->start = step == ScheduleStep::Start && m_parts.starter != nullptr;
    work->kind = kind;
    // Both marks are set before the thread exists, so the worker cannot report itself finished
    // before it was counted.
    m_busy.insert(serial);
    m_workers->started();
    std::thread([this, work, drives = m_parts.drives, starter = m_parts.starter, window = m_window,
                 workers = m_workers] {
        // The logs first: they say whether the drive runs the test, whether one runs already,
        // and what the logs held before it; and that the disk is still the serial number's.
        work->logs = ReadDriveLogs(*drives, work->driveNumber);
        // The drive number may have passed to another disk since look() chose it. Comparing serial
        // numbers keeps the test off a disk it was not meant for.
        const bool ownDisk = work->logs.errorText.empty() && work->logs.serial == work->serial;
        if (work->start && ownDisk && work->logs.abilities.shortAndExtended &&
            !CurrentSelfTest(work->logs).running) {
            // A start that throws becomes a failed status, so finish() logs its text like a
            // refusal by the drive.
            try {
                work->started = starter->start(work->driveNumber, work->kind);
            } catch (const std::exception& e) {
                work->started = SelfTestStart{IoStatus::failure(e.what()), {}};
            }
        }
        // `this` is reached only through the post, which is dropped once it is gone.
        window->post([this, work] { finish(*work); });
        // Counted down only after the post, so once waitIdle() succeeds every result has been
        // handed over.
        workers->finished();
    }).detach();
}

// Takes a worker's result on the window thread. It reports what is new in the drive's logs, then
// settles what became of the start or the awaited outcome, and saves the record once at the end.
void ScheduledSelfTests::finish(const Work& work)
{
    // Removed first, so that an empty m_busy further down means this was the last visit under way.
    m_busy.erase(work.serial);
    // The row is found again by the disk: rows may have come or gone while the logs were read.
    int row = -1;
    for (int r = 0; r < m_context.rows.size(); ++r) {
        const int n = m_context.rows.row(r).driveNumber;
        if (m_context.knowsDrive(n) && m_context.drive(n).binding.serial == work.serial) {
            row = r;
        }
    }
    const std::string label =
        row >= 0 ? m_context.rows.driveLabel(row) : "The drive with serial number " + work.serial;
    const DriveLogs& logs = work.logs;
    const bool ownDisk = logs.errorText.empty() && logs.serial == work.serial;
    try {
        const auto store = m_context.settings.open();
        StoredTests stored = LoadTests(*store, work.serial);
        // Logs that failed or belong to another disk are not compared and nothing is saved. An
        // outcome still awaited keeps its time, so a later look that finds the drive in use visits
        // it again. Only a wanted start is logged as missed.
        if (!ownDisk) {
            if (work.start) {
                m_parts.logEvent("Scheduled self-test not started",
                                 label + ": " +
                                     (logs.errorText.empty() ? std::string("the drive changed")
                                                             : logs.errorText));
            }
            // The early return skips the signal at the end, so it is emitted here too.
            if (m_busy.empty()) {
                emit settled();
            }
            return;
        }
        // What the logs hold now against what they held at the last look.
        const SelfTestLog* tests =
            logs.selfTests && logs.selfTests->errorText.empty() ? &*logs.selfTests : nullptr;
        // NVMe entries are copied into the common log type so that one comparison serves both
        // kinds. The copy is declared outside the branch because `tests` points to it until the
        // comparison is done.
        SelfTestLog nvmeTests;
        if (logs.nvmeSelfTests) {
            nvmeTests.entries = logs.nvmeSelfTests->entries;
            tests = &nvmeTests;
        }
        if (tests != nullptr) {
            const std::string newest = NewestTest(*tests);
            // The first look at a disk only records what its log holds, so old results are not
            // announced as news. After that any new entry is reported, whether or not the schedule
            // started the test; if several were added since, only the newest is.
            if (stored.seenTests && *stored.seenTests != newest && !tests->entries.empty()) {
                const SelfTestEntry& entry = tests->entries.front();
                const std::string text =
                    entry.typeText + " self-test: " + entry.statusText +
                    (entry.firstFailingLba
                         ? ", first failing LBA " + std::to_string(*entry.firstFailingLba)
                         : std::string());
                const bool failed = logs.kind == DriveKind::Nvme ? NvmeSelfTestFailed(entry.status)
                                                                 : SelfTestFailed(entry.status);
                if (failed) {
                    m_parts.logEvent("Self-test failed", label + ": " + text);
                    ActOnDriveReport(m_context, row, work.serial, layout::VerdictAction,
                                     "The drive failed its " + text, kActionShowMessage);
                } else {
                    m_parts.logEvent("Self-test ended", label + ": " + text);
                }
            }
            stored.seenTests = newest;
        }
        if (logs.errors && logs.errors->errorText.empty()) {
            const std::string count = std::to_string(logs.errors->errorCount);
            // Only growth is reported: 3 seen before and 5 now gives "2 new errors (5 over its
            // life)". A lower count is stored without a word and becomes the new mark.
            if (stored.seenErrors && ParseSeconds(*stored.seenErrors) < logs.errors->errorCount) {
                const std::string text =
                    "the drive logged " +
                    std::to_string(logs.errors->errorCount - ParseSeconds(*stored.seenErrors)) +
                    " new errors (" + count + " over its life)";
                m_parts.logEvent("Drive errors logged", label + ": " + text);
                ActOnDriveReport(m_context, row, work.serial, layout::VerdictAction, "The " + text,
                                 kActionShowMessage);
            }
            stored.seenErrors = count;
        }
        // Needed when an outcome was awaited: a test still running puts the next look off by the
        // margin, and one no longer running clears the time to 0, which ends the visits for it.
        const bool running = CurrentSelfTest(logs).running;
        if (work.started) {
            if (work.started->status.ok) {
                const auto& abilities = logs.abilities;
                const int minutes = work.kind == SelfTestKind::Extended
                                        ? abilities.extendedMinutes.value_or(kExtendedMinutesGuess)
                                        : abilities.shortMinutes.value_or(kShortMinutesGuess);
                // The drive's own estimate is used when it gives one. An extended test without one
                // counts as 120 minutes, so its outcome is due 7200 seconds plus the margin from
                // now.
                stored.outcomeAt = m_parts.now() + std::int64_t{minutes} * 60 + kOutcomeMargin;
                m_parts.logEvent("Scheduled self-test started",
                                 label + ": " + KindText(work.kind) + " test, about " +
                                     std::to_string(minutes) + " min");
            } else {
                m_parts.logEvent("Scheduled self-test not started",
                                 label + ": " + work.started->status.systemText);
            }
        } else if (work.start && logs.kind != DriveKind::Scsi) {
            // Tovalin starts no self-test of a SAS/SCSI disk (the log window says so): its
            // period passes without a word each time, and its own results are still looked at.
            m_parts.logEvent("Scheduled self-test not started",
                             label + (logs.abilities.shortAndExtended
                                          ? ": a self-test was running already"
                                          : ": the drive runs no self-test"));
        } else if (stored.outcomeAt != 0) {
            // Looked for its outcome: a test still running is looked at again later.
            stored.outcomeAt = running ? m_parts.now() + kOutcomeMargin : 0;
        }
        // The record loaded above still carries the dates look() saved, so writing it whole keeps
        // them.
        SaveTests(*store, work.serial, stored);
    } catch (const std::exception&) {
        // The settings could not be kept; the next look reads the logs again.
    }
    // Outside the try block, so the signal also comes when the settings could not be read or kept.
    if (m_busy.empty()) {
        emit settled();
    }
}

} // namespace tovalin
