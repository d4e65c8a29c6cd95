// SPDX-License-Identifier: GPL-3.0-or-later
#include "prometheus_metrics.h"

#include "drive/attribute_state.h"
#include "drive/latin1.h"
#include "drive/media_health.h"
#include "drive/scsi_result.h"
#include "prometheus_text.h"
#include "smartmon_attributes.h"

#include <algorithm>
#include <array>
#include <set>
#include <string_view>

namespace tovalin {

namespace {

constexpr std::array<std::string_view, 5> kStates{kStateOk, kStateAlwaysPasses, kStateWarning,
                                                  kStateFailedInPast, kStateFailingNow};

// The id of the temperature attribute that TSmartResult's Temperature comes from.
constexpr int kAtaTemperatureId = 194;

// smartctl's device type, which the script puts in its "type" label.
std::string deviceType(DriveKind kind)
{
    switch (kind) {
    case DriveKind::Nvme:
        return "nvme";
    case DriveKind::Scsi:
        return "scsi";
    case DriveKind::Ata:
        break;
    }
    return "sat";
}

class MetricsBuilder {
public:
    explicit MetricsBuilder(std::int64_t runTime) : m_runTime(runTime) {}

    void add(const MetricsDrive& drive)
    {
        const std::string disk = Utf8OrLatin1(drive.disk);
        const PrometheusLabels own{{"drive", std::to_string(drive.driveNumber)}, {"disk", disk}};
        m_out.sample(m_asleep, own, drive.asleep ? 1 : 0);
        const TSmartResult& r = drive.result;
        m_out.sample(m_driveInfo,
                     {{"drive", std::to_string(drive.driveNumber)},
                      {"disk", disk},
                      {"type", deviceType(drive.kind)},
                      {"model", Latin1ToUtf8(drive.readOk ? r.ModelNumber : drive.listedModel)},
                      {"serial", Latin1ToUtf8(drive.readOk ? r.SerialNumber : "")},
                      {"firmware", Latin1ToUtf8(drive.readOk ? r.FirmwareRev : "")}},
                     1);
        if (drive.asleep) {
            const PrometheusLabels labels = smartmonLabels(drive);
            m_out.sample(m_smartctlRun, labels, m_runTime);
            m_out.sample(m_deviceActive, labels, 0);
            return;
        }
        m_out.sample(m_readSuccess, own, drive.readOk ? 1 : 0);
        if (!drive.readOk) {
            return;
        }
        addSmartmonDevice(drive);
        if (drive.kind == DriveKind::Nvme || hasAttribute(r, kAtaTemperatureId) ||
            (drive.kind == DriveKind::Scsi && hasSlotNamed(r, "Temperature"))) {
            m_out.sample(m_temperature, own, r.Temperature);
        }
        m_out.sample(m_failing, own, r.FailingCount);
        m_out.sample(m_warning, own, r.WarningCount);
        addMediaHealth(drive, own);
        if (drive.kind == DriveKind::Nvme) {
            addSmartmonNvmeFields(drive);
        } else if (drive.kind == DriveKind::Scsi) {
            addSmartmonScsiFields(drive);
        }
        std::set<int> seen;
        for (int slot = 0; slot < r.AttributeCount && slot < kSmartSlots; ++slot) {
            // A table naming an id twice would give duplicate series, which spoil the file;
            // the first entry counts, as in the drive list.
            if (!seen.insert(r.AttrId[slot]).second) {
                continue;
            }
            addAttributeStates(drive, slot);
            if (drive.kind == DriveKind::Ata) {
                addSmartmonAttribute(drive, slot);
            }
        }
    }

    std::string text() const { return m_out.text(); }

private:
    static bool hasSlotNamed(const TSmartResult& r, std::string_view name)
    {
        const auto end = r.AttrName.begin() + std::clamp(r.AttributeCount, 0, kSmartSlots);
        return std::find(r.AttrName.begin(), end, name) != end;
    }
    static bool hasAttribute(const TSmartResult& r, int id)
    {
        const auto end = r.AttrId.begin() + std::clamp(r.AttributeCount, 0, kSmartSlots);
        return std::find(r.AttrId.begin(), end, id) != end;
    }

    static bool failingNow(const TSmartResult& r)
    {
        const auto end = r.AttrState.begin() + std::clamp(r.AttributeCount, 0, kSmartSlots);
        return std::find(r.AttrState.begin(), end, kStateFailingNow) != end;
    }

    static PrometheusLabels smartmonLabels(const MetricsDrive& drive)
    {
        return {{"disk", Utf8OrLatin1(drive.disk)}, {"type", deviceType(drive.kind)}};
    }

