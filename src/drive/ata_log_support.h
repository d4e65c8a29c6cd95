// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which of the self-test and error logs a drive keeps, told from its IDENTIFY data and its
// SMART READ DATA sector, so that no log is asked of a drive that does not keep it.

#include <cstdint>
#include <span>

namespace tovalin {

struct AtaLogSupport {
    bool generalPurposeLogging = false; // READ LOG EXT: the extended logs 03h and 07h
    bool selfTest = false;              // SMART EXECUTE OFF-LINE IMMEDIATE runs self-tests
    bool selfTestLog = false;           // the SMART self-test log, 06h
    bool errorLog = false;              // the SMART summary error log, 01h
};

// The rules smartmontools reads them by (atacmds.cpp):
// - IDENTIFY word 84 counts when its bits 15:14 are 01b, else word 87 when its bits are 01b;
// - general-purpose logging is bit 5 of the first of those that counts;
// - the error log is bit 0 and the self-test log bit 1 of word 84 or word 87, either counting
//   only for a drive whose word 80 names ATA-6 or ATA/ATAPI-7 (bit 6 or 7), which is when those
//   bits were defined; failing that, bit 0 of SMART READ DATA byte 370 (error logging), which
//   also stands for the self-test log;
// - self-tests are bit 4 of SMART READ DATA byte 367 (off-line data collection capability).
// `smartData` may be empty when it could not be read: only IDENTIFY then speaks.
AtaLogSupport AtaLogSupportOf(std::span<const std::uint8_t> identify,
                              std::span<const std::uint8_t> smartData);

} // namespace tovalin
