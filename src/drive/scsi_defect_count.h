// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// How many defects a SAS/SCSI disk has found since it left the factory, from the header of
// its answer to READ DEFECT DATA(10) for the grown list (GrownDefectCountCdb).

#include "scsi_layout.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tovalin {

struct ScsiGrownDefects {
    std::uint8_t listFormat = 0;  // the format the drive answered in, which may differ
    std::uint16_t listLength = 0; // bytes
    // The number of entries the length makes in that format; absent when the drive says the
    // grown list is not in the answer (GLISTV clear) or answers in a format of no fixed size.
    std::optional<std::uint32_t> count;
    std::string errorText; // why the header was not decoded; empty when it was

    bool operator==(const ScsiGrownDefects&) const = default;
};

// Never throws.
ScsiGrownDefects DecodeScsiGrownDefects(std::span<const std::uint8_t> header);

// Bytes an entry of `format` takes; 0 for a reserved or vendor's format.
std::size_t DefectEntrySize(std::uint8_t format);

} // namespace tovalin
