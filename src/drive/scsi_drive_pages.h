// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Everything a read of a SAS/SCSI disk decoded, before it becomes a TSmartResult. A page the
// drive does not have, or whose answer could not be decoded, is absent.

#include "scsi_background_scan.h"
#include "scsi_capacity.h"
#include "scsi_error_counters.h"
#include "scsi_health.h"
#include "scsi_inquiry.h"
#include "scsi_self_test_results.h"
#include "scsi_start_stop.h"
#include "scsi_temperature.h"

#include <optional>
#include <string>

namespace tovalin {

struct ScsiDrivePages {
    ScsiInquiry inquiry;
    std::string serial;
    std::optional<ScsiCapacity> capacity;
    std::optional<ScsiTemperature> temperature;
    std::optional<ScsiEnvironmentalTemperature> environment;
    std::optional<ScsiStartStopCycles> startStop;
    std::optional<ScsiNonMediumErrors> nonMediumErrors;
    std::optional<ScsiSelfTestResults> selfTests;
    std::optional<ScsiBackgroundScan> backgroundScan;
    ScsiHealthPages health;
};

} // namespace tovalin
