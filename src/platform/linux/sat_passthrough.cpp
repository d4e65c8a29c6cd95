// SPDX-License-Identifier: GPL-3.0-or-later
#include "sat_passthrough.h"

namespace tovalin {

namespace {

// Turns the raw result of an ATA pass-through into success, an ATA error or a transport error,
// with the device's registers where the sense data holds them. JudgeSatResult drives the rest: it
// rules out host failures, extracts the registers, then weighs SCSI status and sense key against
// the ATA error bit. Both sense readers accept descriptor and fixed format and check the length
// before reading, so short or empty sense yields nothing.
constexpr std::uint8_t kScsiGood = 0x00;
constexpr std::uint8_t kScsiCheckCondition = 0x02;
constexpr std::uint8_t kSenseNoSense = 0x0;
constexpr std::uint8_t kSenseRecoveredError = 0x1;
constexpr std::uint8_t kSenseAbortedCommand = 0xB;
// ASC/ASCQ 00/1D: ATA PASS-THROUGH INFORMATION AVAILABLE, the answer to CK_COND.
constexpr std::uint8_t kAscqPassThroughInformation = 0x1D;
constexpr std::uint8_t kAtaStatusReturnDescriptor = 0x09;
constexpr std::uint16_t kDriverSense = 0x08;

bool isDescriptorFormat(std::uint8_t responseCode)
{
    return responseCode == 0x72 || responseCode == 0x73;
}

bool isFixedFormat(std::uint8_t responseCode)
{
    return responseCode == 0x70 || responseCode == 0x71;
}

} // namespace

std::optional<SenseKey> ReadSenseKey(std::span<const std::uint8_t> sense)
{
    if (sense.empty()) {
        return std::nullopt;
    }
    // Bit 7 is not part of the response code; in fixed format it is the VALID bit, so 0xF0 is read
    // as 0x70.
    const std::uint8_t responseCode = sense[0] & 0x7F;
    if (isDescriptorFormat(responseCode) && sense.size() >= 4) {
        return SenseKey{static_cast<std::uint8_t>(sense[1] & 0x0F), sense[2], sense[3]};
    }
    if (isFixedFormat(responseCode) && sense.size() >= 14) {
        return SenseKey{static_cast<std::uint8_t>(sense[2] & 0x0F), sense[12], sense[13]};
    }
    return std::nullopt;
}

std::optional<AtaRegisters> ReadAtaRegisters(std::span<const std::uint8_t> sense)
{
    if (sense.empty()) {
        return std::nullopt;
    }
    const std::uint8_t responseCode = sense[0] & 0x7F;
    if (isDescriptorFormat(responseCode)) {
        if (sense.size() < 8) {
            return std::nullopt;
        }
        // Byte 7 counts the bytes after the 8-byte header. A value of 14 ends the descriptors at
        // 22, and a value beyond the buffer is cut to its size.
        const std::size_t end = std::min<std::size_t>(sense.size(), 8 + sense[7]);
        // Byte 1 of a descriptor is the length of what follows its first two bytes, so each step
        // moves at least 2 and the loop ends even on zero lengths.
        for (std::size_t at = 8; at + 2 <= end; at += 2 + sense[at + 1]) {
            if (sense[at] == kAtaStatusReturnDescriptor && sense[at + 1] >= 0x0C &&
                at + 14 <= end) {
                const auto d = sense.subspan(at, 14);
                // The skipped bytes 4, 6, 8 and 10 are the upper halves of the 48-bit register
                // pairs.
                return AtaRegisters{d[3], d[5], d[7], d[9], d[11], d[12], d[13]};
            }
        }
        return std::nullopt;
    }
    if (isFixedFormat(responseCode) && sense.size() >= 12) {
        const bool valid = sense[0] & 0x80;
        if (valid) {
            return AtaRegisters{sense[3],  sense[6], sense[9], sense[10],
                                sense[11], sense[5], sense[4]};
        }
        AtaRegisters registers{sense[8], sense[11], 0, 0, 0, sense[10], sense[9]};
        // Byte 17 exists only in sense of 18 bytes or more. The middle and high LBA registers stay
        // 0 either way, so this is not a complete LBA.
        if (sense.size() >= 18) {
            registers.lbaLow = sense[17];
        }
        return registers;
    }
    return std::nullopt;
}

SatOutcome JudgeSatResult(std::uint8_t scsiStatus, std::uint16_t hostStatus,
                          std::uint16_t driverStatus, std::span<const std::uint8_t> sense)
{
    SatOutcome outcome;
    if (hostStatus != 0) {
        return outcome; // the command never reached the device
    }
    outcome.registers = ReadAtaRegisters(sense);
    const bool ataError = outcome.registers && (outcome.registers->status & kAtaStatusError);
    // The driver's sense flag only says that sense data is present, so 0x08 alone does not count
    // as a failure.
    if (scsiStatus == kScsiGood && (driverStatus & ~kDriverSense) == 0) {
        outcome.kind = ataError ? SatOutcome::Kind::AtaError : SatOutcome::Kind::Success;
        return outcome;
    }
    if (scsiStatus != kScsiCheckCondition) {
        // Any other SCSI status, such as busy, keeps the default TransportError.
        return outcome;
    }
    const auto key = ReadSenseKey(sense);
    if (!key) {
        return outcome;
    }
    const bool passThroughInformation =
        (key->key == kSenseRecoveredError || key->key == kSenseNoSense) && key->asc == 0 &&
        key->ascq == kAscqPassThroughInformation;
    // CK_COND brings the registers back under CHECK CONDITION even when the command worked, so the
    // ATA status decides: 0x50 is a success, 0x51 an error.
    if (passThroughInformation) {
        outcome.kind = ataError ? SatOutcome::Kind::AtaError : SatOutcome::Kind::Success;
    } else if (key->key == kSenseAbortedCommand || ataError) {
        // An aborted command counts as the device's error even without registers; other keys need
        // the error bit, else the result stays TransportError.
        outcome.kind = SatOutcome::Kind::AtaError;
    }
    return outcome;
}

} // namespace tovalin
