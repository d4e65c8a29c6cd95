// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_defect_count.h"

#include "big_endian_reader.h"

namespace tovalin {

namespace {
// Works out the number of grown defects from the length of the defect list, without the list
// itself. `DecodeScsiGrownDefects` reads format and length from the header and divides by the size
// `DefectEntrySize` gives for that format. A short header yields an error text, whereas a readable
// header that allows no count yields neither count nor error.
constexpr std::size_t kFlagsAndFormat = 1;
constexpr std::uint8_t kGrownListValid = 0x08; // GLISTV
constexpr std::size_t kListLength = 2;
} // namespace

std::size_t DefectEntrySize(std::uint8_t format)
{
    switch (static_cast<DefectListFormat>(format)) {
    case DefectListFormat::ShortBlock:
        return 4;
    case DefectListFormat::LongBlock:
    case DefectListFormat::BytesFromIndex:
    case DefectListFormat::PhysicalSector:
        return 8;
    }
    // Reached by format values with no case above; the caller takes 0 as not countable.
    return 0;
}

ScsiGrownDefects DecodeScsiGrownDefects(std::span<const std::uint8_t> header)
{
    ScsiGrownDefects result;
    if (header.size() < kDefectDataHeaderSize) {
        result.errorText = "The READ DEFECT DATA answer is " + std::to_string(header.size()) +
                           " bytes long, shorter than its 4-byte header";
        return result;
    }
    const BigEndianReader in(header);
    const std::uint8_t flags = in.u8(kFlagsAndFormat);
    result.listFormat = flags & 0x07;
    result.listLength = in.u16(kListLength);
    const std::size_t entrySize = DefectEntrySize(result.listFormat);
    // The size test also guards the division. A length of 40 bytes in long block format gives 40 /
    // 8 = 5 defects.
    if ((flags & kGrownListValid) && entrySize != 0) {
        result.count = static_cast<std::uint32_t>(result.listLength / entrySize);
    }
    return result;
}

} // namespace tovalin
