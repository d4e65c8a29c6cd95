// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_capacity.h"

#include "big_endian_reader.h"

#include <limits>

namespace tovalin {

namespace {

// Decodes a READ CAPACITY(16) answer into block counts, block lengths and a byte total.
// `DecodeScsiCapacity` checks the length first, then the values, and does its arithmetic only once
// the total is known to fit 64 bits. A failed check leaves through `refused`, which returns zeros
// with a reason.
constexpr std::size_t kLastLba = 0;
constexpr std::size_t kBlockLength = 8;
constexpr std::size_t kNeeded = 12;
constexpr std::size_t kPhysicalExponent = 13;

ScsiCapacity refused(std::string text)
{
    ScsiCapacity result;
    result.errorText = std::move(text);
    return result;
}

} // namespace

ScsiCapacity DecodeScsiCapacity(std::span<const std::uint8_t> answer)
{
    if (answer.size() < kNeeded) {
        return refused("The READ CAPACITY(16) answer is " + std::to_string(answer.size()) +
                       " bytes long, shorter than the 12 bytes that hold the capacity");
    }
    const BigEndianReader in(answer);
    const std::uint64_t lastLba = in.u64(kLastLba);
    const std::uint32_t blockLength = in.u32(kBlockLength);
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    if (blockLength == 0) {
        return refused("The READ CAPACITY(16) answer gives a logical block length of 0");
    }
    // The first test must come first, as adding 1 to the maximum would wrap to 0. Dividing the
    // limit instead of multiplying the blocks finds the overflow without causing it.
    if (lastLba == kMax || lastLba + 1 > kMax / blockLength) {
        return refused("The READ CAPACITY(16) answer gives more than 2^64 bytes");
    }
    ScsiCapacity result;
    // A last address of 999 with 512-byte blocks gives 1000 blocks and 512000 bytes.
    result.logicalBlocks = lastLba + 1;
    result.logicalBlockLength = blockLength;
    result.bytes = result.logicalBlocks * blockLength;
    result.physicalBlockLength = blockLength;
    // A shorter answer is still accepted and keeps the logical length set above. With the byte
    // present, 512 and an exponent of 3 give 512 << 3 = 4096.
    if (answer.size() > kPhysicalExponent) {
        const unsigned exponent = in.u8(kPhysicalExponent) & 0x0F;
        // A physical block that would not fit 32 bits is no disk's: the logical length stays.
        if (blockLength <= std::numeric_limits<std::uint32_t>::max() >> exponent) {
            result.physicalBlockLength = blockLength << exponent;
        }
    }
    return result;
}

} // namespace tovalin
