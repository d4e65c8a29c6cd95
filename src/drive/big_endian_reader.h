// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace tovalin {

// Reads big-endian fields at fixed offsets of a byte buffer, as SCSI lays out its answers
// (ATA and NVMe are little-endian: ByteReader). Every read is checked against the end of the
// buffer and throws std::out_of_range instead of reading past it.
class BigEndianReader {
public:
    explicit BigEndianReader(std::span<const std::uint8_t> bytes) : m_bytes(bytes) {}

    std::size_t size() const { return m_bytes.size(); }
    std::uint8_t u8(std::size_t offset) const;
    std::uint16_t u16(std::size_t offset) const;
    std::uint32_t u32(std::size_t offset) const;
    std::uint64_t u64(std::size_t offset) const;
    // An unsigned big-endian number of 1 to 8 bytes.
    std::uint64_t unsignedNumber(std::size_t offset, std::size_t width) const;
    std::span<const std::uint8_t> bytes(std::size_t offset, std::size_t count) const;

private:
    void check(std::size_t offset, std::size_t count) const;

    std::span<const std::uint8_t> m_bytes;
};

} // namespace tovalin
