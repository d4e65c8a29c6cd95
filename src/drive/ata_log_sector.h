// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The checks every ATA log sector passes before any field of it is believed.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace tovalin {

// Why `sector` cannot be a log sector, in a sentence that names `logName`: it is not 512 bytes
// long, or its bytes do not add up to 0 modulo 256 (a sector damaged on its way, or a drive or
// bridge that answered with something else). Empty when it passes.
std::string AtaLogSectorProblem(std::span<const std::uint8_t> sector, std::string_view logName);

// "The self-test log has revision 2, not 1": the text for a revision this program cannot read.
std::string AtaLogRevisionProblem(std::string_view logName, unsigned revision, unsigned expected);

// The logs are rings that a drive fills round and round, naming the newest entry by its 1-based
// index: the slot (0-based) of the entry `age` entries older than that one (age 0 the newest).
int AtaLogRingSlot(unsigned newestIndex, int age, int slots);

// Whether an entry is all zeros: a drive leaves the entries it never wrote so.
bool AtaLogEntryIsBlank(std::span<const std::uint8_t> entry);

} // namespace tovalin
