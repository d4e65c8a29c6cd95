// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One pass over the drive list for `tovalin-smart metrics`: every listed drive read once,
// except one that sleeps, which is left asleep.

#include "drive/drive_count.h"
#include "drive/drive_io.h"
#include "drive/drive_model_lookup.h"
#include "prometheus_metrics.h"

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tovalin {

// Where the drives come from: the numbered drives, their model texts and what names them in
// the "disk" label.
struct MetricsSource {
    DriveIo& drives;
    DriveModelLookup& models;
    DriveCount& count;
    std::function<std::string(int driveNumber)> diskName;
};

// Reads every drive of the list in number order; a drive with no model text is not listed,
// as in the window. An ATA drive is asked its power mode first and not read in standby: a
// read would spin it up, every 15 minutes. A failed read's text goes to `errors`.
std::vector<MetricsDrive> ReadListedDrives(const MetricsSource& source, std::ostream& errors);

} // namespace tovalin
