// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The door to an NVMe drive's controller. It carries exactly the admin commands a read sends,
// each of which only reads: Identify Controller, and Get Log Page for the SMART / Health
// Information log, the error information log and the Device Self-test log. Nothing else can be
// asked of a controller through it.

#include "drive_io.h"
#include "nvme_layout.h"
#include "nvme_self_test_log.h"

#include <span>
#include <string>

namespace tovalin {

class NvmeHandle {
public:
    virtual ~NvmeHandle() = default;

    // Identify Controller (CNS 01h): the controller's 4096-byte data structure.
    virtual IoStatus identifyController(std::span<std::uint8_t, kNvmeIdentifySize> out) = 0;

    // Get Log Page, log 02h for all namespaces: the 512-byte SMART / Health log.
    virtual IoStatus readSmartLog(std::span<std::uint8_t, kNvmeSmartLogSize> out) = 0;
    // Get Log Page, log 01h: the newest error information entries, as many as fit `out`, whose
    // length is NvmeErrorLogBytes of the controller's Identify data.
    virtual IoStatus readErrorLog(std::span<std::uint8_t> out) = 0;
    // Get Log Page, log 06h: the Device Self-test log, asked only of a controller whose Identify
    // data says it runs self-tests.
    virtual IoStatus readSelfTestLog(std::span<std::uint8_t, kNvmeSelfTestLogSize> out) = 0;

    // The platform's name of the namespace this handle was opened for ("nvme0n1"), as
    // DriveHandle::deviceName().
    virtual std::string deviceName() const { return {}; }
};

} // namespace tovalin
