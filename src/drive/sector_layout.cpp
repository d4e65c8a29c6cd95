// SPDX-License-Identifier: GPL-3.0-or-later
#include "sector_layout.h"

#include "byte_reader.h"
#include "command_records.h"

#include <algorithm>
#include <stdexcept>

namespace tovalin {

namespace {

// Reads fields at fixed positions in S.M.A.R.T. and IDENTIFY sectors. Both table readers get an
// entry's byte offset from entryOffset, which throws std::out_of_range for an index outside 0 to
// 29 before a field is read; entry 2, for example, starts at 2 + 12 * 2 = 26. The IDENTIFY
// functions count in 16-bit words, so word n starts at byte 2n.
std::size_t entryOffset(int k)
{
    if (k < 0 || k >= kSmartTableEntries) {
        throw std::out_of_range("a S.M.A.R.T. table has entries 0 to 29");
    }
    return kSmartTableOffset + kSmartEntrySize * static_cast<std::size_t>(k);
}

} // namespace

AttributeEntry ReadAttributeEntry(std::span<const std::uint8_t> sector, int k)
{
    const ByteReader in(sector);
    const std::size_t at = entryOffset(k);
    AttributeEntry entry;
    entry.id = in.u8(at);
    entry.flags = in.u16(at + 1);
    entry.current = in.u8(at + 3);
    entry.worst = in.u8(at + 4);
    // The raw value is kept twice, as stored bytes and as one number: 10h followed by five zero
    // bytes gives raw = 16.
    const auto raw = in.bytes(at + 5, kRawValueBytes);
    std::copy(raw.begin(), raw.end(), entry.rawBytes.begin());
    entry.raw = in.unsignedNumber(at + 5, kRawValueBytes);
    return entry;
}

ThresholdEntry ReadThresholdEntry(std::span<const std::uint8_t> sector, int k)
{
    const ByteReader in(sector);
    const std::size_t at = entryOffset(k);
    return {in.u8(at), in.u8(at + 1)};
}

std::span<const std::uint8_t> IdentifyWords(std::span<const std::uint8_t> sector, int first,
                                            int last)
{
    // Checked before the casts to std::size_t, which would turn a negative word into a huge
    // offset.
    if (first < 0 || last < first || last >= static_cast<int>(kSectorSize / 2)) {
        throw std::out_of_range("IDENTIFY has words 0 to 255");
    }
    // Both ends are included, hence the + 1: words 10 to 19 are 20 bytes from byte 20.
    return ByteReader(sector).bytes(2 * static_cast<std::size_t>(first),
                                    2 * static_cast<std::size_t>(last - first + 1));
}

std::int64_t IdentifyTotalBytes(std::span<const std::uint8_t> sector)
{
    // Word 60 starts at byte 120.
    const std::uint32_t sectors = ByteReader(sector).u32(120);
    // Widened before multiplying, because 512 times a large 32-bit count does not fit in 32 bits.
    return static_cast<std::int64_t>(sectors) * static_cast<std::int64_t>(kSectorSize);
}

} // namespace tovalin
