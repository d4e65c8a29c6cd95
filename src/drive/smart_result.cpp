// SPDX-License-Identifier: GPL-3.0-or-later
#include "smart_result.h"

namespace tovalin {

// Empties a result record in two layers: the full reset clears the identity fields and then hands
// over to the attribute reset, which can also run alone to keep the identity. A new attribute
// field therefore needs clearing in one place only.
void ResetSmartAttributes(TSmartResult& result)
{
    result.Temperature = 0;
    result.TemperatureHigh = 0;
    result.TemperatureLow = 0;
    result.HoursRunning = 0;
    result.ReallocatedSectors = 0;
    result.PowerCycles = 0;
    result.FailingCount = 0;
    result.WarningCount = 0;
    result.AttributeCount = 0;
    result.AttrId.fill(0);
    for (auto& name : result.AttrName) {
        name.clear();
    }
    result.AttrPreFailure.fill(false);
    result.AttrEventCount.fill(false);
    result.AttrErrorRate.fill(false);
    result.AttrCurrent.fill(0);
    result.AttrWorst.fill(0);
    result.AttrThreshold.fill(0);
    result.AttrRaw.fill(0);
    for (auto& state : result.AttrState) {
        state.clear();
    }
    result.Verdict = DriveVerdict::Unknown;
}

void ResetSmartResult(TSmartResult& result)
{
    // The same -1 a newly built record starts with, so a reset record equals a new one.
    result.DeviceNumber = -1;
    result.TotalBytes = 0;
    result.SerialNumber.clear();
    result.FirmwareRev.clear();
    result.ModelNumber.clear();
    result.DeviceName.clear();
    ResetSmartAttributes(result);
}

} // namespace tovalin
