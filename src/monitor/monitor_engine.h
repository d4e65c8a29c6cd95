// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The monitoring engine: start-up of the inventory, the 2-second poll (tmr1), the health check
// at the "RTimer" interval (tmr2), and the two watches. It owns the drive list the window
// shows and lives on the window thread; drive reads run on workers.

#include "drive/disk_activity.h"
#include "drive/disk_size_io.h"
#include "drive/drive_count.h"
#include "drive/drive_io.h"
#include "drive/drive_model_lookup.h"
#include "drive_detection.h"
#include "drive_workers.h"
#include "history_sampler.h"
#include "idle_disk_rule.h"
#include "media_watch.h"
#include "monitor_context.h"
#include "settings/event_log.h"
#include "system_power.h"

#include <QObject>
#include <QTimer>
#include <concepts>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace tovalin {

struct MonitorPlatform {
    // Detection's workers share these with the engine: a worker stuck in a drive keeps what it
    // reads through alive.
    MonitorPlatform(std::shared_ptr<DriveIo> drives, std::shared_ptr<DriveModelLookup> models,
                    std::shared_ptr<DiskOpener> disks, SystemPower& power,
                    std::shared_ptr<DriveCount> count)
        : drives(std::move(drives)), models(std::move(models)), disks(std::move(disks)),
          power(power), count(std::move(count))
    {
    }
    // Parts the caller keeps alive until the engine and its workers are gone (tests).
    MonitorPlatform(std::shared_ptr<DriveIo> drives, DriveModelLookup& models, DiskOpener& disks,
                    SystemPower& power, DriveCount& count)
        : MonitorPlatform(std::move(drives), unowned(models), unowned(disks), power, unowned(count))
    {
    }
    // Recorded drives and test tables know both the model texts and how many drives there are.
    template <typename Inventory>
    requires std::derived_from<Inventory, DriveModelLookup> &&
        std::derived_from<Inventory, DriveCount>
        MonitorPlatform(std::shared_ptr<DriveIo> drives, Inventory& inventory, DiskOpener& disks,
                        SystemPower& power)
        : MonitorPlatform(std::move(drives), inventory, disks, power, inventory)
    {
    }

    std::shared_ptr<DriveIo> drives;
    std::shared_ptr<DriveModelLookup> models;
    std::shared_ptr<DiskOpener> disks;
    SystemPower& power;
    std::shared_ptr<DriveCount> count;
    // Whether anyone used a disk since its last read; none where the platform cannot tell
    // (recorded drives), and every disk is then read at every poll.
    std::shared_ptr<DiskActivity> activity;
    std::function<MonitorClock::time_point()> clock = [] { return MonitorClock::now(); };
    // Where every successful read goes to become the drive's history; none keeps none.
    std::shared_ptr<HistorySampler> history;

private:
    template <typename T> static std::shared_ptr<T> unowned(T& part)
    {
        return std::shared_ptr<T>(std::shared_ptr<T>(), &part);
    }
};

class MonitorEngine : public QObject {
    Q_OBJECT

public:
    static constexpr int kPollIntervalMs = 2000;
    // How many health checks in a row may pass over a sleeping drive; the next one reads it
    // anyway, so a failing drive that is always asleep is still checked.
    static constexpr int kMaxHealthSkips = 10;
    // How far below its limit a drive must cool before its temperature alarm re-arms: a drive
    // hovering at its limit alerts once, not at every crossing.
    static constexpr int kTemperatureHysteresis = 2;
    static constexpr int kMaxIdleReadMinutes = 1440;
    // How long after word of a disk coming or going the drives are detected anew: the other
    // disks of a burst (a controller with its disks) come within it, and one detection serves.
    static constexpr int kDiskSettleMs = 300;

    // `settings` stay alive until the engine and its workers are gone (tests).
    MonitorEngine(SettingsStores& settings, MonitorServices services, MonitorPlatform platform,
                  std::filesystem::path logFile, QObject* parent = nullptr);
    // The settings shared: a worker still writing the default settings keeps them alive.
    MonitorEngine(std::shared_ptr<SettingsStores> settings, MonitorServices services,
                  MonitorPlatform platform, std::filesystem::path logFile,
                  QObject* parent = nullptr);
    // Stops both timers and lets running workers go, waiting a second at most.
    ~MonitorEngine() override;

