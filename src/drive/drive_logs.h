// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A drive's own logs: the self-tests it ran and the errors it met, read on request (they change
// seldom, and the poll does not read them).

#include "ata_error_log.h"
#include "drive_io.h"
#include "nvme_error_log.h"
#include "nvme_self_test_log.h"
#include "self_test_abilities.h"
#include "self_test_log.h"

#include <optional>
#include <string>

namespace tovalin {

struct DriveLogs {
    DriveKind kind = DriveKind::Ata;
    // The drive that answered, from its IDENTIFY or Identify Controller data: whoever shows the
    // logs checks they are the logs of the drive it means.
    std::string model;
    std::string serial;
    // Why no log could be read at all (the drive did not open, or IDENTIFY failed); empty
    // when the drive answered. A single log that could not be read says so in its own text.
    std::string errorText;
    // ATA: each log, or why it is missing ("not kept by this drive", the command's failure).
    std::optional<SelfTestLog> selfTests;
    std::optional<AtaErrorLog> errors;
    std::string selfTestsMissing;
    std::string errorsMissing;
    // ATA: the self-test execution status byte of SMART READ DATA (363): the outcome of the
    // last test in the high nibble, in tenths left of one still running in the low nibble.
    std::optional<std::uint8_t> selfTestExecution;
    // The self-tests the drive runs: ATA from the same sector, NVMe from Identify Controller.
    SelfTestAbilities abilities;
    // NVMe: the error information log's newest entries, and the Device Self-test log where the
    // controller runs self-tests.
    std::optional<NvmeErrorLog> nvmeErrors;
    std::optional<NvmeSelfTestLog> nvmeSelfTests;
};

// The test the drive runs now, as either kind of drive tells it.
SelfTestProgress CurrentSelfTest(const DriveLogs& logs);

// Reads the logs of drive `driveNumber`: for an ATA drive IDENTIFY, SMART READ DATA and the
// self-test and error logs as ReadAtaLogSectors chooses them; for an NVMe drive Identify
// Controller and its error information log. Never throws.
DriveLogs ReadDriveLogs(DriveIo& io, int driveNumber);

} // namespace tovalin
