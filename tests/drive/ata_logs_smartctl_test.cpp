// SPDX-License-Identifier: GPL-3.0-or-later
// smartctl as the oracle of the SMART self-test log (06h) and summary error log (01h): many
// sectors built from a fixed seed are handed to smartctl through its replay of "-r ataioctl,2"
// dumps (smartctl reads a device named "-" from such a dump on its standard input), and what it
// prints of each entry is compared with what the decoders make of the same bytes.

#include "drive/ata_error_log.h"
#include "drive/ata_log_layout.h"
#include "drive/self_test_log.h"
#include "support/child_process.h"
#include "support/temp_folder.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <random>
#include <sstream>
#include <vector>

namespace tovalin {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
// An absolute path, so PATH plays no part in which smartctl is run.
constexpr const char* kSmartctl = "/usr/sbin/smartctl";

Bytes fixtureSector(const char* name)
{
    const std::string bytes = testing::ReadFileBytes(fs::path(TOVALIN_FIXTURES) / "ata" /
                                                     "Hitachi_HDS721010CLA632" / name);
    return Bytes(bytes.begin(), bytes.end());
}

// Sets the last byte so that the whole sector sums to 0 modulo 256. A sum of 0x1234 gives 0x100 -
// 0x34 = 0xCC; a sum whose low byte is 0 gives 0x100, which the cast turns into 0. It must come
// after every other write to the sector, since a later change would break the sum.
void seal(Bytes& sector)
{
    unsigned sum = 0;
    for (std::size_t i = 0; i < kAtaLogChecksumOffset; ++i) {
        sum += sector[i];
    }
    sector[kAtaLogChecksumOffset] = static_cast<std::uint8_t>(0x100 - (sum & 0xFF));
}

// One command of a "-r ataioctl,2" dump, as smartctl's replay parses it.
std::string dumpCommand(const char* name, std::optional<int> parameter, const Bytes& data)
{
    std::ostringstream out;
    out << "REPORT-IOCTL: DeviceFD=3 Command=" << name;
    // Only the log reads carry a parameter, the log's address; the other two commands are written
    // without one.
    if (parameter) {
        out << " InputParameter=" << *parameter;
    }
    out << "\nREPORT-IOCTL: DeviceFD=3 Command=" << name << " returned 0\n";
    out << "===== [" << name << "] DATA START (BASE-16) =====\n";
    // 32 rows of 16 bytes make the 512 of a sector, so `data` must hold at least that many: the
    // indexing is unchecked.
    for (int row = 0; row < 32; ++row) {
        char line[80];
        // Row 1 is labelled "016-031:" and the last row "496-511:". The label's 8 characters and 3
        // for each of 16 bytes come to 56, well within `line`.
        int at = std::snprintf(line, sizeof line, "%03d-%03d:", 16 * row, 16 * row + 15);
        for (int i = 0; i < 16; ++i) {
            at += std::snprintf(line + at, sizeof line - at, " %02x", data[16 * row + i]);
        }
        out << line << " ................\n";
    }
    out << "===== [" << name << "] DATA END (512 Bytes) =====\n";
    return out.str();
}

// What smartctl prints for a drive whose two logs are these sectors, line by line.
std::vector<std::string> smartctlLines(const Bytes& selfTestLog, const Bytes& errorLog)
{
    // Declared before the child process, so it is destroyed after it and the dump stays in place
    // while smartctl reads.
    const testing::TempFolder folder;
    // The error log goes out as log 1 and the self-test log as log 6, the reverse of this
    // function's parameter order. Both are plain Bytes, so the compiler would not notice a swap.
    const std::string dump =
        dumpCommand("IDENTIFY DEVICE", {}, fixtureSector("identify.bin")) +
        dumpCommand("SMART READ ATTRIBUTE VALUES", {}, fixtureSector("smart.bin")) +
        dumpCommand("SMART READ LOG", 1, errorLog) + dumpCommand("SMART READ LOG", 6, selfTestLog);
    testing::WriteFileBytes(folder / "dump", dump);
    // Every line gets a mark, so that an empty line is told from the end of the output.
    testing::ChildProcess smartctl({"/bin/sh", "-c",
                                    std::string(kSmartctl) + " -l error -l selftest - < '" +
                                        (folder / "dump").string() + "' | sed 's/^/|/'"});
    std::vector<std::string> lines;
    // An empty line of smartctl's arrives as "|", so an empty string here can only mean the end;
    // the mark is then cut off.
    for (std::string line = smartctl.readLine(); !line.empty(); line = smartctl.readLine()) {
        lines.push_back(line.substr(1));
    }
    return lines;
}

// The self-test lines: "# 1  Extended offline    Completed: read failure       90%      4660 123".
std::vector<std::string> selfTestRows(const std::vector<std::string>& lines)
{
    std::vector<std::string> rows;
    for (const std::string& line : lines) {
        // The length check keeps the caller's fixed columns, the last of which starts at 55,
        // inside the string.
        if (line.size() > 60 && line[0] == '#') {
            rows.push_back(line);
        }
    }
    return rows;
}

std::string trimmed(std::string text)
{
    // For text that is empty or all spaces the search gives npos, and npos + 1 wraps to 0, so
    // everything is erased.
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
}

Bytes randomSelfTestLog(std::mt19937& random)
{
    using L = SelfTestLogLayout;
    static const std::uint8_t kTypes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x7F, 0x81, 0x82,
                                          0x83, 0x84, 0x05, 0x41, 0x80, 0x90, 0xFF};
    Bytes sector(kAtaLogSectorSize);
    sector[L::kRevision] = 1;
    // The index counts from 1, so the draw is shifted to run from 1 to kDescriptors and is never
    // 0.
    sector[L::kNewestIndex] = static_cast<std::uint8_t>(1 + random() % L::kDescriptors);
    for (int slot = 0; slot < L::kDescriptors; ++slot) {
        if (random() % 4 == 0) {
            continue; // never written
        }
        const std::size_t at = L::kFirstDescriptor + L::kDescriptorSize * slot;
        sector[at + L::kType] = kTypes[random() % std::size(kTypes)];
        sector[at + L::kStatus] = static_cast<std::uint8_t>(random());
        const std::uint32_t hours = random() & 0xFFFF;
        // A third of the entries get all ones on purpose; a plain 32-bit draw would almost never
        // produce that value.
        const std::uint32_t lba =
            random() % 3 == 0 ? 0xFFFFFFFFu : static_cast<std::uint32_t>(random());
        for (int i = 0; i < 2; ++i) {
            // Low byte first: hours of 0x1234 are stored as 0x34, 0x12.
            sector[at + L::kLifetimeHours + i] = static_cast<std::uint8_t>(hours >> (8 * i));
        }
        for (int i = 0; i < 4; ++i) {
            sector[at + L::kFailingLba + i] = static_cast<std::uint8_t>(lba >> (8 * i));
        }
    }
    seal(sector);
    return sector;
}

