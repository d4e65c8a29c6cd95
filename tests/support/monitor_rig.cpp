// SPDX-License-Identifier: GPL-3.0-or-later
#include "monitor_rig.h"

#include "drive/fixed_disk_size.h"
#include "settings/settings_layout.h"
#include "started_engine.h"

#include <QSignalSpy>
#include <QTest>
#include <cerrno>

namespace tovalin::testing {

namespace {

// Sets up a monitor on made-up drives and drives it step by step. A RigDrive is turned into
// recorded sectors, and setDrive() enters it in the model table, the size table and the recorded
// drives under one number, so the three agree. The engine is made by the first engine() call, so
// settings and drives it must find at its start are written before that. poll() and healthCheck()
// then call a timer method and wait for the signal that ends its work.
RecordedSectors sectorsOf(const RigDrive& drive)
{
    SectorBuilder builder;
    // Only a serial number that was not given gets the "S-" default; an empty one stays empty, for
    // a disk that reports none.
    builder.model(drive.model).serial(drive.serial.value_or("S-" + drive.model)).firmware("1");
    builder.sectors(1000);
    // The cast is to an unsigned type, so temperatures should be 0 or more: -5 would wrap to
    // 18446744073709551611.
    builder.add({194, false, 100, 100, 0, static_cast<std::uint64_t>(drive.temperature)});
    for (const auto& attribute : drive.attributes) {
        builder.add(attribute);
    }
    return RecordedSectors::fromBytes(builder.identify(), builder.attributes(),
                                      builder.thresholds());
}

} // namespace

std::unique_ptr<DiskSizeIo> FixedSizes::openDisk(int driveNumber)
{
    const auto found = sizes.find(driveNumber);
    return found == sizes.end() ? nullptr : std::make_unique<FixedDiskSize>(found->second);
}

MonitorRig::MonitorRig() = default;
MonitorRig::~MonitorRig() = default;

// The recorded verdict registers are not touched, so a verdict set earlier outlasts a new drive at
// this number and a call of setTemperature().
void MonitorRig::setDrive(int driveNumber, const RigDrive& drive)
{
    m_drives[driveNumber] = drive;
    models.models[driveNumber] = drive.model;
    sizes.sizes[driveNumber] = 500'107'862'016;
    drives->drive(driveNumber).openErrorCode = 0; // a number whose disk went may have one again
    drives->drive(driveNumber).devices[0] = sectorsOf(drive);
    drives->drive(driveNumber).deviceName = drive.deviceName;
}

void MonitorRig::setDrives(const std::vector<RigDrive>& table)
{
    // Read before the loop, since setDrive() can raise the count. With 3 drives before and a table
    // of 1, drive 0 is set and numbers 1 and 2 are taken away.
    const int before = models.driveCount();
    for (std::size_t n = 0; n < table.size(); ++n) {
        setDrive(static_cast<int>(n), table[n]);
    }
    for (int n = static_cast<int>(table.size()); n < before; ++n) {
        m_drives.erase(n);
        models.models.erase(n);
        sizes.sizes.erase(n);
        // A fresh record drops the old sectors and verdict as well, and its open fails with ENODEV
        // until setDrive() clears the error code.
        RecordedDrive gone;
        gone.openErrorCode = ENODEV;
        drives->setDrive(n, std::move(gone));
    }
}

void MonitorRig::setVerdict(int driveNumber,
                            std::optional<std::pair<std::uint8_t, std::uint8_t>> answer)
{
    drives->drive(driveNumber).verdictRegisters = answer;
}

void MonitorRig::setTemperature(int driveNumber, int temperature)
{
    // Throws std::out_of_range for a number that has no drive.
    RigDrive drive = m_drives.at(driveNumber);
    drive.temperature = temperature;
    setDrive(driveNumber, drive);
}

MonitorEngine& MonitorRig::engine()
{
    if (!m_engine) {
        MonitorPlatform platform{drives, models, sizes, power};
        platform.activity = activity;
        // Both clocks read the rig's members at each call, so a test that moves `now` or `wallNow`
        // moves time for a running engine. m_engine is the rig's last member and is destroyed
        // first, while these still exist.
        platform.clock = [this] { return now; };
        platform.history = std::make_shared<HistorySampler>(history, [this] { return wallNow; });
        m_engine =
            std::make_unique<MonitorEngine>(settingsFile, user.services(), platform, logFile);
    }
    return *m_engine;
}

void MonitorRig::startUp()
{
    // A failed QVERIFY returns from this function, not from the test that called it.
    QVERIFY(StartUpAndWait(engine()));
}

SettingsStore& MonitorRig::settings()
{
    // Each call replaces the store, so a reference from an earlier call is no longer valid.
    m_store = settingsFile.open();
    return *m_store;
}

void MonitorRig::writeDriveSetting(const std::string& model, const std::string& name,
                                   const std::string& text)
{
    // A separate handle, closed on return, leaves the key open in the settings() store as it was.
    auto store = settingsFile.open();
    store->OpenKey(layout::DriveKey(model), true);
    store->WriteString(name, text);
}

void MonitorRig::writeDriveSetting(const std::string& model, const std::string& name, int number)
{
    auto store = settingsFile.open();
    store->OpenKey(layout::DriveKey(model), true);
    store->WriteInteger(name, number);
}

void MonitorRig::writeSetting(const std::string& name, int number)
{
    auto store = settingsFile.open();
    store->OpenKey(layout::SettingsKey, true);
    store->WriteInteger(name, number);
}

void MonitorRig::writeSetting(const std::string& name, const std::string& text)
{
    auto store = settingsFile.open();
    store->OpenKey(layout::SettingsKey, true);
    store->WriteString(name, text);
}

bool MonitorRig::poll()
{
    // The spy must exist before the timer method runs, since the signal may come during that call.
    // wait() sees only later signals, so the count is checked first; false means none came within
    // 5 seconds.
    QSignalSpy finished(&engine(), &MonitorEngine::pollCycleFinished);
    engine().tmr1Timer();
    return finished.count() > 0 || finished.wait(5000);
}

bool MonitorRig::healthCheck()
{
    QSignalSpy finished(&engine(), &MonitorEngine::healthCheckFinished);
    engine().tmr2Timer();
    return finished.count() > 0 || finished.wait(5000);
}

} // namespace tovalin::testing
