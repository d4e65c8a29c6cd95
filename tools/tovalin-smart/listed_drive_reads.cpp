// SPDX-License-Identifier: GPL-3.0-or-later
#include "listed_drive_reads.h"

#include "drive/power_mode.h"
#include "drive/smart_reader.h"

namespace tovalin {

// Builds the list of drives for the metrics, going through the numbers from 0 up and skipping
// those without a model text. The power mode is asked before the SMART read, which is made only
// for a drive that is awake.
std::vector<MetricsDrive> ReadListedDrives(const MetricsSource& source, std::ostream& errors)
{
    std::vector<MetricsDrive> listed;
    const int count = source.count.driveCount();
    for (int n = 0; n < count; ++n) {
        MetricsDrive drive;
        drive.listedModel = source.models.GetDriveModel(n);
        if (drive.listedModel.empty()) {
            continue;
        }
        drive.driveNumber = n;
        drive.disk = source.diskName(n);
        drive.kind = source.drives.driveKind(n);
        drive.asleep = Sleeps(CheckPowerMode(source.drives, n).mode);
        if (!drive.asleep) {
            std::string errorText;
            drive.readOk = ReadSmartResult(source.drives, n, drive.result, errorText);
            if (!drive.readOk) {
                errors << "tovalin-smart: drive " << n << " (" << drive.disk << "): the read failed"
                       << (errorText.empty() ? "" : ": ") << errorText << "\n";
            }
        }
        // Sleeping drives and failed reads are added too; asleep and readOk tell them apart from
        // drives with a usable result.
        listed.push_back(std::move(drive));
    }
    return listed;
}

} // namespace tovalin
