// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Accessors for the three 512-byte sectors: IDENTIFY data and the attribute and threshold
// sectors of S.M.A.R.T. Every field is read through ByteReader at its fixed offset.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tovalin {

inline constexpr int kSmartTableEntries = 30;
inline constexpr std::size_t kSmartTableOffset = 2;
inline constexpr std::size_t kSmartEntrySize = 12;
inline constexpr std::size_t kRawValueBytes = 6;

struct AttributeEntry {
    std::uint8_t id = 0;
    std::uint16_t flags = 0;
    std::uint8_t current = 0;
    std::uint8_t worst = 0;
    std::array<std::uint8_t, kRawValueBytes> rawBytes{};
    std::uint64_t raw = 0; // the six raw bytes as an unsigned 48-bit little-endian number

    bool preFailure() const { return flags & 0x01; }
    bool errorRate() const { return flags & 0x08; }
    bool eventCount() const { return flags & 0x10; }
};

struct ThresholdEntry {
    std::uint8_t id = 0;
    std::uint8_t threshold = 0;
};

// Entry k (0 to 29) of an attribute sector or of a threshold sector.
AttributeEntry ReadAttributeEntry(std::span<const std::uint8_t> sector, int k);
ThresholdEntry ReadThresholdEntry(std::span<const std::uint8_t> sector, int k);

// IDENTIFY words first..last (inclusive) as the bytes they are stored in.
std::span<const std::uint8_t> IdentifyWords(std::span<const std::uint8_t> sector, int first,
                                            int last);

// IDENTIFY words 60-61, total user-addressable sectors, times 512 in 64 bits.
std::int64_t IdentifyTotalBytes(std::span<const std::uint8_t> sector);

struct IdentifyTexts {
    static constexpr int kSerialFirst = 10, kSerialLast = 19;
    static constexpr int kFirmwareFirst = 23, kFirmwareLast = 26;
    static constexpr int kModelFirst = 27, kModelLast = 46;
};

} // namespace tovalin
