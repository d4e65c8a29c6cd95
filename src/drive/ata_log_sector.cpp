// SPDX-License-Identifier: GPL-3.0-or-later
#include "ata_log_sector.h"

#include "ata_log_layout.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace tovalin {

// Holds the checks and ring arithmetic that the log decoders share. AtaLogSectorProblem comes
// first, and its empty result lets a decoder go on to the revision and the entries. The decoder
// then finds each entry with AtaLogRingSlot and passes over those that AtaLogEntryIsBlank reports.
std::string AtaLogSectorProblem(std::span<const std::uint8_t> sector, std::string_view logName)
{
    const std::string name(logName);
    if (sector.size() != kAtaLogSectorSize) {
        return "The " + name + " is " + std::to_string(sector.size()) + " bytes long, not " +
               std::to_string(kAtaLogSectorSize);
    }
    const unsigned sum = std::accumulate(sector.begin(), sector.end(), 0u) & 0xFFu;
    if (sum != 0) {
        char text[128];
        std::snprintf(text, sizeof text,
                      "The %s has a wrong checksum (its bytes add up to %02Xh, not 0)",
                      name.c_str(), sum);
        return text;
    }
    return {};
}

std::string AtaLogRevisionProblem(std::string_view logName, unsigned revision, unsigned expected)
{
    return "The " + std::string(logName) + " has revision " + std::to_string(revision) + ", not " +
           std::to_string(expected);
}

int AtaLogRingSlot(unsigned newestIndex, int age, int slots)
{
    // Adding `slots` keeps the dividend from going negative, for which % would give a negative
    // slot. Newest 1, age 1 and 4 slots make 1 - 1 - 1 + 4 = 3, the last slot.
    return (static_cast<int>(newestIndex) - 1 - age % slots + slots) % slots;
}

bool AtaLogEntryIsBlank(std::span<const std::uint8_t> entry)
{
    return std::all_of(entry.begin(), entry.end(), [](std::uint8_t b) { return b == 0; });
}

} // namespace tovalin
