// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The one thing besides reading that this program may ask of a drive: to run one of its own
// self-tests in the background, or to stop the one running. These commands are kept apart from
// the reading commands of ata_task_file.h: nothing that reads can send them, and the door that
// sends them sends nothing else.
//
// ATA: SMART EXECUTE OFF-LINE IMMEDIATE (B0h/D4h) with the test in LBA Low, always in off-line
// mode (01h, 02h, 03h), which returns at once and lets the drive go on serving reads and writes;
// never the captive mode (81h to 83h), which holds the drive busy until the test ends. 7Fh stops
// the test running. NVMe: Device Self-test (admin 14h) with the test in CDW10 (1h short, 2h
// extended, Fh abort) for every namespace.

#include "ata_registers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tovalin {

enum class SelfTestKind : std::uint8_t {
    Short = 0x01,
    Extended = 0x02,
    Conveyance = 0x03,
    Abort = 0x7F,
};

inline constexpr std::uint8_t kSmartFeatureExecuteOffline = 0xD4;

// The kind a byte names, when it names one: the wire carries the ATA code.
std::optional<SelfTestKind> SelfTestKindOf(std::uint8_t code);

// "short", "extended", "conveyance", "abort", and back; nothing for any other word.
std::string_view SelfTestKindName(SelfTestKind kind);
std::optional<SelfTestKind> SelfTestKindNamed(std::string_view name);

// The registers of the command to device index `device` (0 to 3).
AtaTaskFile SelfTestTaskFile(SelfTestKind kind, int device);

// The self-test `registers` carry, when they are exactly one of the four commands above; nothing
// for any other registers, a reading command included.
std::optional<SelfTestKind> PermittedSelfTest(const AtaTaskFile& registers);

// The NVMe Self-test Code of CDW10; nothing for a conveyance test, which NVMe does not have.
std::optional<std::uint32_t> NvmeSelfTestCode(SelfTestKind kind);

} // namespace tovalin
