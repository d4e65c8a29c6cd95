// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One read of a drive with its outcome, and the check that two reads are the same in every
// field and slot: how tests prove that a read through another path (a transcript, the helper)
// gives exactly what the direct read gives.

#include "drive/smart_reader.h"

#include <gtest/gtest.h>
#include <string>
#include <tuple>

namespace tovalin::testing {

struct Read {
    bool ok = false;
    std::string errorText;
    TSmartResult result;
};

inline Read ReadFrom(DriveIo& drives, int driveNumber)
{
    Read read;
    read.ok = ReadSmartResult(drives, driveNumber, read.result, read.errorText);
    return read;
}

inline void ExpectSameRead(const Read& a, const Read& b)
{
    EXPECT_EQ(a.ok, b.ok);
    EXPECT_EQ(a.errorText, b.errorText);
    const TSmartResult& x = a.result;
    const TSmartResult& y = b.result;
    EXPECT_EQ(std::tie(x.DeviceNumber, x.TotalBytes, x.SerialNumber, x.FirmwareRev, x.ModelNumber,
                       x.Temperature, x.TemperatureHigh, x.TemperatureLow, x.HoursRunning,
                       x.ReallocatedSectors, x.PowerCycles, x.FailingCount, x.WarningCount,
                       x.AttributeCount),
              std::tie(y.DeviceNumber, y.TotalBytes, y.SerialNumber, y.FirmwareRev, y.ModelNumber,
                       y.Temperature, y.TemperatureHigh, y.TemperatureLow, y.HoursRunning,
                       y.ReallocatedSectors, y.PowerCycles, y.FailingCount, y.WarningCount,
                       y.AttributeCount));
    EXPECT_EQ(x.AttrId, y.AttrId);
    EXPECT_EQ(x.AttrName, y.AttrName);
    EXPECT_EQ(x.AttrCurrent, y.AttrCurrent);
    EXPECT_EQ(x.AttrWorst, y.AttrWorst);
    EXPECT_EQ(x.AttrThreshold, y.AttrThreshold);
    EXPECT_EQ(x.AttrRaw, y.AttrRaw);
    EXPECT_EQ(x.AttrState, y.AttrState);
    EXPECT_EQ(x.Verdict, y.Verdict);
    EXPECT_EQ(x.AttrPreFailure, y.AttrPreFailure);
    EXPECT_EQ(x.AttrEventCount, y.AttrEventCount);
    EXPECT_EQ(x.AttrErrorRate, y.AttrErrorRate);
}

} // namespace tovalin::testing