    // Start-up, in order: the log file, detection, and once every drive's detection read is
    // back the poll, the watched rows restored from their keys, their temperature limits, the
    // tray icons, the health timer, then startUpFinished. Returns at once: the reads run on
    // workers, and the rows appear as they come back.
    void startUp();
    bool startedUp() const { return m_startedUp; }
    // The default actions of every listed drive, read afresh and written on a worker (a first
    // start writes a value per attribute); the last settings step of start-up.
    // defaultSettingsWritten follows.
    void writeDefaultSettings();
    // Both timers off for good, as a confirmed close does; a start-up still reading its drives
    // then starts neither.
    void stop();

    // "Apply" holds the poll while it works.
    void pausePoll() { m_tmr1.stop(); }
    // A new health-check interval saved by the user: a non-zero one runs the check at that
    // interval from now on (started if it was off), 0 stops it.
    void setHealthInterval(std::int32_t milliseconds);
    void resumePoll() { m_tmr1.start(); }
    // "Don't wake sleeping drives" as the user saved it: on, the poll and the health check ask
    // an ATA drive's power mode first and leave a drive in standby unread; off, they read
    // every drive every time.
    void setLetSleepingDrivesSleep(bool on) { m_letSleepingDrivesSleep = on; }
    bool letsSleepingDrivesSleep() const { return m_letSleepingDrivesSleep; }
    // "Let idle disks spin down" and the idle read interval as the user saved them: on, the
    // poll and the health check leave a rotating disk nobody used since its last read alone
    // until it is used or the interval has passed; off, they read every disk every time.
    void setIdleDisks(bool letSpinDown, std::chrono::minutes interval);
    bool letsIdleDisksSpinDown() const { return m_letIdleDisksSpinDown; }
    // "Repeat an unchanged problem" as the user saved it, from the next health check on.
    void setRepeatProblems(RepeatProblems repeat) { m_context.repeatProblems = repeat; }
    RepeatProblems repeatProblems() const { return m_context.repeatProblems; }
    std::chrono::minutes idleReadInterval() const { return m_idleReadInterval; }

    // One poll tick and one health-check tick, as the timers run them. While the drives are
    // detected anew, neither reads anything.
    void tmr1Timer();
    void tmr2Timer();

    // Detects every drive number again and binds each row to the number its disk has now
    // (drive_rebinding.h); the rows of disks that went are removed and disks that came are
    // listed; drivesRebound follows. A read whose disk is not its row's asks for
    // it: the disks were numbered anew. Reads begun before are dropped when they come back.
    void redetect();
    bool redetecting() const { return m_redetecting; }
    // Whole disks came or went (DiskEvents::wholeDisksChanged): redetect() once the burst is
    // over; after start-up, or after the detection under way, when either still runs.
    void wholeDisksChanged();
    // Whether a read of `driveNumber` for the window's pages may be shown under its row: the
    // disk it read is the one the number is bound to. One that is not asks for redetect().
    bool showsRead(int driveNumber, const TSmartResult& read);

