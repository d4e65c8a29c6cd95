// SPDX-License-Identifier: GPL-3.0-or-later
// A replayed NVMe drive next to a replayed ATA drive, watched by the real monitoring engine as
// `tovalin --replay` wires it: its row, temperature and status, its default actions, a spare
// below its threshold raising the start-up notice and the health action.

#include "monitor/monitor_engine.h"
#include "platform/recorded/replayed_drives.h"
#include "settings/settings_layout.h"
#include "settings/sqlite_settings.h"
#include "support/scripted_user.h"
#include "support/started_engine.h"
#include "support/temp_folder.h"

#include <QSignalSpy>
#include <QTest>

using namespace tovalin;
using namespace tovalin::testing;

namespace {

namespace fs = std::filesystem;

const fs::path kAtaDrive = fs::path(TOVALIN_FIXTURES) / "ata" / "WDC_WD5000AAKS--00TMA0-12.01C01";
const fs::path kNvmeDrive = fs::path(TOVALIN_FIXTURES) / "nvme" / "QEMU_NVMe_Ctrl--TVN-0001";
const std::string kAtaModel = "WDC WD5000AAKS-00TMA0";
const std::string kNvmeModel = "QEMU NVMe Ctrl";

// The QEMU recording with its spare at 5 % against a threshold of 10 % and 256 GB of capacity.
fs::path nvmeWithFailingSpare(const TempFolder& folder)
{
    const fs::path copy = folder / "nvme";
    fs::copy(kNvmeDrive, copy);
    std::string identify = ReadFileBytes(copy / RecordedNvme::kIdentifyFile);
    std::string log = ReadFileBytes(copy / RecordedNvme::kSmartLogFile);
    identify[NvmeIdentifyLayout::kTotalCapacityOffset + 4] = 0x3C; // 0x3C'0000'0000 bytes
    log[NvmeSmartLogLayout::kAvailableSpare] = 5;
    log[NvmeSmartLogLayout::kAvailableSpareThreshold] = 10;
    for (const char* name : {RecordedNvme::kIdentifyFile, RecordedNvme::kSmartLogFile}) {
        fs::remove(copy / name);
    }
    WriteFileBytes(copy / RecordedNvme::kIdentifyFile, identify);
    WriteFileBytes(copy / RecordedNvme::kSmartLogFile, log);
    return copy;
}

} // namespace

class ReplayedNvmeMonitorTest : public QObject {
    Q_OBJECT

private slots:
    void nvmeDriveBesideAnAtaDrive();
};

void ReplayedNvmeMonitorTest::nvmeDriveBesideAnAtaDrive()
{
    TempFolder folder;
    ReplayedDrives replayed({nvmeWithFailingSpare(folder), kAtaDrive});
    QVERIFY(replayed.problems().empty());
    SqliteSettings settings(folder / "settings.db");
    {
        auto store = settings.open();
        store->OpenKey(layout::SettingsKey, true);
        store->WriteInteger("MessageWhenStart", 1);
        store->WriteInteger("Log", 1);
    }
    ScriptedUser user;
    ScriptedPower power;
    MonitorEngine engine(settings, user.services(),
                         MonitorPlatform{replayed.drives(), replayed, replayed, power},
                         folder / "Tovalin.log");
    QVERIFY(StartUpAndWait(engine));

    const DriveListModel& rows = engine.driveList();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.row(0).caption, kNvmeModel);
    QCOMPARE(rows.row(0).capacity, std::string("240 GB"));
    QCOMPARE(rows.row(0).temp, std::string("50"));
    QCOMPARE(rows.row(0).status, std::string("Warning"));
    QCOMPARE(rows.row(1).caption, kAtaModel);
    QCOMPARE(rows.row(1).status, std::string("OK"));

    // The start-up notice and the event log name the failing field.
    QCOMPARE(user.popups, (std::vector<Popup>{
                              {"Hard Disk " + kNvmeModel + "  Warning Please check", "Tovalin"}}));
    const auto& records = engine.eventLog().records();
    QCOMPARE(records.size(), std::size_t{1});
    QCOMPARE(records[0].Title, std::string("Failing Now"));
    QCOMPARE(records[0].Description, kNvmeModel + " Available Spare");

    // Every health field has its action under its display name, as ATA attributes do.
    {
        auto store = settings.open();
        QVERIFY(store->OpenKey(layout::DriveKey(kNvmeModel), false));
        for (const char* name : {"Critical Warning", "Available Spare", "Percentage Used",
                                 "Media and Data Integrity Errors", "Power On Hours"}) {
            QVERIFY2(store->ValueExists(name), name);
            QCOMPARE(store->ReadString(name), std::string("Show message"));
        }
        store->WriteString("Available Spare", "Send mail");
    }

    // The poll keeps the row's temperature; the health check acts on the failing spare.
    engine.driveList().setTemp(0, "0");
    QSignalSpy polled(&engine, &MonitorEngine::pollCycleFinished);
    engine.tmr1Timer();
    QVERIFY(polled.count() > 0 || polled.wait(5000));
    QCOMPARE(rows.row(0).temp, std::string("50"));

    engine.driveList().setWatched(0, true); // the user ticks the NVMe drive's row
    user.events.clear();
    QSignalSpy checked(&engine, &MonitorEngine::healthCheckFinished);
    engine.tmr2Timer();
    QVERIFY(checked.count() > 0 || checked.wait(5000));
    QCOMPARE(user.events,
             (std::vector<std::string>{"mail " + kNvmeModel + "Message: Available Spare"}));
}

QTEST_GUILESS_MAIN(ReplayedNvmeMonitorTest)
#include "replayed_nvme_monitor_test.moc"