    void addSmartmonDevice(const MetricsDrive& drive)
    {
        const TSmartResult& r = drive.result;
        const PrometheusLabels labels = smartmonLabels(drive);
        m_out.sample(m_smartctlRun, labels, m_runTime);
        // A drive that answered the read is awake (a sleeping one is not read).
        m_out.sample(m_deviceActive, labels, 1);
        // smartctl names a SAS/SCSI disk by vendor, product and revision, the others by model and
        // firmware. The read keeps "VENDOR PRODUCT": a T10 vendor identification is one word.
        const bool scsi = drive.kind == DriveKind::Scsi;
        const std::string model = Latin1ToUtf8(r.ModelNumber);
        const std::size_t space = model.find(' ');
        const std::string vendor = !scsi ? "" : model.substr(0, space);
        const std::string product =
            !scsi || space == std::string::npos ? "" : model.substr(space + 1);
        m_out.sample(m_deviceInfo,
                     {{"disk", Utf8OrLatin1(drive.disk)},
                      {"type", deviceType(drive.kind)},
                      {"vendor", vendor},
                      {"product", product},
                      {"revision", scsi ? Latin1ToUtf8(r.FirmwareRev) : ""},
                      {"lun_id", ""},
                      {"model_family", ""},
                      {"device_model", scsi ? "" : model},
                      {"serial_number", Latin1ToUtf8(r.SerialNumber)},
                      {"firmware_version", scsi ? "" : Latin1ToUtf8(r.FirmwareRev)}},
                     1);
        // An ATA drive answers SMART READ DATA only with S.M.A.R.T. enabled; an NVMe
        // controller always keeps its health log.
        m_out.sample(m_smartAvailable, labels, 1);
        m_out.sample(m_smartEnabled, labels, 1);
        // The drive's own verdict, as smartctl -H gives it to the script (SMART RETURN STATUS,
        // or NVMe's critical warning). Where the drive gives none (a bridge that drops the
        // registers), whether an attribute is below its threshold now, our "Failing Now": that
        // is what the drive judges by.
        const bool healthy =
            r.Verdict == DriveVerdict::Unknown ? !failingNow(r) : r.Verdict == DriveVerdict::Passed;
        m_out.sample(m_smartHealthy, labels, healthy ? 1 : 0);
    }

    // The script reads NVMe drives as SCSI ones, whose few values it files under the ids of
    // the ATA attributes that mean the same.
    void addSmartmonNvmeFields(const MetricsDrive& drive)
    {
        const TSmartResult& r = drive.result;
        const auto raw = [&](std::string_view name, int id, std::int64_t value) {
            PrometheusLabels labels = smartmonLabels(drive);
            labels.emplace_back("smart_id", std::to_string(id));
            m_out.sample(family(name, "_raw_value"), labels, value);
        };
        raw("temperature_celsius", 194, r.Temperature);
        raw("power_on_hours", 9, r.HoursRunning);
        raw("power_cycle_count", 12, r.PowerCycles);
    }

    // The series the script's SCSI branch files under ATA attribute ids, from the slots a
    // SAS/SCSI read fills; one the disk does not report is left out, as the script does.
    void addSmartmonScsiFields(const MetricsDrive& drive)
    {
        const TSmartResult& r = drive.result;
        const auto raw = [&](std::string_view slotName, std::string_view name, int id) {
            for (int slot = 0; slot < std::clamp(r.AttributeCount, 0, kSmartSlots); ++slot) {
                if (r.AttrName[static_cast<std::size_t>(slot)] == slotName) {
                    PrometheusLabels labels = smartmonLabels(drive);
                    labels.emplace_back("smart_id", std::to_string(id));
                    m_out.sample(family(name, "_raw_value"), labels,
                                 r.AttrRaw[static_cast<std::size_t>(slot)]);
                    return;
                }
            }
        };
        raw("Temperature", "temperature_celsius", 194);
        raw("Accumulated Start-Stop Cycles", "power_cycle_count", 12);
        raw(kScsiGrownDefectsName, "grown_defects_count", -1);
    }

    void addSmartmonAttribute(const MetricsDrive& drive, int slot)
    {
        const TSmartResult& r = drive.result;
        const auto attribute = SmartmonAttributeFor(r.AttrId[slot]);
        if (!attribute) {
            return;
        }
        PrometheusLabels labels = smartmonLabels(drive);
        labels.emplace_back("smart_id", std::to_string(r.AttrId[slot]));
        m_out.sample(family(attribute->name, "_value"), labels, r.AttrCurrent[slot]);
        m_out.sample(family(attribute->name, "_worst"), labels, r.AttrWorst[slot]);
        m_out.sample(family(attribute->name, "_threshold"), labels, r.AttrThreshold[slot]);
        m_out.sample(family(attribute->name, "_raw_value"), labels,
                     attribute->shownRaw(r.AttrRaw[slot]));
    }

