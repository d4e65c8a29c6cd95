// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The answer to SMART RETURN STATUS (B0h, feature DAh): a command without data whose result is
// the pair of LBA Mid and LBA High registers the drive answers with.

#include "ata_registers.h"
#include "ata_task_file.h"
#include "drive_verdict.h"

#include <cstdint>

namespace tovalin {

// While no threshold is exceeded the drive answers with the signature it was sent with
// (kSmartCylLow/kSmartCylHigh, 4Fh/C2h); once one is, with the signature swapped over:
inline constexpr std::uint8_t kSmartFailingLbaMid = 0xF4;
inline constexpr std::uint8_t kSmartFailingLbaHigh = 0x2C;

// 4Fh/C2h is Passed, F4h/2Ch is Failing; any other pair is Unknown, since a bridge that does
// not pass the registers back answers with zeros or with whatever it sent, and a half-matching
// pair means neither.
DriveVerdict SmartReturnStatusVerdict(const AtaRegisters& answer);

} // namespace tovalin
