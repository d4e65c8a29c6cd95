// SPDX-License-Identifier: GPL-3.0-or-later
#include "ata_error_log.h"

#include "ata_log_layout.h"
#include "ata_log_sector.h"
#include "byte_reader.h"

#include <algorithm>

namespace tovalin {

namespace {

// Turns one 512-byte error log sector into an AtaErrorLog, newest error first, for the summary log
// and for the first page of the extended one. Both decoders go through sector length and checksum,
// then revision, then the index of the newest structure, and walk the ring only after that. A
// check that does not pass ends the decoding through failed(), so a log with an errorText carries
// no count and no entries. The two differ in field offsets, in LBA width and in how they tell that
// nothing was logged: by a zero index in the summary log, by a zero count in the extended one.
constexpr const char* kSummaryErrorLogName = "error log";
constexpr const char* kExtErrorLogName = "extended error log";

AtaErrorLog failed(std::string text)
{
    AtaErrorLog log;
    log.errorText = std::move(text);
    return log;
}

std::string indexProblem(const char* name, unsigned index, int structures)
{
    return "The " + std::string(name) + " names structure " + std::to_string(index) +
           " as the newest, outside its 1 to " + std::to_string(structures);
}

// The device's state when the command came, from the low nibble of the state byte.
std::string deviceStateText(std::uint8_t state)
{
    switch (state & 0x0F) {
    case 0x0:
        return "in an unknown state";
    case 0x1:
        return "sleeping";
    case 0x2:
        return "in standby mode";
    case 0x3:
        return "active or idle";
    case 0x4:
        return "doing SMART Offline or Self-test";
    default:
        // Values 5h to Ah are reserved and Bh to Fh vendor specific. A state byte of 1Ah is masked
        // to Ah, which is below Bh, and so reads as reserved.
        return (state & 0x0F) < 0xB ? "in a reserved state" : "in a vendor specific state";
    }
}

// `at` is the start of a structure within the sector. The entry's number stays 0 here, because it
// depends on the structure's age in the ring, which only the caller knows.
AtaErrorEntry readSummaryEntry(const ByteReader& in, std::size_t at)
{
    using L = SummaryErrorLogLayout;
    AtaErrorEntry entry;
    entry.lifetimeHours = in.u16(at + L::kLifetimeHours);
    entry.error = in.u8(at + L::kError);
    entry.status = in.u8(at + L::kStatus);
    // Only the low nibble of the device register is address, so the rest is masked off. Device E1h
    // with high 02h, mid 03h and low 04h gives LBA 1020304h.
    entry.lba = static_cast<std::uint64_t>(in.u8(at + L::kDevice) & 0x0F) << 24 |
                static_cast<std::uint64_t>(in.u8(at + L::kLbaHigh)) << 16 |
                static_cast<std::uint64_t>(in.u8(at + L::kLbaMid)) << 8 | in.u8(at + L::kLbaLow);
    entry.deviceState = deviceStateText(in.u8(at + L::kState));
    return entry;
}

AtaErrorEntry readExtEntry(const ByteReader& in, std::size_t at)
{
    using L = ExtErrorLogLayout;
    AtaErrorEntry entry;
    entry.lifetimeHours = in.u16(at + L::kLifetimeHours);
    entry.error = in.u8(at + L::kError);
    entry.status = in.u8(at + L::kStatus);
    // Each LBA register is followed by its upper byte: low, mid, high, then the three upper.
    entry.lba = static_cast<std::uint64_t>(in.u8(at + L::kLbaHigh + 1)) << 40 |
                static_cast<std::uint64_t>(in.u8(at + L::kLbaMid + 1)) << 32 |
                static_cast<std::uint64_t>(in.u8(at + L::kLbaLow + 1)) << 24 |
                static_cast<std::uint64_t>(in.u8(at + L::kLbaHigh)) << 16 |
                static_cast<std::uint64_t>(in.u8(at + L::kLbaMid)) << 8 | in.u8(at + L::kLbaLow);
    entry.deviceState = deviceStateText(in.u8(at + L::kState));
    return entry;
}

} // namespace

AtaErrorLog DecodeSummaryErrorLog(std::span<const std::uint8_t> sector)
{
    using L = SummaryErrorLogLayout;
    if (std::string problem = AtaLogSectorProblem(sector, kSummaryErrorLogName); !problem.empty()) {
        return failed(std::move(problem));
    }
    const ByteReader in(sector);
    if (const unsigned revision = in.u8(L::kRevision); revision != L::kRevisionValue) {
        return failed(AtaLogRevisionProblem(kSummaryErrorLogName, revision, L::kRevisionValue));
    }
    const unsigned newest = in.u8(L::kNewestIndex);
    // An index of 0 passes, as it stands for an empty log. A larger one must stop here, since
    // AtaLogRingSlot wraps: 6 would quietly become slot 0.
    if (newest > static_cast<unsigned>(L::kStructures)) {
        return failed(indexProblem(kSummaryErrorLogName, newest, L::kStructures));
    }
    AtaErrorLog log;
    log.errorCount = in.u16(L::kErrorCount);
    if (newest == 0) {
        return log;
    }
    for (int age = 0; age < L::kStructures; ++age) {
        // With newest at 2, ages 0 to 4 visit slots 1, 0, 4, 3 and 2, so the first structure read
        // starts at 2 + 90 * 1 = 92.
        const std::size_t at =
            L::kFirstStructure + L::kStructureSize * AtaLogRingSlot(newest, age, L::kStructures);
        if (AtaLogEntryIsBlank(in.bytes(at, L::kStructureSize))) {
            continue;
        }
        AtaErrorEntry entry = readSummaryEntry(in, at);
        // Numbers follow age, not the position in `entries`, so a skipped blank leaves a gap: with
        // a count of 7, ages 0 and 2 get 7 and 5. The signed cast keeps the subtraction from
        // wrapping.
        entry.number = static_cast<std::int64_t>(log.errorCount) - age;
        log.entries.push_back(std::move(entry));
    }
    return log;
}

AtaErrorLog DecodeExtErrorLog(std::span<const std::uint8_t> sector)
{
    using L = ExtErrorLogLayout;
    if (std::string problem = AtaLogSectorProblem(sector, kExtErrorLogName); !problem.empty()) {
        return failed(std::move(problem));
    }
    const ByteReader in(sector);
    if (const unsigned revision = in.u8(L::kRevision); revision != L::kRevisionValue) {
        return failed(AtaLogRevisionProblem(kExtErrorLogName, revision, L::kRevisionValue));
    }
    AtaErrorLog log;
    log.errorCount = in.u16(L::kErrorCount);
    // Comes before the index is looked at, so a drive that counted no errors is never turned down
    // for what its index holds.
    if (log.errorCount == 0) {
        return log;
    }
    const auto valid = [](unsigned index) {
        return index >= 1 && index <= static_cast<unsigned>(L::kStructures);
    };
    unsigned newest = in.u16(L::kNewestIndex);
    if (!valid(newest)) {
        // Some drives keep the index in byte 1, as the summary log does, and leave the word 0.
        if (newest != 0 || !valid(in.u8(L::kOldNewestIndex))) {
            // Byte 1 never overrules a nonzero word: word 5 with byte 1 holding 2 still ends here,
            // and the text names the word's value, 5.
            return failed(indexProblem(kExtErrorLogName, newest, L::kStructures));
        }
        newest = in.u8(L::kOldNewestIndex);
    }
    // The count bounds the walk as well as the ring size: a count of 2 reads two structures, a
    // count of 9 reads four. Slots beyond the count are left unread even if they are not blank.
    const int kept = std::min<int>(static_cast<int>(log.errorCount), L::kStructures);
    for (int age = 0; age < kept; ++age) {
        const std::size_t at =
            L::kFirstStructure + L::kStructureSize * AtaLogRingSlot(newest, age, L::kStructures);
        if (AtaLogEntryIsBlank(in.bytes(at, L::kStructureSize))) {
            continue;
        }
        AtaErrorEntry entry = readExtEntry(in, at);
        entry.number = static_cast<std::int64_t>(log.errorCount) - age;
        log.entries.push_back(std::move(entry));
    }
    return log;
}

} // namespace tovalin
