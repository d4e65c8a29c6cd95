// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Reading transcripts: the bytes the helper answers with, taken apart where the window replays
// them. The helper itself only writes them.

#include "transcript.h"

#include <optional>
#include <span>
#include <string>

namespace tovalin {

// The transcript, or nothing with `problem` saying what is wrong with the bytes.
std::optional<Transcript> DecodeTranscript(std::span<const std::uint8_t> bytes,
                                           std::string& problem);

// The request of an ATA command step; nothing for a step of any other kind.
std::optional<AtaRequest> AtaRequestOf(const TranscriptStep& step);

// Answered registers as a step holds them; nothing when none came.
std::optional<AtaRegisters> AtaRegistersFrom(std::span<const std::uint8_t> bytes);

} // namespace tovalin