Bytes randomErrorLog(std::mt19937& random)
{
    using L = SummaryErrorLogLayout;
    Bytes sector(kAtaLogSectorSize);
    sector[L::kRevision] = 1;
    sector[L::kNewestIndex] = static_cast<std::uint8_t>(1 + random() % L::kStructures);
    // The count runs from 5 to 2004, so it needs the second byte: 2004 is 0x07D4, stored as 0xD4,
    // 0x07.
    const std::uint32_t count = 5 + random() % 2000;
    sector[L::kErrorCount] = static_cast<std::uint8_t>(count);
    sector[L::kErrorCount + 1] = static_cast<std::uint8_t>(count >> 8);
    for (int s = 0; s < L::kStructures; ++s) {
        // About a quarter of the structures stay all zero, so the decoder also meets gaps between
        // entries.
        if (random() % 4 == 0) {
            continue;
        }
        const std::size_t at = L::kFirstStructure + L::kStructureSize * s;
        // The bound is inclusive: kStatus is the last of the bytes filled here.
        for (std::size_t i = L::kError; i <= L::kStatus; ++i) {
            sector[at + i] = static_cast<std::uint8_t>(random());
        }
        sector[at + L::kState] = static_cast<std::uint8_t>(random());
        sector[at + L::kLifetimeHours] = static_cast<std::uint8_t>(random());
        sector[at + L::kLifetimeHours + 1] = static_cast<std::uint8_t>(random());
    }
    seal(sector);
    return sector;
}

