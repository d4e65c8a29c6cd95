// SPDX-License-Identifier: GPL-3.0-or-later
// The self-test and error logs of an ATA drive, from sectors built byte by byte and from what
// QEMU's emulated disk answers. Where a sector is one smartctl can read (logs 06h and 01h, which
// its "-r ataioctl,2" replay serves), the expected texts are what smartctl 7.3 printed for it.

#include "drive/ata_error_log.h"
#include "drive/ata_log_layout.h"
#include "drive/self_test_log.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <vector>

namespace tovalin {
namespace {

// A log sector with fields set as a test needs them; sealed() fills in the checksum.
class LogSector {
public:
    // Each setter returns the sector itself, so fields can be chained in one expression and the
    // result passed straight to sealed().
    LogSector& u8(std::size_t offset, std::uint8_t value) { return number(offset, 1, value); }
    LogSector& u16(std::size_t offset, std::uint16_t value) { return number(offset, 2, value); }
    // Writes the low `width` bytes of `value`, least significant first, which is how the decoders
    // are expected to read multi-byte fields. For example number(at, 4, 0x0ABCDEF0) stores F0 DE
    // BC 0A. Width must stay at 8 or below, because a shift by 64 bits or more is undefined.
    LogSector& number(std::size_t offset, std::size_t width, std::uint64_t value)
    {
        for (std::size_t i = 0; i < width; ++i) {
            // at() throws when a field would run past the sector, so a wrong offset stops the test
            // instead of writing outside the array.
            m_bytes.at(offset + i) = static_cast<std::uint8_t>(value >> (8 * i));
        }
        return *this;
    }
    // Works on a copy and leaves the sector as it was, so a test can seal it, change a field in
    // the same object or a copy, and seal again. Whatever was set at the checksum offset is
    // overwritten.
    std::vector<std::uint8_t> sealed() const
    {
        std::vector<std::uint8_t> bytes(m_bytes.begin(), m_bytes.end());
        unsigned sum = 0;
        for (std::size_t i = 0; i < kAtaLogChecksumOffset; ++i) {
            sum += bytes[i];
        }
        // Makes the summed bytes come to 0 modulo 256. A sum of 101h has low byte 01h and gets
        // FFh; a sum of 200h has low byte 0, and 100h - 0 is cut by the cast to 00h.
        bytes[kAtaLogChecksumOffset] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
        return bytes;
    }

private:
    // Starts as all zeros. The tests depend on this: a descriptor or structure nobody filled in is
    // the blank one that the decoders must leave out.
    std::array<std::uint8_t, kAtaLogSectorSize> m_bytes{};
};

// Gives the raw bytes of a captured sector. A file that can't be opened yields an empty vector
// rather than an error here, so it shows up only in the checks on the decoded log.
std::vector<std::uint8_t> fixture(const char* name)
{
    const auto path = std::filesystem::path(TOVALIN_FIXTURES) / "ata-logs" / "qemu" / name;
    // Binary mode keeps the bytes as they are; text mode on Windows would translate line ends and
    // change the sector's content and length.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A SMART self-test log of revision 1 whose newest descriptor is `newest` (1-based).
LogSector selfTestLog(std::uint8_t newest)
{
    using L = SelfTestLogLayout;
    LogSector sector;
    // The revision is a 16-bit word but the newest index a single byte. An index of 0 stands for a
    // log with no test in it.
    sector.u16(L::kRevision, 1).u8(L::kNewestIndex, newest);
    return sector;
}

// Fills one descriptor. `slot` counts from 0 while the log's newest index counts from 1, so the
// descriptor in slot 4 is the newest when the index is 5. The failing LBA is 32 bits wide in this
// log.
void selfTestDescriptor(LogSector& sector, int slot, std::uint8_t type, std::uint8_t status,
                        std::uint16_t hours, std::uint32_t lba = 0)
{
    using L = SelfTestLogLayout;
    const std::size_t at = L::kFirstDescriptor + L::kDescriptorSize * slot;
    sector.u8(at + L::kType, type).u8(at + L::kStatus, status);
    sector.u16(at + L::kLifetimeHours, hours).number(at + L::kFailingLba, 4, lba);
}

// Takes the hours in the order of the entries. Tests give each descriptor its own hour, so
// comparing one list checks the number of entries, which were chosen and their order.
std::vector<std::uint32_t> hoursOf(const SelfTestLog& log)
{
    std::vector<std::uint32_t> hours;
    for (const auto& entry : log.entries) {
        hours.push_back(entry.lifetimeHours);
    }
    return hours;
}

TEST(SelfTestLog, ReadsQemusAnswerAfterAShortAndAnExtendedTest)
{
    const SelfTestLog log = DecodeSelfTestLog(fixture("self-test-log.bin"));
    ASSERT_EQ(log.errorText, "");
    // ASSERT, not EXPECT: the lines below index the entries, and with fewer than two they would
    // read past the end of the vector.
    ASSERT_EQ(log.entries.size(), 2u);
    EXPECT_EQ(log.entries[0], (SelfTestEntry{0x02, "Extended offline", 0x00,
                                             "Completed without error", 0, 4660, std::nullopt}));
    EXPECT_EQ(log.entries[1], (SelfTestEntry{0x01, "Short offline", 0x00, "Completed without error",
                                             0, 4660, std::nullopt}));
}

TEST(SelfTestLog, NamesEveryTypeAndOutcomeAsSmartctlDoes)
{
    // Twelve descriptors, descriptor i run at hour 100 + i with failing LBA 0ABCDEF0h + i;
    // smartctl 7.3 printed this sector newest first as the table below (oldest last).
    struct Row {
        // The status byte holds two values: the high four bits are the outcome, the low four the
        // tenths still to run. So 79h is outcome 7, a read failure, with 90 percent remaining, and
        // F3h is a test in progress with 30 percent left.
        std::uint8_t type, status;
        const char* typeText;
        const char* statusText;
        int remaining;
        // Empty where no failing LBA may be reported. Every descriptor gets an LBA in the sector,
        // so the empty rows show that the decoder drops it for outcomes other than 3 to 8.
        std::optional<std::uint64_t> lba;
    };
    const Row rows[] = {
        {0x00, 0x00, "Offline", "Completed without error", 0, {}},
        {0x01, 0x10, "Short offline", "Aborted by host", 0, {}},
        {0x02, 0x20, "Extended offline", "Interrupted (host reset)", 0, {}},
        {0x03, 0x30, "Conveyance offline", "Fatal or unknown error", 0, 180150003},
        {0x04, 0x40, "Selective offline", "Completed: unknown failure", 0, 180150004},
        {0x7F, 0x50, "Abort offline test", "Completed: electrical failure", 0, 180150005},
        {0x81, 0x60, "Short captive", "Completed: servo/seek failure", 0, 180150006},
        {0x82, 0x79, "Extended captive", "Completed: read failure", 90, 180150007},
        {0x83, 0x80, "Conveyance captive", "Completed: handling damage??", 0, 180150008},
        {0x84, 0x90, "Selective captive", "Unknown status (0x9)", 0, {}},
        {0x41, 0xA0, "Vendor (0x41)", "Unknown status (0xa)", 0, {}},
        {0x05, 0xF3, "Reserved (0x05)", "Self-test routine in progress", 30, {}},
    };
    // Twelve rows give index 12, which makes slot 11, the last row, the newest.
    LogSector sector = selfTestLog(std::size(rows));
    for (int i = 0; i < static_cast<int>(std::size(rows)); ++i) {
        selfTestDescriptor(sector, i, rows[i].type, rows[i].status,
                           static_cast<std::uint16_t>(100 + i), 0x0ABCDEF0u + i);
    }

    const SelfTestLog log = DecodeSelfTestLog(sector.sealed());
    ASSERT_EQ(log.errorText, "");
    ASSERT_EQ(log.entries.size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        // Rows are in slot order and entries run newest first, so entry 0 is checked against row
        // 11 and entry 11 against row 0.
        const Row& row = rows[std::size(rows) - 1 - i];
        const SelfTestEntry& entry = log.entries[i];
        SCOPED_TRACE(row.typeText);
        EXPECT_EQ(entry.typeText, row.typeText);
        EXPECT_EQ(entry.statusText, row.statusText);
        EXPECT_EQ(entry.remainingPercent, row.remaining);
        EXPECT_EQ(entry.firstFailingLba, row.lba);
        // The hour proves which slot the entry came from: entry 0 must show 111, that is 100 + 11.
        EXPECT_EQ(entry.lifetimeHours, 100u + (std::size(rows) - 1 - i));
    }
}

TEST(SelfTestLog, ReadsTheRingFromTheNewestBackRoundTheEnd)
{
    // All 21 descriptors written, descriptor d at hour d, the newest in the middle (index 5 =
    // descriptor 4): the newest five, then the ring's end back to descriptor 5.
    LogSector sector = selfTestLog(5);
    for (int d = 0; d < SelfTestLogLayout::kDescriptors; ++d) {
        // Descriptor 0 gets hour 0 but type 01h. It is not blank and has to appear in the list, so
        // hours of 0 alone must not mark a descriptor as unwritten.
        selfTestDescriptor(sector, d, 0x01, 0x00, static_cast<std::uint16_t>(d));
    }
    EXPECT_EQ(hoursOf(DecodeSelfTestLog(sector.sealed())),
              (std::vector<std::uint32_t>{4,  3,  2,  1,  0,  20, 19, 18, 17, 16, 15,
                                          14, 13, 12, 11, 10, 9,  8,  7,  6,  5}));
}

TEST(SelfTestLog, LeavesOutDescriptorsNeverWritten)
{
    // Three tests in descriptors 0, 1 and 3; descriptor 2 left blank (some drives do), index 4.
    LogSector sector = selfTestLog(4);
    selfTestDescriptor(sector, 0, 0x01, 0x00, 10);
    selfTestDescriptor(sector, 1, 0x02, 0x00, 20);
    selfTestDescriptor(sector, 3, 0x01, 0x00, 40);
    EXPECT_EQ(hoursOf(DecodeSelfTestLog(sector.sealed())),
              (std::vector<std::uint32_t>{40, 20, 10}));

    // Index 0 is a valid answer meaning no tests, not an index out of range, so the result is an
    // empty list.
    EXPECT_TRUE(DecodeSelfTestLog(selfTestLog(0).sealed()).entries.empty());
}

TEST(SelfTestLog, AFailingLbaOnlyForAFailedTestThatSetsOne)
{
    LogSector sector = selfTestLog(3);
    selfTestDescriptor(sector, 0, 0x02, 0x00, 1, 0x1234);      // passed: the field means nothing
    selfTestDescriptor(sector, 1, 0x02, 0x70, 2, 0xFFFFFFFFu); // read failure, no LBA told
    selfTestDescriptor(sector, 2, 0x02, 0x70, 3, 0xFFFFFFFEu); // read failure at the last one
    const SelfTestLog log = DecodeSelfTestLog(sector.sealed());
    ASSERT_EQ(log.entries.size(), 3u);
    // Entry 0 is slot 2, the newest, so the checks run in the reverse order of the set-up.
    // FFFFFFFEh is the largest value that still counts as an LBA, as FFFFFFFFh means none was
    // recorded.
    EXPECT_EQ(log.entries[0].firstFailingLba, 0xFFFFFFFEu);
    EXPECT_EQ(log.entries[1].firstFailingLba, std::nullopt);
    EXPECT_EQ(log.entries[2].firstFailingLba, std::nullopt);
}

TEST(AtaLogs, RefuseASectorTheyCannotTrust)
{
    using Decoder = std::function<std::string(std::span<const std::uint8_t>)>;
    // The decoders return two different log types. Reducing each to its errorText lets one table
    // of cases drive all four.
    const Decoder selfTest = [](auto s) { return DecodeSelfTestLog(s).errorText; };
    const Decoder extSelfTest = [](auto s) { return DecodeExtSelfTestLog(s).errorText; };
    const Decoder summary = [](auto s) { return DecodeSummaryErrorLog(s).errorText; };
    const Decoder extError = [](auto s) { return DecodeExtErrorLog(s).errorText; };

    std::vector<std::uint8_t> badChecksum = selfTestLog(1).sealed();
    // A sealed sector sums to 0, so raising one byte by 1 after sealing makes the sum 01h, the
    // value the message must quote.
    ++badChecksum[100];
    std::vector<std::uint8_t> shortSector = selfTestLog(1).sealed();
    shortSector.pop_back();
    LogSector extWithErrors;
    // A nonzero count is needed here: with no errors counted the extended log's index is not
    // checked at all. Both places for the index stay 0, and the cases below copy this sector
    // before changing it, so it keeps that state.
    extWithErrors.u8(ExtErrorLogLayout::kRevision, 1).u16(ExtErrorLogLayout::kErrorCount, 3);

    struct Case {
        const char* what;
        Decoder decode;
        std::vector<std::uint8_t> sector;
        const char* says;
    };
    // Apart from the first two, the sectors are sealed after their bad field is set, so the
    // checksum is right and the refusal can come only from that field. The bounds are tried one
    // past the end: 22 of 21, 20 of 19, 6 of 5 and 5 of 4. The summary log refuses index 6 even
    // with its error count left at 0.
    const Case cases[] = {
        {"a wrong checksum", selfTest, badChecksum,
         "The self-test log has a wrong checksum (its bytes add up to 01h, not 0)"},
        {"511 bytes", selfTest, shortSector, "The self-test log is 511 bytes long, not 512"},
        {"revision 2", selfTest, LogSector().u16(0, 2).sealed(),
         "The self-test log has revision 2, not 1"},
        {"index 22", selfTest, selfTestLog(22).sealed(),
         "The self-test log names descriptor 22 as the newest, beyond its 21"},
        {"extended revision 0", extSelfTest, LogSector().u16(2, 1).sealed(),
         "The extended self-test log has revision 0, not 1"},
        {"extended index 20, on a later page", extSelfTest,
         LogSector().u8(0, 1).u16(2, 20).sealed(),
         "The extended self-test log names descriptor 20 as the newest, beyond its 19"},
        {"summary revision 2", summary, LogSector().u8(0, 2).sealed(),
         "The error log has revision 2, not 1"},
        {"summary index 6", summary, LogSector().u8(0, 1).u8(1, 6).sealed(),
         "The error log names structure 6 as the newest, outside its 1 to 5"},
        {"extended error index 0 and no old index", extError, extWithErrors.sealed(),
         "The extended error log names structure 0 as the newest, outside its 1 to 4"},
        {"extended error index 5", extError, LogSector(extWithErrors).u16(2, 5).sealed(),
         "The extended error log names structure 5 as the newest, outside its 1 to 4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.decode(c.sector), c.says) << c.what;
    }
}

// Same job as selfTestDescriptor for the extended log, with the type fixed at 02h. The LBA here is
// six bytes in a row, low byte first.
void extSelfTestDescriptor(LogSector& sector, int slot, std::uint8_t status, std::uint16_t hours,
                           std::uint64_t lba)
{
    using L = ExtSelfTestLogLayout;
    const std::size_t at = L::kFirstDescriptor + L::kDescriptorSize * slot;
    sector.u8(at + L::kType, 0x02).u8(at + L::kStatus, status).u16(at + L::kLifetimeHours, hours);
    sector.number(at + L::kFailingLba, 6, lba);
}

TEST(ExtSelfTestLog, ReadsTheRingAnd48BitLbas)
{
    using L = ExtSelfTestLogLayout;
    LogSector sector;
    // The index is a 16-bit word in this log. Index 2 makes slot 1 the newest; the walk then takes
    // slot 0, wraps to slot 18, the last of the 19, and passes over the blank slots 17 down to 2.
    sector.u8(L::kRevision, 1).u16(L::kNewestIndex, 2);
    extSelfTestDescriptor(sector, 0, 0x00, 10, 0);
    // Status 75h splits into outcome 7, a read failure, and 5 tenths, so 50 percent remaining.
    extSelfTestDescriptor(sector, 1, 0x75, 20, 0x123456789ABCull);
    // All 48 bits set means no LBA was recorded, as FFFFFFFFh does in the 32-bit log.
    extSelfTestDescriptor(sector, 18, 0x70, 5, 0xFFFFFFFFFFFFull);

    const SelfTestLog log = DecodeExtSelfTestLog(sector.sealed());
    ASSERT_EQ(log.errorText, "");
    EXPECT_EQ(hoursOf(log), (std::vector<std::uint32_t>{20, 10, 5}));
    EXPECT_EQ(log.entries[0].statusText, "Completed: read failure");
    EXPECT_EQ(log.entries[0].remainingPercent, 50);
    EXPECT_EQ(log.entries[0].firstFailingLba, 0x123456789ABCull);
    EXPECT_EQ(log.entries[2].firstFailingLba, std::nullopt);

    LogSector none;
    none.u8(L::kRevision, 1);
    extSelfTestDescriptor(none, 0, 0x00, 10, 0); // written, but the index says nothing was
    EXPECT_TRUE(DecodeExtSelfTestLog(none.sealed()).entries.empty());
}

// Error numbers are worked out by the decoder from the lifetime count and the distance from the
// newest, so this list checks both the numbering and how many entries were kept.
std::vector<std::int64_t> numbersOf(const AtaErrorLog& log)
{
    std::vector<std::int64_t> numbers;
    for (const auto& entry : log.entries) {
        numbers.push_back(entry.number);
    }
    return numbers;
}

TEST(SummaryErrorLog, ReadsQemusAnswerAsNoError)
{
    const AtaErrorLog log = DecodeSummaryErrorLog(fixture("error-log.bin"));
    EXPECT_EQ(log.errorText, "");
    EXPECT_EQ(log.errorCount, 0u);
    EXPECT_TRUE(log.entries.empty());
}

TEST(SummaryErrorLog, ReadsTheLastFiveNewestFirstWithTheirNumbers)
{
    // Seven errors over the drive's life, the newest in structure 1 (index 2). Structure s: hour
    // 200 + s, LBA registers 10h + s / 21h / 43h with E5h in Device. smartctl 7.3 numbered this
    // sector's errors 7, 6, 5, 4, 3 at hours 201, 200, 204, 203, 202, "active or idle".
    using L = SummaryErrorLogLayout;
    LogSector sector;
    // The count is above the five structures, so the ring has wrapped: from structure 1 the walk
    // goes 0, 4, 3, 2 while the number falls from 7 to 3.
    sector.u8(L::kRevision, 1).u8(L::kNewestIndex, 2).u16(L::kErrorCount, 7);
    for (int s = 0; s < L::kStructures; ++s) {
        const std::size_t at = L::kFirstStructure + L::kStructureSize * s;
        sector.u8(at + L::kError, 0x40).u8(at + L::kStatus, 0x51).u8(at + L::kCount, 1);
        // The low register tells the structures apart. For structure 1 the LBA is put together as
        // 5h from the device register, then 43h, 21h and 11h, giving 5432111h.
        sector.u8(at + L::kLbaLow, static_cast<std::uint8_t>(0x10 + s));
        sector.u8(at + L::kLbaMid, 0x21).u8(at + L::kLbaHigh, 0x43).u8(at + L::kDevice, 0xE5);
        sector.u8(at + L::kState, 0x03)
            .u16(at + L::kLifetimeHours, static_cast<std::uint16_t>(200 + s));
    }
    const AtaErrorLog log = DecodeSummaryErrorLog(sector.sealed());
    ASSERT_EQ(log.errorText, "");
    EXPECT_EQ(log.errorCount, 7u);
    EXPECT_EQ(numbersOf(log), (std::vector<std::int64_t>{7, 6, 5, 4, 3}));
    // Only the device register's low nibble is LBA (27:24); its high nibble is mode bits.
    EXPECT_EQ(log.entries[0], (AtaErrorEntry{7, 201, 0x40, 0x51, 0x5432111, "active or idle"}));
    // Entry 2 is the first one after the wrap from structure 0 to structure 4.
    EXPECT_EQ(log.entries[2].lifetimeHours, 204u);
}

TEST(SummaryErrorLog, LeavesOutStructuresNeverWritten)
{
    using L = SummaryErrorLogLayout;
    LogSector sector;
    sector.u8(L::kRevision, 1).u8(L::kNewestIndex, 2).u16(L::kErrorCount, 2);
    // Only the hours are set. One nonzero field is enough for a structure to count as written,
    // while structures 2 to 4, wholly zero, are left out.
    sector.u16(L::kFirstStructure + L::kLifetimeHours, 5);
    sector.u16(L::kFirstStructure + L::kStructureSize + L::kLifetimeHours, 6);
    const AtaErrorLog log = DecodeSummaryErrorLog(sector.sealed());
    EXPECT_EQ(numbersOf(log), (std::vector<std::int64_t>{2, 1}));
}

// Fills one structure of the extended error log. Its 48-bit LBA is not stored in one run as in the
// extended self-test log but spread over three pairs of bytes.
void extErrorStructure(LogSector& sector, int slot, std::uint16_t hours, std::uint64_t lba)
{
    using L = ExtErrorLogLayout;
    const std::size_t at = L::kFirstStructure + L::kStructureSize * slot;
    sector.u8(at + L::kError, 0x40).u8(at + L::kStatus, 0x51).u8(at + L::kState, 0x01);
    sector.u16(at + L::kLifetimeHours, hours);
    const std::size_t lbaRegisters[] = {L::kLbaLow, L::kLbaMid, L::kLbaHigh};
    for (int i = 0; i < 3; ++i) {
        sector.u8(at + lbaRegisters[i], static_cast<std::uint8_t>(lba >> (8 * i)));
        // Each register's first byte takes part of LBA bits 23:0 and the byte after it the
        // matching part of bits 47:24. For 123456789ABCh the pairs are BC 56, 9A 34 and 78 12.
        sector.u8(at + lbaRegisters[i] + 1, static_cast<std::uint8_t>(lba >> (8 * (i + 3))));
    }
}

TEST(ExtErrorLog, ReadsTheRingWith48BitLbasAndOnlyTheErrorsCounted)
{
    using L = ExtErrorLogLayout;
    LogSector sector;
    // Index 3 makes structure 2 the newest, so errors 9, 8, 7 and 6 come from structures 2, 1, 0
    // and 3. That is why entry 0 has hour 102 and an LBA ending in BEh, and entry 3 one ending in
    // BFh.
    sector.u8(L::kRevision, 1).u16(L::kNewestIndex, 3).u16(L::kErrorCount, 9);
    for (int s = 0; s < L::kStructures; ++s) {
        extErrorStructure(sector, s, static_cast<std::uint16_t>(100 + s), 0x123456789ABCull + s);
    }
    const AtaErrorLog nine = DecodeExtErrorLog(sector.sealed());
    ASSERT_EQ(nine.errorText, "");
    EXPECT_EQ(numbersOf(nine), (std::vector<std::int64_t>{9, 8, 7, 6}));
    EXPECT_EQ(nine.entries[0], (AtaErrorEntry{9, 102, 0x40, 0x51, 0x123456789ABEull, "sleeping"}));
    EXPECT_EQ(nine.entries[3].lba, 0x123456789ABFull);

    // Two errors counted: the other two structures are left over, not errors of this count.
    const AtaErrorLog two = DecodeExtErrorLog(LogSector(sector).u16(L::kErrorCount, 2).sealed());
    // The walk starts at structure 2 as before but ends after two steps, since numbering further
    // would give errors 0 and -1.
    EXPECT_EQ(numbersOf(two), (std::vector<std::int64_t>{2, 1}));

    // None counted: the index is not even looked at.
    const AtaErrorLog none = DecodeExtErrorLog(
        LogSector(sector).u16(L::kErrorCount, 0).u16(L::kNewestIndex, 77).sealed());
    // Index 77 would be refused if any error were counted, so an empty errorText shows that the
    // count is checked first.
    EXPECT_EQ(none.errorText, "");
    EXPECT_TRUE(none.entries.empty());

    // The index where some drives keep it: byte 1, with the word left 0.
    const AtaErrorLog old = DecodeExtErrorLog(
        LogSector(sector).u16(L::kNewestIndex, 0).u8(L::kOldNewestIndex, 3).sealed());
    // With nine errors and the word at 0, only the 3 in byte 1 keeps this sector from being
    // refused, as the case with no old index is.
    EXPECT_EQ(numbersOf(old), numbersOf(nine));
}

} // namespace
} // namespace tovalin
