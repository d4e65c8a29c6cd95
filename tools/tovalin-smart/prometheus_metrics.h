// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The drives' health as Prometheus metrics, for node_exporter's textfile collector: the
// series of Debian's smartmon collector script under its names (smartmon_*), so existing
// dashboards and alert rules keep working, and Tovalin's own judgement (tovalin_*).

#include "drive/drive_io.h"
#include "drive/smart_result.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tovalin {

// One listed drive and what its read gave.
struct MetricsDrive {
    int driveNumber = 0;
    // The device ("/dev/sda"), or the folder a recorded drive replays, as the file system
    // names it (bytes that are not UTF-8 show as Latin-1).
    std::string disk;
    DriveKind kind = DriveKind::Ata;
    // The model text the drive list shows; it names a drive whose read failed.
    std::string listedModel;
    // In standby, and so left unread.
    bool asleep = false;
    TSmartResult result;
    bool readOk = false;
};

// The exposition of one run over `drives`, made at `runTime` (seconds since 1970).
// Every drive has tovalin_drive_asleep and tovalin_drive_info. A drive whose read failed has
// tovalin_read_success 0 besides, and no other series: values it did not read are not reported
// as zeros. A sleeping drive has no read to report: smartmon_device_active 0 says so, as the
// smartmon script says it of a drive it leaves asleep.
std::string PrometheusMetrics(const std::vector<MetricsDrive>& drives, std::int64_t runTime);

} // namespace tovalin
