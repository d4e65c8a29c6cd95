// SPDX-License-Identifier: GPL-3.0-or-later
#include "self_test_command.h"

#include "ata_task_file.h"

#include <array>
#include <utility>

namespace tovalin {

namespace {

// Translates a self-test kind to and from its ATA code, its word and its ATA registers, and to its
// NVMe code. The three lookups share this table, so a kind missing from it has no name and its
// code is not recognised, which also makes PermittedSelfTest refuse it. SelfTestTaskFile builds
// the registers; PermittedSelfTest goes the other way by rebuilding them from the received code
// and demanding equality.
constexpr std::array<std::pair<SelfTestKind, std::string_view>, 4> kNames{{
    {SelfTestKind::Short, "short"},
    {SelfTestKind::Extended, "extended"},
    {SelfTestKind::Conveyance, "conveyance"},
    {SelfTestKind::Abort, "abort"},
}};

} // namespace

// Searches the table instead of casting, so a byte that is no enumerator, such as 81h, gives
// nothing and not an invalid kind.
std::optional<SelfTestKind> SelfTestKindOf(std::uint8_t code)
{
    for (const auto& [kind, name] : kNames) {
        if (static_cast<std::uint8_t>(kind) == code) {
            return kind;
        }
    }
    return std::nullopt;
}

// The view points at a string literal and so stays valid for the whole run. A value outside the
// table gives an empty view.
std::string_view SelfTestKindName(SelfTestKind kind)
{
    for (const auto& [known, name] : kNames) {
        if (known == kind) {
            return name;
        }
    }
    return {};
}

std::optional<SelfTestKind> SelfTestKindNamed(std::string_view name)
{
    for (const auto& [kind, known] : kNames) {
        // The match is exact, case included: "Short" finds nothing.
        if (known == name) {
            return kind;
        }
    }
    return std::nullopt;
}

AtaTaskFile SelfTestTaskFile(SelfTestKind kind, int device)
{
    AtaTaskFile registers;
    registers.features = kSmartFeatureExecuteOffline;
    registers.lbaLow = static_cast<std::uint8_t>(kind);
    registers.lbaMid = kSmartCylLow;
    registers.lbaHigh = kSmartCylHigh;
    // The lowest bit of the index becomes bit 4: 0 and 2 give A0h, 1 and 3 give B0h.
    registers.device = static_cast<std::uint8_t>(0xA0 | ((device & 1) << 4));
    registers.command = kAtaSmart;
    return registers;
}

std::optional<SelfTestKind> PermittedSelfTest(const AtaTaskFile& registers)
{
    // Exactly the registers built above, for either device: a captive test (80h and up) or any
    // other sub-command never matches.
    const auto kind = SelfTestKindOf(registers.lbaLow);
    // Bit 4 is masked out so that both A0h and B0h pass.
    if (!kind || (registers.device & ~0x10) != 0xA0) {
        return std::nullopt;
    }
    // The device byte has been checked by now, so it is copied over and the comparison decides on
    // the other registers.
    AtaTaskFile expected = SelfTestTaskFile(*kind, 0);
    expected.device = registers.device;
    if (registers != expected) {
        return std::nullopt;
    }
    return kind;
}

std::optional<std::uint32_t> NvmeSelfTestCode(SelfTestKind kind)
{
    switch (kind) {
    case SelfTestKind::Short:
        return 0x1;
    case SelfTestKind::Extended:
        return 0x2;
    case SelfTestKind::Abort:
        return 0xF;
    // Named without a default case, so that a compiler can warn when a new kind is not handled
    // here.
    case SelfTestKind::Conveyance:
        break;
    }
    return std::nullopt;
}

} // namespace tovalin
