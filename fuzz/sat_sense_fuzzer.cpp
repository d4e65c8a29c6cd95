// SPDX-License-Identifier: GPL-3.0-or-later
// The SCSI/ATA Translation answers a kernel hands back: sense data in any layout, read for
// its sense key and the ATA registers, and a pass-through judged from status bytes and sense.
// Input: SCSI status, host status (2 bytes), driver status (2 bytes), then the sense data.

#include "fuzz_check.h"
#include "platform/linux/sat_passthrough.h"

#include <cstdint>
#include <span>

using namespace tovalin;
using tovalin::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::span<const std::uint8_t> input(data, size);
    ReadSenseKey(input);
    ReadAtaRegisters(input);
    if (size < 5) {
        return 0;
    }
    const auto host = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
    const auto driver = static_cast<std::uint16_t>(data[3] | (data[4] << 8));
    const SatOutcome outcome = JudgeSatResult(data[0], host, driver, input.subspan(5));
    Require(host == 0 || (outcome.kind == SatOutcome::Kind::TransportError && !outcome.registers),
            "a command that never reached the device tells nothing of it");
    Require(outcome.kind != SatOutcome::Kind::Success || !outcome.registers ||
                !(outcome.registers->status & kAtaStatusError),
            "a success never carries the error bit");
    return 0;
}
