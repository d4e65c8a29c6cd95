// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A whole monitor on replayed drives: a real settings file in a temporary folder, drives
// built from sectors, model texts and sizes from tables, and the scripted user.

#include "drive/disk_size_io.h"
#include "drive/drive_count.h"
#include "drive/drive_model_lookup.h"
#include "monitor/history_recorder.h"
#include "monitor/monitor_engine.h"
#include "scripted_user.h"
#include "sector_builder.h"
#include "settings/sqlite_settings.h"
#include "support/fake_drive_io.h"
#include "temp_folder.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace tovalin::testing {

// The machine's drives as a table: drive numbers up to the highest one in it, each with its
// model text (none for a number not in it).
class TableModels final : public DriveModelLookup, public DriveCount {
public:
    std::string GetDriveModel(int driveNumber) override
    {
        const auto found = models.find(driveNumber);
        return found == models.end() ? std::string() : found->second;
    }
    int driveCount() override { return models.empty() ? 0 : models.rbegin()->first + 1; }
    std::map<int, std::string> models;
};

class FixedSizes final : public DiskOpener {
public:
    std::unique_ptr<DiskSizeIo> openDisk(int driveNumber) override;
    std::map<int, std::int64_t> sizes;
};

// A drive for the rig: its model, its temperature (attribute 194) and further attributes; its
// serial number ("S-" and the model unless given; empty for a disk that gives none) and the
// kernel's name of its device (none unless given).
struct RigDrive {
    std::string model;
    int temperature = 35;
    std::vector<AttributeSpec> attributes;
    std::optional<std::string> serial{};
    std::string deviceName{};
};

class MonitorRig {
public:
    MonitorRig();
    ~MonitorRig();

    // Puts a drive at `driveNumber` (replacing what was there): model text, size, sectors.
    void setDrive(int driveNumber, const RigDrive& drive);
    void setTemperature(int driveNumber, int temperature);
    // The LBA Mid and High registers of the drive's answer to SMART RETURN STATUS (4Fh/C2h
    // passed, F4h/2Ch failing); none: an answer without registers, as until this is called.
    void setVerdict(int driveNumber, std::optional<std::pair<std::uint8_t, std::uint8_t>> answer);
    // The machine's whole table of drives, drive 0 first: a number past its end has no drive.
    void setDrives(const std::vector<RigDrive>& table);

    MonitorEngine& engine();             // made on first use, after the drives and settings are set
    void restart() { m_engine.reset(); } // the next engine() is the program's next start
    void startUp();                      // startUp() and writeDefaultSettings(), waited for
    SettingsStore& settings();           // a handle for the test's own reads and writes
    void writeDriveSetting(const std::string& model, const std::string& name,
                           const std::string& text);
    void writeDriveSetting(const std::string& model, const std::string& name, int number);
    void writeSetting(const std::string& name, int number);
    void writeSetting(const std::string& name, const std::string& text);

    // Runs one poll or health check and waits for it on the event loop.
    bool poll();
    bool healthCheck();

    TempFolder folder;
    std::shared_ptr<FakeDriveIo> drives = std::make_shared<FakeDriveIo>();
    TableModels models;
    FixedSizes sizes;
    ScriptedUser user;
    ScriptedPower power;
    SqliteSettings settingsFile{folder / "settings.db"};
    std::filesystem::path logFile = folder / "Tovalin.log";
    // Whether the disks were used, when a test sets it (else the platform cannot tell), and
    // the monitor's clock, which moves only when a test moves it.
    std::shared_ptr<DiskActivity> activity;
    MonitorClock::time_point now{};
    // The wall clock the drives' history is sampled by, and the history's recorder, which
    // stores into the rig's settings file (problems it meets are kept in historyProblems).
    std::chrono::system_clock::time_point wallNow{std::chrono::sys_days{std::chrono::year_month_day{
        std::chrono::year{2026}, std::chrono::month{12}, std::chrono::day{1}}}};
    std::vector<std::string> historyProblems;
    std::shared_ptr<HistoryRecorder> history = std::make_shared<HistoryRecorder>(
        folder / "settings.db", [this](const std::string& problem) {
            historyProblems.push_back(problem); // the recorder's one thread
        });

private:
    std::map<int, RigDrive> m_drives;
    std::unique_ptr<SettingsStore> m_store;
    std::unique_ptr<MonitorEngine> m_engine;
};

} // namespace tovalin::testing