    // The counts of damaged media, as the window reads them (packed raw values by their low
    // 16 bits): what to alert on even while every threshold passes.
    void addMediaHealth(const MetricsDrive& drive, const PrometheusLabels& own)
    {
        const MediaHealth health = MediaHealthOf(drive.result);
        std::set<MediaCounter> seen;
        for (const MediaCount& count : health.counts) {
            if (!seen.insert(count.counter).second) {
                continue; // a table naming an id twice: the first entry counts
            }
            PrometheusLabels labels = own;
            labels.emplace_back("kind", std::string(CounterLabel(count.counter)));
            m_out.sample(m_badSectors, labels, static_cast<std::int64_t>(count.count));
        }
        if (health.percentageUsed) {
            m_out.sample(m_percentageUsed, own, *health.percentageUsed);
        }
    }

    void addAttributeStates(const MetricsDrive& drive, int slot)
    {
        const TSmartResult& r = drive.result;
        const std::string& current = r.AttrState[slot];
        PrometheusLabels labels{{"drive", std::to_string(drive.driveNumber)},
                                {"disk", Utf8OrLatin1(drive.disk)},
                                {"id", std::to_string(r.AttrId[slot])},
                                {"name", Latin1ToUtf8(r.AttrName[slot])},
                                {"state", ""}};
        for (const std::string_view state : kStates) {
            labels.back().second = state;
            m_out.sample(m_attributeState, labels, state == current ? 1 : 0);
        }
        if (std::find(kStates.begin(), kStates.end(), current) == kStates.end()) {
            labels.back().second = Latin1ToUtf8(current);
            m_out.sample(m_attributeState, labels, 1);
        }
    }

    std::size_t family(std::string_view name, std::string_view suffix)
    {
        const std::string full = "smartmon_" + std::string(name) + std::string(suffix);
        return m_out.gauge(full, "SMART metric " + full.substr(9));
    }

    std::int64_t m_runTime;
    PrometheusExposition m_out;
    // Tovalin's own series first: they are what a person looking at the file wants.
    std::size_t m_readSuccess = m_out.gauge(
        "tovalin_read_success", "1 when the drive's last read succeeded, 0 when it failed");
    std::size_t m_asleep = m_out.gauge("tovalin_drive_asleep",
                                       "1 when the drive was in standby and left unread, else 0");
    std::size_t m_driveInfo = m_out.gauge(
        "tovalin_drive_info", "The drive's identity as read (model, serial and firmware texts)");
    std::size_t m_temperature =
        m_out.gauge("tovalin_temperature_celsius", "The drive's temperature in degrees Celsius");
    std::size_t m_failing =
        m_out.gauge("tovalin_failing_attributes", "How many attributes are in a failing state");
    std::size_t m_warning =
        m_out.gauge("tovalin_warning_attributes", "How many attributes are in a warning state");
    std::size_t m_badSectors = m_out.gauge(
        "tovalin_bad_sectors", "Damaged media the drive counts, by kind (reallocated, "
                               "reported_uncorrectable, pending, offline_uncorrectable sectors; "
                               "media_errors of an NVMe drive)");
    std::size_t m_percentageUsed = m_out.gauge(
        "tovalin_percentage_used", "An NVMe drive's estimate of its life used, in percent");
    std::size_t m_attributeState = m_out.gauge(
        "tovalin_attribute_state", "The judged state of each attribute: 1 for the current state");
    std::size_t m_smartctlRun = m_out.gauge("smartmon_smartctl_run", "SMART metric smartctl_run");
    std::size_t m_deviceActive =
        m_out.gauge("smartmon_device_active", "SMART metric device_active");
    std::size_t m_deviceInfo = m_out.gauge("smartmon_device_info", "SMART metric device_info");
    std::size_t m_smartAvailable =
        m_out.gauge("smartmon_device_smart_available", "SMART metric device_smart_available");
    std::size_t m_smartEnabled =
        m_out.gauge("smartmon_device_smart_enabled", "SMART metric device_smart_enabled");
    std::size_t m_smartHealthy =
        m_out.gauge("smartmon_device_smart_healthy", "SMART metric device_smart_healthy");
};

} // namespace

std::string PrometheusMetrics(const std::vector<MetricsDrive>& drives, std::int64_t runTime)
{
    MetricsBuilder builder(runTime);
    for (const MetricsDrive& drive : drives) {
        builder.add(drive);
    }
    return builder.text();
}

} // namespace tovalin
