// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A drive's record of its self-tests, decoded from the SMART self-test log (06h) or the first
// page of the extended self-test log (07h).

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovalin {

struct SelfTestEntry {
    std::uint8_t type = 0;    // the LBA Low the test was started with
    std::string typeText;     // SelfTestTypeText
    std::uint8_t status = 0;  // the whole status byte: outcome in the high nibble
    std::string statusText;   // SelfTestStatusText
    int remainingPercent = 0; // the low nibble in tens of percent, as smartctl shows it
    std::uint32_t lifetimeHours = 0;
    // The first LBA the test could not read: only for a failed test whose LBA field is set.
    std::optional<std::uint64_t> firstFailingLba;

    bool operator==(const SelfTestEntry&) const = default;
};

struct SelfTestLog {
    // Newest first; empty descriptors are left out.
    std::vector<SelfTestEntry> entries;
    // Why the sector was not decoded (entries is then empty); empty when it was.
    std::string errorText;
};

// The SMART self-test log: revision 1, 21 descriptors of 24 bytes read as a ring from the
// newest (index at byte 508, 1-based; 0 = none logged), the failing LBA 28 bits in 4 bytes.
// A sector that is not 512 bytes, a wrong checksum, another revision and an index above 21
// are errors. Never throws.
SelfTestLog DecodeSelfTestLog(std::span<const std::uint8_t> sector);

// The first page of the extended self-test log: revision 1, 19 descriptors of 26 bytes with a
// 48-bit failing LBA, the newest at the 1-based word at byte 2. An index beyond this page is
// an error, like the checks above. Never throws.
SelfTestLog DecodeExtSelfTestLog(std::span<const std::uint8_t> sector);

} // namespace tovalin
