// SPDX-License-Identifier: GPL-3.0-or-later
// Drives' history under the monitoring engine, with the real settings file across restarts:
// a sample at start-up and then one an hour, each with the temperature's range since the one
// before, kept by serial number whatever the drive's number.

#include "support/monitor_rig.h"

#include <QTest>

using namespace tovalin;
using namespace tovalin::testing;
using namespace std::chrono_literals;

namespace {

RigDrive pending(std::uint64_t count, int temperature)
{
    return {"PENDING", temperature, {{197, false, 100, 100, 0, count}}};
}

std::vector<HistorySample> samplesOf(MonitorRig& rig, const std::string& serial)
{
    if (!rig.history->waitIdle(5s)) {
        return {};
    }
    return DriveHistory(rig.settingsFile.file())
        .read(serial, 0, std::numeric_limits<std::int64_t>::max())
        .samples;
}

std::int64_t rawOf(const HistorySample& sample, int id)
{
    for (const AttributeSample& attribute : sample.attributes) {
        if (attribute.id == id) {
            return attribute.raw;
        }
    }
    return -1;
}

} // namespace

class HistorySamplingTest : public QObject {
    Q_OBJECT

private slots:
    void startUpThenHourlyWithTheTemperatureRangeAcrossRestartsAndRenumbering();
};

void HistorySamplingTest::startUpThenHourlyWithTheTemperatureRangeAcrossRestartsAndRenumbering()
{
    MonitorRig rig;
    rig.setDrive(0, pending(0, 35));
    rig.startUp();
    QVERIFY(rig.poll());
    const auto started = rig.wallNow;
    // Polls within the hour store nothing, but their temperatures count.
    for (const auto& [minutes, temperature] :
         std::vector<std::pair<int, int>>{{10, 44}, {30, 38}, {55, 40}}) {
        rig.wallNow = started + std::chrono::minutes(minutes);
        rig.setDrive(0, pending(0, temperature));
        QVERIFY(rig.poll());
    }
    QCOMPARE(samplesOf(rig, "S-PENDING").size(), std::size_t(1));
    rig.wallNow = started + 61min;
    rig.setDrive(0, pending(8, 41));
    QVERIFY(rig.poll());
    std::vector<HistorySample> samples = samplesOf(rig, "S-PENDING");
    QCOMPARE(samples.size(), std::size_t(2));
    QCOMPARE(samples[0].temperatureLow, std::optional<std::int32_t>(35));
    QCOMPARE(samples[1].temperatureLow, std::optional<std::int32_t>(38));
    QCOMPARE(samples[1].temperatureHigh, std::optional<std::int32_t>(44));
    QCOMPARE(rawOf(samples[1], 197), std::int64_t(8));
    QCOMPARE(samples[1].taken - samples[0].taken, std::int64_t(61 * 60));

    // A restart ten minutes later takes no start-up sample; one three hours later does, and
    // the drive, now number 1, keeps its history by serial number.
    rig.restart();
    rig.wallNow = started + 71min;
    rig.startUp();
    QVERIFY(rig.poll());
    QCOMPARE(samplesOf(rig, "S-PENDING").size(), std::size_t(2));
    rig.restart();
    rig.wallNow = started + 4h;
    rig.setDrive(0, {"OTHER", 30, {}});
    rig.setDrive(1, pending(16, 36));
    rig.startUp();
    QVERIFY(rig.poll());
    samples = samplesOf(rig, "S-PENDING");
    QCOMPARE(samples.size(), std::size_t(3));
    QCOMPARE(rawOf(samples[2], 197), std::int64_t(16));
    QCOMPARE(samplesOf(rig, "S-OTHER").size(), std::size_t(1));
    QVERIFY(rig.historyProblems.empty());
}

QTEST_GUILESS_MAIN(HistorySamplingTest)
#include "history_sampling_test.moc"
