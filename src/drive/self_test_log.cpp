// SPDX-License-Identifier: GPL-3.0-or-later
#include "self_test_log.h"

#include "ata_log_layout.h"
#include "ata_log_sector.h"
#include "byte_reader.h"
#include "self_test_texts.h"

namespace tovalin {

namespace {

// Decodes both ATA self-test logs along one shared path. Each public decoder checks the sector
// with AtaLogSectorProblem, reads its own revision and newest-index fields and hands them, with a
// RingShape, to decode. That function checks both values, then readRing walks the descriptors and
// calls readEntry on those that are not blank. A failed check comes back as a SelfTestLog with
// errorText set and no entries.
constexpr const char* kSelfTestLogName = "self-test log";
constexpr const char* kExtSelfTestLogName = "extended self-test log";

// Where the fields of one kind of self-test log lie.
struct RingShape {
    // Counted in bytes from the start of the sector, whereas failingLba is counted from the start
    // of a descriptor.
    std::size_t firstDescriptor;
    std::size_t descriptorSize;
    // The length of the ring and also the highest newest index accepted, as that index is 1-based.
    int descriptors;
    std::size_t failingLba;
    // In bytes. It must stay below 8, or the shift in readEntry that builds the all-ones value
    // would be undefined.
    std::size_t failingLbaWidth;
};

constexpr RingShape kSelfTestShape{SelfTestLogLayout::kFirstDescriptor,
                                   SelfTestLogLayout::kDescriptorSize,
                                   SelfTestLogLayout::kDescriptors, SelfTestLogLayout::kFailingLba,
                                   SelfTestLogLayout::kFailingLbaWidth};
constexpr RingShape kExtSelfTestShape{
    ExtSelfTestLogLayout::kFirstDescriptor, ExtSelfTestLogLayout::kDescriptorSize,
    ExtSelfTestLogLayout::kDescriptors, ExtSelfTestLogLayout::kFailingLba,
    ExtSelfTestLogLayout::kFailingLbaWidth};
// The type, status and lifetime sit at the same places in both descriptors.
static_assert(SelfTestLogLayout::kType == ExtSelfTestLogLayout::kType &&
              SelfTestLogLayout::kStatus == ExtSelfTestLogLayout::kStatus &&
              SelfTestLogLayout::kLifetimeHours == ExtSelfTestLogLayout::kLifetimeHours);

// `at` is the descriptor's first byte. The offsets of SelfTestLogLayout serve both logs, which the
// static_assert above guarantees; `shape` supplies the place and width of the failing LBA.
SelfTestEntry readEntry(const ByteReader& in, std::size_t at, const RingShape& shape)
{
    using L = SelfTestLogLayout;
    SelfTestEntry entry;
    entry.type = in.u8(at + L::kType);
    entry.typeText = SelfTestTypeText(entry.type);
    entry.status = in.u8(at + L::kStatus);
    entry.statusText = SelfTestStatusText(entry.status);
    // Status 73h, a read failure, gives 3 * 10 = 30 percent left.
    entry.remainingPercent = (entry.status & 0x0F) * 10;
    entry.lifetimeHours = in.u16(at + L::kLifetimeHours);
    const std::uint64_t lba = in.unsignedNumber(at + shape.failingLba, shape.failingLbaWidth);
    // A field of all ones stands for no address: FFFFFFFFh for a width of 4 bytes. The 1 has to be
    // 64 bits wide, since shifting an int by 32 or 48 is undefined.
    const std::uint64_t none = (std::uint64_t{1} << (8 * shape.failingLbaWidth)) - 1;
    // LBA 0 is a real address, so it is kept for a failed test.
    if (SelfTestFailed(entry.status) && lba != none) {
        entry.firstFailingLba = lba;
    }
    return entry;
}

// Walks the ring from the descriptor `newestIndex` names (1-based) back round to the one after
// it, leaving out descriptors that are all zeros (never written).
std::vector<SelfTestEntry> readRing(const ByteReader& in, unsigned newestIndex,
                                    const RingShape& shape)
{
    std::vector<SelfTestEntry> entries;
    for (int age = 0; age < shape.descriptors; ++age) {
        // With 21 descriptors and newest index 3, the order is descriptor 3, 2, 1, 21, 20 and so
        // on down to 4.
        const int slot = AtaLogRingSlot(newestIndex, age, shape.descriptors);
        const std::size_t at = shape.firstDescriptor + shape.descriptorSize * slot;
        // The walk goes on past a blank descriptor, so a gap does not hide the older entries
        // behind it.
        if (AtaLogEntryIsBlank(in.bytes(at, shape.descriptorSize))) {
            continue;
        }
        entries.push_back(readEntry(in, at, shape));
    }
    return entries;
}

SelfTestLog failed(std::string text)
{
    SelfTestLog log;
    log.errorText = std::move(text);
    return log;
}

// Takes the revision and index already read, because the two logs store them in different widths.
// The caller must have checked the sector before reading them.
SelfTestLog decode(std::span<const std::uint8_t> sector, const char* name, unsigned revision,
                   unsigned expectedRevision, unsigned newestIndex, const RingShape& shape)
{
    if (revision != expectedRevision) {
        return failed(AtaLogRevisionProblem(name, revision, expectedRevision));
    }
    // Has to come before readRing, which would otherwise be asked to start at a descriptor this
    // sector does not hold. For 21 descriptors, 21 passes and 22 is refused.
    if (newestIndex > static_cast<unsigned>(shape.descriptors)) {
        return failed("The " + std::string(name) + " names descriptor " +
                      std::to_string(newestIndex) + " as the newest, beyond its " +
                      std::to_string(shape.descriptors));
    }
    SelfTestLog log;
    // Zero means no test has been logged, which is a success with no entries.
    if (newestIndex != 0) {
        log.entries = readRing(ByteReader(sector), newestIndex, shape);
    }
    return log;
}

} // namespace

SelfTestLog DecodeSelfTestLog(std::span<const std::uint8_t> sector)
{
    using L = SelfTestLogLayout;
    // Runs before the first field is read, so a sector of the wrong size or checksum ends here
    // with its reason.
    if (std::string problem = AtaLogSectorProblem(sector, kSelfTestLogName); !problem.empty()) {
        return failed(std::move(problem));
    }
    const ByteReader in(sector);
    return decode(sector, kSelfTestLogName, in.u16(L::kRevision), L::kRevisionValue,
                  in.u8(L::kNewestIndex), kSelfTestShape);
}

SelfTestLog DecodeExtSelfTestLog(std::span<const std::uint8_t> sector)
{
    using L = ExtSelfTestLogLayout;
    if (std::string problem = AtaLogSectorProblem(sector, kExtSelfTestLogName); !problem.empty()) {
        return failed(std::move(problem));
    }
    const ByteReader in(sector);
    // Here the revision is a byte and the index a word, the reverse of the SMART log.
    return decode(sector, kExtSelfTestLogName, in.u8(L::kRevision), L::kRevisionValue,
                  in.u16(L::kNewestIndex), kExtSelfTestShape);
}

} // namespace tovalin