    DriveListModel& driveList() { return m_context.rows; }
    MonitorContext& context() { return m_context; }
    EventLog& eventLog() { return m_log; }
    // Adds an event of the window's own (a self-test started) to the log, and saves it.
    void logEvent(const std::string& title, const std::string& description);
    const QTimer& pollTimer() const { return m_tmr1; }
    const QTimer& healthTimer() const { return m_tmr2; }
    bool pollRunning() const { return m_pollRunning; }
    bool healthCheckRunning() const { return m_healthRunning; }
    int skippedPollTicks() const { return m_skippedTicks; }
    bool waitForWorkers(std::chrono::milliseconds limit) const
    {
        return m_workers->waitIdle(limit);
    }

signals:
    void startUpFinished();
    void defaultSettingsWritten();
    void pollCycleFinished();
    void healthCheckFinished();
    void drivesRebound();

private:
    void startSmartNew(const std::vector<std::pair<int, int>>& targets);
    void applyPollResult(int row, int driveNumber, const std::optional<TSmartResult>& result);
    // Whether a read begun under numbering `numbering` may be used: the rows were not bound
    // anew since, and it is of the disk `driveNumber` is bound to. One of another disk asks for
    // redetect().
    bool isOwnRead(std::uint64_t numbering, int driveNumber,
                   const std::optional<TSmartResult>& result);
    void finishRedetection(int driveCount, const std::map<int, DetectedDrive>& found);
    void redetectChangedDisks();
    // The list as the disks are now, once the rows are bound anew: the rows of disks that went
    // go, the rows take their disks' order, and a disk no row is bound to gets its row as at
    // start-up (watched when its model's key is there, with its start-up notices).
    void listDrivesAnew(const std::map<int, DetectedDrive>& found);
    // Reads drives 0 to `driveCount` - 1 as detection does, each on a worker of its own, and
    // hands each back on the window thread, in the order they come.
    using DetectedBack = std::function<void(int driveNumber, std::optional<DetectedDrive> drive)>;
    void detectDrives(int driveCount, const DetectedBack& back);
    void finishPollCycle();
    // The start-up's steps once the settings file is there.
    void loadLogAndDetect();
    // Saves the event log, unless it could not be read at start-up: then it is never saved over.
    void saveLog();
    void noteInHistory(const TSmartResult& result);
    // Loads the log file when there is one; false when it is there but cannot be read (the
    // failure is reported, and the file must then not be saved over).
    bool loadEventLog();
    // Detection's reads, one worker per drive number.
    void SmartDetect(bool logRead);
    // The rest of start-up, once detection has every drive back.
    void finishStartUp();
    void restoreWatchedRows();
    void loadTemperatureLimits();
    void loadTemperatureLimit(SettingsStore& store, int row);
    void setUpHealthTimer();
    void loadSleepingDrivesPreference();
    void loadIdleDisksPreference();
    void loadWearLevel();
    void loadRepeatProblems();
    // A whole number in the program's key from `lowest` to `highest`; nothing when it is
    // absent. One out of range throws, saying it and what is used `instead`.
    std::optional<std::int32_t> boundedSetting(std::string_view name, std::int32_t lowest,
                                               std::int32_t highest, const std::string& instead);
    // A fresh read of the drive of `row`: its counts of damaged media compared with the last
    // ones stored; each growth logged, and acted on when the drive is watched.
    void checkMediaGrowth(int row, const TSmartResult& result, const MediaHealth& health);
    // Whether drive `n` is to be read now; an idle disk left alone is marked on `row`, and a
    // drive to read has its activity noted as its last read's.
    bool readNow(int row, int n);
    // Runs a step; a failure it raises goes to the general error handler and ends that step only.
    template <typename Step> void guarded(Step step);

    std::shared_ptr<SettingsStores> m_settingsOwner; // none when the caller keeps them
    MonitorContext m_context;
    MonitorPlatform m_platform;
    std::filesystem::path m_logFile;
    EventLog m_log;
    QTimer m_tmr1;
    QTimer m_tmr2;
    std::unique_ptr<DriveWorkers> m_workers;
    std::unique_ptr<StartUpDetection> m_detection;
    bool m_startedUp = false;
    bool m_stopped = false;
    bool m_pollRunning = false;
    bool m_healthRunning = false;
    int m_skippedTicks = 0;
    // Counts the bindings of rows to drive numbers: a read begun under another is dropped.
    std::uint64_t m_numbering = 0;
    bool m_redetecting = false;
    // Disks came or went while the drives could not be detected anew: once they can, they are.
    bool m_redetectAgain = false;
    QTimer m_disksSettle;
    // What the watches remember of one drive between their runs.
    MediaWatch m_media;
    bool m_logWritable = false;
    bool m_letSleepingDrivesSleep = true;
    bool m_letIdleDisksSpinDown = true;
    std::chrono::minutes m_idleReadInterval = kDefaultIdleReadInterval;
};

} // namespace tovalin
