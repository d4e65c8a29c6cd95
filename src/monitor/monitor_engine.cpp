// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor_engine.h"

#include "drive/media_health.h"
#include "drive/smart_reader.h"
#include "drive_rebinding.h"
#include "drive_status.h"
#include "health_watch.h"
#include "settings/default_actions.h"
#include "settings/log_time_text.h"
#include "settings/settings_layout.h"
#include "start_notices.h"
#include "temperature_watch.h"

#include <QDateTime>
#include <QTime>
#include <algorithm>
#include <limits>
#include <map>
#include <set>

namespace tovalin {

namespace {

std::string LogLeftOutText(const std::filesystem::path& file, std::uintmax_t leftOut)
{
    const auto kib = [](std::uintmax_t bytes) { return std::to_string((bytes + 1023) / 1024); };
    return "The event log \"" + file.string() + "\" is larger than " + kib(EventLog::kMaxBytes) +
           " KiB: its oldest records (" + kib(leftOut) +
           " KiB) were left out, and are dropped from the file when it is next saved.";
}

} // namespace

MonitorEngine::MonitorEngine(SettingsStores& settings, MonitorServices services,
                             MonitorPlatform platform, std::filesystem::path logFile,
                             QObject* parent)
    : QObject(parent), m_context(settings, services, platform.power), m_platform(platform),
      m_logFile(std::move(logFile)),
      m_workers(std::make_unique<DriveWorkers>(this, platform.drives))
{
    m_context.clock = m_platform.clock;
    m_tmr1.setInterval(kPollIntervalMs);
    connect(&m_tmr1, &QTimer::timeout, this, &MonitorEngine::tmr1Timer);
    connect(&m_tmr2, &QTimer::timeout, this, &MonitorEngine::tmr2Timer);
    m_disksSettle.setSingleShot(true);
    m_disksSettle.setInterval(kDiskSettleMs);
    connect(&m_disksSettle, &QTimer::timeout, this, &MonitorEngine::redetectChangedDisks);
}

MonitorEngine::MonitorEngine(std::shared_ptr<SettingsStores> settings, MonitorServices services,
                             MonitorPlatform platform, std::filesystem::path logFile,
                             QObject* parent)
    : MonitorEngine(*settings, services, std::move(platform), std::move(logFile), parent)
{
    m_settingsOwner = std::move(settings);
}

MonitorEngine::~MonitorEngine()
{
    stop();
    m_workers.reset(); // results still on their way are dropped with this object
}

template <typename Step> void MonitorEngine::guarded(Step step)
{
    try {
        step();
    } catch (const std::exception& e) {
        m_context.services.dialogs.reportError(e.what());
    }
}

void MonitorEngine::startUp()
{
    if (m_stopped) {
        return; // closed before the start-up began
    }
    // A first start makes the settings file here (its journal, a sync to disk): on a worker,
    // so the window's event loop is not held meanwhile. A failure is reported on the window
    // thread, as every other step's.
    m_workers->run([this]() -> std::function<void()> {
        std::string failure;
        try {
            m_context.settings.open()->OpenKey(layout::SettingsKey, true);
        } catch (const std::exception& e) {
            failure = e.what();
        }
        return [this, failure] {
            if (!failure.empty()) {
                m_context.services.dialogs.reportError(failure);
            }
            if (!m_stopped) {
                loadLogAndDetect();
            }
        };
    });
}

void MonitorEngine::loadLogAndDetect()
{
    const bool logRead = loadEventLog();
    m_logWritable = logRead;
    guarded([&] { loadWearLevel(); });
    SmartDetect(logRead);
}

void MonitorEngine::SmartDetect(bool logRead)
{
    m_detection = std::make_unique<StartUpDetection>(
        m_context, m_log, logRead ? std::optional(m_logFile) : std::nullopt,
        [this] { finishStartUp(); });
    int driveCount = 0;
    guarded([&] { driveCount = m_platform.count->driveCount(); });
    m_detection->begin(driveCount);
    detectDrives(driveCount, [this](int n, std::optional<DetectedDrive> drive) {
        guarded([&] { m_detection->driveBack(n, std::move(drive)); });
    });
}

void MonitorEngine::detectDrives(int driveCount, const DetectedBack& back)
{
    const DetectionSources sources{m_platform.models, m_platform.drives, m_platform.disks};
    for (int n = 0; n < driveCount; ++n) {
        // One worker per drive: a drive that hangs holds up only its own row.
        m_workers->run([sources, n, back]() -> std::function<void()> {
            auto drive = std::make_shared<std::optional<DetectedDrive>>(DetectDrive(sources, n));
            return [n, drive, back] { back(n, std::move(*drive)); };
        });
    }
}

void MonitorEngine::finishStartUp()
{
    guarded([&] { loadSleepingDrivesPreference(); });
    guarded([&] { loadIdleDisksPreference(); });
    guarded([&] { loadRepeatProblems(); });
    if (!m_stopped) { // not closed while the drives were being read
        m_tmr1.start();
    }
    guarded([&] { restoreWatchedRows(); });
    guarded([&] { loadTemperatureLimits(); });
    // From now on a drive the user ticks while it runs hot alarms at the next poll: its limit
    // is known from then.
    connect(&m_context.rows, &DriveListModel::watchedChanged, this, [this](int row, bool watched) {
        if (watched) {
            guarded([&] { loadTemperatureLimit(*m_context.settings.open(), row); });
        }
    });
    guarded([&] { m_context.services.tray.TaryReNew(true); });
    if (!m_stopped) {
        guarded([&] { setUpHealthTimer(); });
    }
    m_startedUp = true;
    emit startUpFinished();
    if (m_redetectAgain) { // a disk came or went while detection was reading
        m_redetectAgain = false;
        redetect();
    }
}

bool MonitorEngine::loadEventLog()
{
    try {
        if (!std::filesystem::exists(m_logFile)) {
            return true;
        }
        if (const std::uintmax_t leftOut = m_log.load(m_logFile); leftOut > 0) {
            m_context.services.dialogs.showMessage(LogLeftOutText(m_logFile, leftOut));
        }
        return true;
    } catch (const std::exception& e) {
        m_context.services.dialogs.reportError(e.what());
        return false;
    }
}

void MonitorEngine::writeDefaultSettings()
{
    std::vector<ListedDrive> drives;
    for (int row = 0; row < m_context.rows.size(); ++row) {
        const DriveRow& driveRow = m_context.rows.row(row);
        drives.push_back({driveRow.caption, driveRow.driveNumber});
    }
    m_workers->run([this, drives, io = m_platform.drives, stores = &m_context.settings,
                    keep = m_settingsOwner]() -> std::function<void()> {
        std::string failure;
        try {
            CreateReg(*stores, drives, [&io](int n) {
                TSmartResult result;
                std::string errorText;
                ReadSmartResult(*io, n, result, errorText);
                return result;
            });
        } catch (const std::exception& e) {
            failure = e.what();
        }
        return [this, failure] {
            if (!failure.empty()) {
                m_context.services.dialogs.reportError(failure);
            }
            emit defaultSettingsWritten();
        };
    });
}

void MonitorEngine::stop()
{
    m_stopped = true;
    m_tmr1.stop();
    m_tmr2.stop();
    m_disksSettle.stop();
}

void MonitorEngine::restoreWatchedRows()
{
    const auto store = m_context.settings.open();
    if (!store->OpenKey(layout::SettingsKey, false)) {
        return;
    }
    for (int row = 0; row < m_context.rows.size(); ++row) {
        if (store->KeyExists(m_context.rows.row(row).caption)) {
            m_context.rows.setWatched(row, true);
        }
    }
}

// The limits of the watched drives are known from the start, so a configured temperature
// alarm works after a restart without waiting for a health check.
void MonitorEngine::loadTemperatureLimits()
{
    const auto store = m_context.settings.open();
    for (int row = 0; row < m_context.rows.size(); ++row) {
        loadTemperatureLimit(*store, row);
    }
}

void MonitorEngine::loadTemperatureLimit(SettingsStore& store, int row)
{
    const DriveRow& driveRow = m_context.rows.row(row);
    if (driveRow.watched && m_context.knowsDrive(driveRow.driveNumber) &&
        store.OpenKey(layout::DriveKey(driveRow.caption), false) &&
        store.ValueExists(layout::TemperatureLimit)) {
        m_context.drive(driveRow.driveNumber).tempLimit =
            store.ReadInteger(layout::TemperatureLimit);
    }
}

void MonitorEngine::setUpHealthTimer()
{
    const auto store = m_context.settings.open();
    if (!store->OpenKey(layout::SettingsKey, false) || !store->ValueExists(layout::RTimer)) {
        return; // the health check stays off
    }
    const std::int32_t interval = store->ReadInteger(layout::RTimer);
    if (interval > 0) {
        m_tmr2.start(interval);
    } else {
        m_tmr2.stop();
    }
}

void MonitorEngine::loadSleepingDrivesPreference()
{
    const auto store = m_context.settings.open();
    if (store->OpenKey(layout::SettingsKey, false) &&
        store->ValueExists(layout::DontWakeSleepingDrives)) {
        m_letSleepingDrivesSleep = store->ReadInteger(layout::DontWakeSleepingDrives) == 1;
    }
}

std::optional<std::int32_t> MonitorEngine::boundedSetting(std::string_view name,
                                                          std::int32_t lowest, std::int32_t highest,
                                                          const std::string& instead)
{
    const auto store = m_context.settings.open();
    if (!store->OpenKey(layout::SettingsKey, false) || !store->ValueExists(name)) {
        return std::nullopt;
    }
    const std::int32_t value = store->ReadInteger(name);
    if (value < lowest || value > highest) {
        throw std::runtime_error("\"" + std::string(name) + "\" is " + std::to_string(value) +
                                 ", not " + std::to_string(lowest) + " to " +
                                 std::to_string(highest) + "; " + instead);
    }
    return value;
}

void MonitorEngine::loadIdleDisksPreference()
{
    if (const auto on =
            boundedSetting(layout::LetIdleDisksSpinDown, std::numeric_limits<std::int32_t>::min(),
                           std::numeric_limits<std::int32_t>::max(), {})) {
        m_letIdleDisksSpinDown = *on == 1;
    }
    if (const auto minutes = boundedSetting(layout::IdleReadMinutes, 1, kMaxIdleReadMinutes,
                                            std::to_string(kDefaultIdleReadInterval.count()) +
                                                " minutes are used")) {
        m_idleReadInterval = std::chrono::minutes(*minutes);
    }
}

void MonitorEngine::loadRepeatProblems()
{
    if (const auto repeat = boundedSetting(layout::RepeatUnchangedProblems, 0, 2,
                                           "problems are raised at every check")) {
        m_context.repeatProblems = static_cast<RepeatProblems>(*repeat);
    }
}

void MonitorEngine::loadWearLevel()
{
    if (const auto level = boundedSetting(layout::WearLevel, 1, 100,
                                          std::to_string(kDefaultWearLevel) + " % is used")) {
        m_context.wearLevel = *level;
    }
}

void MonitorEngine::setIdleDisks(bool letSpinDown, std::chrono::minutes interval)
{
    m_letIdleDisksSpinDown = letSpinDown;
    m_idleReadInterval = interval;
}

bool MonitorEngine::readNow(int row, int n)
{
    DriveState& watch = m_context.drive(n);
    // Off, the poll reads every disk as it always did, and asks the platform nothing.
    const DiskActivitySample activity = m_platform.activity && m_letIdleDisksSpinDown
                                            ? m_platform.activity->sample(n)
                                            : DiskActivitySample{};
    const MonitorClock::time_point now = m_platform.clock();
    if (!ShouldReadDrive(
            {m_letIdleDisksSpinDown, m_idleReadInterval, activity, watch.lastRead, now})) {
        if (m_context.rows.row(row).idleSince.empty()) {
            m_context.rows.setIdleSince(row, QTime::currentTime().toString("HH:mm").toStdString());
        }
        return false;
    }
    // Noted before the read: its own commands are not counted, so the count stays the disk's.
    watch.lastRead = LastRead{now, activity.completedIo};
    m_context.rows.setIdleSince(row, std::string());
    return true;
}

void MonitorEngine::checkMediaGrowth(int row, const TSmartResult& result, const MediaHealth& health)
{
    std::vector<MediaGrowth> grown;
    guarded([&] {
        grown = m_media.update(m_context.settings, result, health, [this](const std::string& text) {
            m_context.services.dialogs.reportError(text);
        });
    });
    if (grown.empty()) {
        return;
    }
    const std::string label = m_context.rows.driveLabel(row);
    for (const MediaGrowth& growth : grown) {
        m_log.add(LogTimeText(QDateTime::currentDateTime()), "Bad sectors grew",
                  label + " " + GrowthText(growth));
    }
    saveLog();
    if (!m_context.rows.row(row).watched) {
        return;
    }
    for (const MediaGrowth& growth : grown) {
        guarded([&] { ActOnMediaGrowth(m_context, row, result.SerialNumber, growth); });
        if (m_context.shutdown.goingDown()) {
            return;
        }
    }
}

void MonitorEngine::setHealthInterval(std::int32_t milliseconds)
{
    if (milliseconds > 0) {
        m_tmr2.start(milliseconds);
    } else {
        m_tmr2.stop();
    }
}

void MonitorEngine::tmr1Timer()
{
    if (m_pollRunning) {
        ++m_skippedTicks; // the previous cycle is still reading
        return;
    }
    if (m_redetecting) {
        finishPollCycle(); // the rows' numbers are about to change
        return;
    }
    std::vector<std::pair<int, int>> targets; // (row, drive number)
    for (int row = 0; row < m_context.rows.size(); ++row) {
        const int n = m_context.rows.row(row).driveNumber;
        if (m_context.knowsDrive(n) && readNow(row, n)) {
            targets.emplace_back(row, n);
        }
    }
    if (targets.empty()) {
        finishPollCycle();
        return;
    }
    startSmartNew(targets);
}

// One poll cycle's worker: reads the drives of `targets` (row, drive number) and hands each
// read back to its row.
void MonitorEngine::startSmartNew(const std::vector<std::pair<int, int>>& targets)
{
    m_pollRunning = true;
    std::vector<DriveRead> drives;
    for (const auto& [row, n] : targets) {
        drives.push_back({n, m_letSleepingDrivesSleep});
    }
    m_workers->read(
        std::move(drives),
        [this, targets, numbering = m_numbering](std::size_t index, int n,
                                                 const std::optional<TSmartResult>& result) {
            if (isOwnRead(numbering, n, result)) {
                applyPollResult(targets.at(index).first, n, result);
            }
        },
        [this] { finishPollCycle(); });
}

void MonitorEngine::applyPollResult(int row, int driveNumber,
                                    const std::optional<TSmartResult>& result)
{
    // A drive left asleep keeps its last temperature and status: the graph and the
    // temperature alarm see no change, neither a failed read nor a cool-down.
    m_context.rows.setAsleep(row, !result);
    if (!result) {
        return;
    }
    DriveState& watch = m_context.drive(driveNumber);
    watch.lastResult = *result;
    noteInHistory(*result);
    const MediaHealth health = MediaHealthOf(*result);
    checkMediaGrowth(row, *result, health);
    const int temperature = result->Temperature;
    m_context.rows.setTemp(row, std::to_string(temperature));
    m_context.rows.setStatus(row, DriveStatus(*result));
    m_context.rows.setMediaProblems(row, MediaProblemsLine(health, m_context.wearLevel));
    const std::int32_t limit = watch.tempLimit;
    if (limit <= 0 || temperature <= 0) {
        return; // no limit known, or no reading: neither an alarm nor a cool-down
    }
    if (temperature <= limit - kTemperatureHysteresis) {
        watch.temperatureAlarm = false; // cooled down: the next excursion alerts again
        return;
    }
    if (temperature <= limit || watch.temperatureAlarm) {
        return; // not above the limit, or this excursion was alerted already
    }
    // Remembered only once an action ran: a drive ticked, or given an action, while already
    // hot still alerts, and a mail that could not be tried yet is tried at the next poll.
    guarded(
        [&] { watch.temperatureAlarm = SmartTemperature(m_context, driveNumber, temperature); });
}

bool MonitorEngine::isOwnRead(std::uint64_t numbering, int driveNumber,
                              const std::optional<TSmartResult>& result)
{
    if (numbering != m_numbering || !m_context.knowsDrive(driveNumber)) {
        return false;
    }
    if (result && !IsSameDrive(m_context.drive(driveNumber).binding, *result)) {
        redetect(); // the number names another disk now: none of this read is its row's
        return false;
    }
    return true;
}

void MonitorEngine::logEvent(const std::string& title, const std::string& description)
{
    m_log.add(LogTimeText(QDateTime::currentDateTime()), title, description);
    saveLog();
}

void MonitorEngine::saveLog()
{
    if (m_logWritable) {
        guarded([&] { m_log.save(m_logFile); });
    }
}

bool MonitorEngine::showsRead(int driveNumber, const TSmartResult& read)
{
    if (m_redetecting) {
        return false; // the number may name another disk by now
    }
    return isOwnRead(m_numbering, driveNumber, read);
}

void MonitorEngine::redetect()
{
    if (m_redetecting || !m_startedUp || m_stopped) {
        return;
    }
    m_redetecting = true;
    ++m_numbering;
    int driveCount = 0;
    guarded([&] { driveCount = m_platform.count->driveCount(); });
    auto found = std::make_shared<std::map<int, DetectedDrive>>();
    if (driveCount <= 0) {
        finishRedetection(0, *found);
        return;
    }
    auto left = std::make_shared<int>(driveCount);
    detectDrives(driveCount,
                 [this, found, left, driveCount](int n, std::optional<DetectedDrive> drive) {
                     if (drive) {
                         found->emplace(n, std::move(*drive));
                     }
                     if (--*left == 0) {
                         finishRedetection(driveCount, *found);
                     }
                 });
}

void MonitorEngine::finishRedetection(int driveCount, const std::map<int, DetectedDrive>& found)
{
    guarded([&] { RebindRows(m_context, driveCount, found); });
    guarded([&] { listDrivesAnew(found); });
    ++m_numbering;
    m_redetecting = false;
    guarded([&] { m_context.services.tray.TaryReNew(false); });
    emit drivesRebound();
    if (m_redetectAgain) { // a disk came or went while this detection was reading
        m_redetectAgain = false;
        redetect();
    }
}

void MonitorEngine::listDrivesAnew(const std::map<int, DetectedDrive>& found)
{
    DriveListModel& rows = m_context.rows;
    for (int row = rows.size() - 1; row >= 0; --row) {
        if (rows.row(row).driveNumber < 0) {
            rows.dropRow(row); // its settings stay: the disk's model brings them back
        }
    }
    rows.sortByDriveNumber();
    std::set<int> listed;
    for (int row = 0; row < rows.size(); ++row) {
        listed.insert(rows.row(row).driveNumber);
    }
    StartNotices notices(m_context, m_log);
    bool logged = false;
    for (const auto& [n, drive] : found) { // in drive-number order, as at start-up
        if (listed.count(n) != 0 || !m_context.knowsDrive(n)) {
            continue;
        }
        DriveState& state = m_context.drive(n);
        state.name = drive.model;
        state.binding = BindingOf(drive.result);
        const int row = rows.addRow(RowOf(drive, m_context.wearLevel));
        const std::string& model = drive.model; // a structured binding is no lambda capture
        guarded([&] {
            const auto store = m_context.settings.open();
            if (store->OpenKey(layout::SettingsKey, false) && store->KeyExists(model)) {
                rows.setWatched(row, true); // its temperature limit is loaded with it
            }
        });
        if (const auto notice = StartNoticeOf(drive.model, drive.result)) {
            logged |= notices.raise(*notice);
        }
    }
    if (logged) {
        saveLog();
    }
}

void MonitorEngine::wholeDisksChanged()
{
    // Not restarted by the burst's later events: the first one's wait bounds the delay.
    if (!m_disksSettle.isActive()) {
        m_disksSettle.start();
    }
}

void MonitorEngine::redetectChangedDisks()
{
    if (!m_startedUp || m_redetecting) {
        m_redetectAgain = true;
        return;
    }
    redetect();
}

void MonitorEngine::noteInHistory(const TSmartResult& result)
{
    if (m_platform.history) {
        guarded([&] { m_platform.history->observe(result); });
    }
}

void MonitorEngine::finishPollCycle()
{
    m_pollRunning = false;
    guarded([&] { m_context.services.tray.TaryReNew(false); });
    emit pollCycleFinished();
}

void MonitorEngine::tmr2Timer()
{
    if (m_healthRunning) {
        return;
    }
    if (m_redetecting) {
        emit healthCheckFinished(); // the next check reads the drives under their new numbers
        return;
    }
    std::vector<DriveRead> drives;
    auto reads = std::make_shared<std::map<int, std::optional<TSmartResult>>>();
    for (int row = 0; row < m_context.rows.size(); ++row) {
        const DriveRow& driveRow = m_context.rows.row(row);
        const int n = driveRow.driveNumber;
        if (!driveRow.watched || !m_context.knowsDrive(n)) {
            continue;
        }
        if (!readNow(row, n)) {
            // Reading it because the check is due would wake it: its last read stands.
            (*reads)[n] = m_context.drive(n).lastResult;
            continue;
        }
        drives.push_back(
            {n, m_letSleepingDrivesSleep && m_context.drive(n).healthSkips < kMaxHealthSkips});
    }
    m_healthRunning = true;
    m_workers->read(
        drives,
        [this, reads, numbering = m_numbering](std::size_t, int n,
                                               const std::optional<TSmartResult>& result) {
            if (!isOwnRead(numbering, n, result)) {
                return;
            }
            (*reads)[n] = result;
            DriveState& watch = m_context.drive(n);
            watch.healthSkips = result ? 0 : watch.healthSkips + 1;
            if (result) {
                watch.lastResult = *result;
                noteInHistory(*result);
            }
        },
        [this, reads, numbering = m_numbering] {
            // Rows bound anew since the reads began: a drive's read may be under another's
            // number, so this check raises nothing, and the next one reads them again.
            guarded([&] {
                if (numbering != m_numbering) {
                    return;
                }
                SmartMessage(m_context, [reads](int n) -> std::optional<TSmartResult> {
                    const auto found = reads->find(n);
                    // A drive watched since the reads began counts as a failed read.
                    return found != reads->end() ? found->second : TSmartResult();
                });
            });
            m_healthRunning = false;
            emit healthCheckFinished();
        });
}

} // namespace tovalin