// Each round sends the same two sectors down two paths, through smartctl's printed text and
// through the decoders, and compares the results entry by entry in the order each lists them.
TEST(AtaLogsAgainstSmartctl, SameEntriesTextsHoursAndLbas)
{
    ASSERT_TRUE(fs::exists(kSmartctl)) << "smartmontools is one of the test peers";
    // The standard fixes mt19937's sequence, and the draws use plain remainders rather than
    // library distributions, whose results may differ between implementations. Adding or
    // reordering a draw changes every sector after it.
    std::mt19937 random(20261216);
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Two separate statements fix which sector draws first; as arguments of one call their
        // order would be unspecified.
        const Bytes selfTestSector = randomSelfTestLog(random);
        const Bytes errorSector = randomErrorLog(random);
        const std::vector<std::string> lines = smartctlLines(selfTestSector, errorSector);

        const SelfTestLog selfTests = DecodeSelfTestLog(selfTestSector);
        ASSERT_EQ(selfTests.errorText, "");
        const std::vector<std::string> rows = selfTestRows(lines);
        // The loop uses one index for both lists, so a difference in length has to stop the test
        // here.
        ASSERT_EQ(rows.size(), selfTests.entries.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            const SelfTestEntry& entry = selfTests.entries[i];
            // "#%2u  %-19s %-29s %1d0%%  %8u         %s"
            EXPECT_EQ(trimmed(rows[i].substr(5, 19)), entry.typeText) << rows[i];
            // The columns follow from the format: "#", two digits and two spaces put the type at
            // 5, 19 characters and a space put the status at 25, and 29 and a space put the rest
            // at 55.
            EXPECT_EQ(trimmed(rows[i].substr(25, 29)), entry.statusText) << rows[i];
            std::istringstream rest(rows[i].substr(55));
            std::string remaining, lba;
            std::uint32_t hours = 0;
            rest >> remaining >> hours >> lba;
            // The format prints a single digit followed by "0%", so 90 gives "90%" but 0 gives
            // "00%", which is why the number is not simply converted.
            EXPECT_EQ(remaining, std::to_string(entry.remainingPercent / 10) + "0%") << rows[i];
            EXPECT_EQ(hours, entry.lifetimeHours) << rows[i];
            EXPECT_EQ(lba, entry.firstFailingLba ? std::to_string(*entry.firstFailingLba) : "-")
                << rows[i];
        }

        const AtaErrorLog errors = DecodeSummaryErrorLog(errorSector);
        ASSERT_EQ(errors.errorText, "");
        std::size_t next = 0;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            long number = 0;
            unsigned hours = 0;
            // Both numbers must be read for a line to count as the head of an error; other lines
            // are passed over.
            if (std::sscanf(lines[i].c_str(),
                            "Error %ld occurred at disk power-on lifetime: %u hours", &number,
                            &hours) != 2) {
                continue;
            }
            ASSERT_LT(next, errors.entries.size()) << lines[i];
            const AtaErrorEntry& entry = errors.entries[next++];
            EXPECT_EQ(number, entry.number) << lines[i];
            EXPECT_EQ(hours, entry.lifetimeHours) << lines[i];
            // The state is on the line right after the head. at() throws if the output ends there,
            // instead of reading past the end.
            EXPECT_EQ(lines.at(i + 1),
                      "  When the command that caused the error occurred, the device was " +
                          entry.deviceState + ".");
        }
        // Catches entries the decoder made that smartctl did not print; the check inside the loop
        // catches the opposite.
        EXPECT_EQ(next, errors.entries.size());
    }
}

} // namespace
} // namespace tovalin
