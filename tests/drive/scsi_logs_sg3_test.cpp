// SPDX-License-Identifier: GPL-3.0-or-later
// sg_logs (sg3-utils) as the oracle of the log page decoders: many pages built from a fixed
// seed are handed to it as hex on its standard input (--inhex=-), and what it prints of each
// field is compared with what the decoders make of the same bytes. Skipped where sg_logs is not
// installed.

#include "drive/scsi_background_scan.h"
#include "drive/scsi_error_counters.h"
#include "drive/scsi_informational_exceptions.h"
#include "drive/scsi_self_test_results.h"
#include "drive/scsi_start_stop.h"
#include "drive/scsi_temperature.h"
#include "support/scsi_page_builder.h"

#include <cstdio>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace tovalin {
namespace {

using testing::BigEndian;
using testing::Bytes;
using testing::LogPageBuilder;
// Both the check in SetUp and the command line use this path, so the program that was looked for
// is the one that runs.
constexpr const char* kSgLogs = "/usr/bin/sg_logs";
// Each round starts sg_logs at least once, through a shell, so this number sets how long the tests
// take.
constexpr int kPagesPerDecoder = 60;

// Runs sg_logs on one page and returns what it prints. The page travels as hex text, "0d 00 00 0c
// ...", which an echo pipes into its standard input.
std::string sgLogs(const Bytes& page)
{
    std::string command = "echo '";
    for (const std::uint8_t byte : page) {
        // Two digits, a space and the terminating NUL fill the four characters exactly.
        char hex[4];
        std::snprintf(hex, sizeof hex, "%02x ", byte);
        command += hex;
    }
    // Error output is merged into the normal output, so that a complaint from sg_logs shows up in
    // the failure messages that print it.
    command += std::string("' | ") + kSgLogs + " --inhex=- 2>&1";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        // ADD_FAILURE marks the test as failed and goes on. The ASSERT macros return without a
        // value, which does not compile in a function that returns a string.
        ADD_FAILURE() << "could not run " << kSgLogs;
        return {};
    }
    std::string output;
    char buffer[4096];
    // The output is collected until fread returns 0, so it may be longer than the buffer.
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) {
        output.append(buffer, got);
    }
    pclose(pipe);
    return output;
}

std::string trimmed(const std::string& text)
{
    const auto first = text.find_first_not_of(' ');
    const auto last = text.find_last_not_of(' ');
    // Text without anything but spaces leaves both positions at npos, and substr would throw on
    // that start, hence the test first. For "  a b " the positions are 2 and 4, which gives the 3
    // characters "a b".
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

// Every "name = value" and "name: value" line, by name; a later line of the same name wins.
std::map<std::string, std::string> fields(const std::string& output)
{
    std::map<std::string, std::string> result;
    std::istringstream lines(output);
    for (std::string line; std::getline(lines, line);) {
        // The order matters: a line that contains both separators is split at " = ", and the break
        // keeps it from being split again at ": ".
        for (const char* separator : {" = ", ": "}) {
            if (const auto at = line.find(separator); at != std::string::npos) {
                result[trimmed(line.substr(0, at))] =
                    trimmed(line.substr(at + std::string(separator).size()));
                break;
            }
        }
    }
    return result;
}

// What sg_logs prints for a field, or "" when it prints nothing.
std::string printed(const std::map<std::string, std::string>& fields, const std::string& name)
{
    const auto it = fields.find(name);
    // An absent field gives the same empty text that counterText makes of an absent counter, so
    // one comparison covers both the printed and the missing case.
    return it == fields.end() ? "" : it->second;
}

std::string counterText(const std::optional<std::uint64_t>& value)
{
    return value ? std::to_string(*value) : "";
}

// The number at the start of a printed value ("18446744073709551614 [18446744 TB]").
std::string leadingNumber(const std::string& value)
{
    // Without a space find returns npos, and substr then takes the whole text, so a plain number
    // or an empty text passes through unchanged.
    return value.substr(0, value.find(' '));
}

// Shared base of the comparisons with sg_logs. GoogleTest makes a new object for each test, so
// each one starts from the same seed and its pages do not depend on which other tests ran.
class SgLogs : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!std::filesystem::exists(kSgLogs)) {
            // A skip raised in SetUp keeps the test body from running, so a machine without the
            // tool reports the tests as skipped, not failed.
            GTEST_SKIP() << kSgLogs << " is not installed (sg3-utils)";
        }
    }

    // The C++ standard fixes the sequence this engine gives for a seed, so the raw numbers repeat
    // from run to run and a failing round can be reproduced.
    std::mt19937_64 m_random{20261216};

    // Gives 0 up to below - 1. The argument must not be 0, as the remainder would then be
    // undefined.
    std::uint64_t next(std::uint64_t below) { return m_random() % below; }
    std::uint8_t byte() { return static_cast<std::uint8_t>(m_random()); }
};

TEST_F(SgLogs, ErrorCounterPages)
{
    // The position in this list is the parameter code, and the array of decoded counters further
    // down keeps the same order; a change to one needs the same change in the other.
    constexpr const char* kNames[] = {"Errors corrected without substantial delay",
                                      "Errors corrected with possible delays",
                                      "Total rewrites or rereads",
                                      "Total errors corrected",
                                      "Total times correction algorithm processed",
                                      "Total bytes processed",
                                      "Total uncorrected errors"};
    constexpr std::pair<ScsiErrorCounterPage, std::uint8_t> kPages[] = {
        {ScsiErrorCounterPage::Write, 0x02},
        {ScsiErrorCounterPage::Read, 0x03},
        {ScsiErrorCounterPage::Verify, 0x05}};
    for (int round = 0; round < kPagesPerDecoder; ++round) {
        const auto [which, code] = kPages[next(3)];
        LogPageBuilder builder(code);
        for (std::uint16_t parameter = 0; parameter <= 6; ++parameter) {
            // Leaves out about one parameter in five, so that missing counters are compared as
            // well.
            if (next(5) != 0) {
                const std::size_t width = 1 + next(8);
                // Shifting keeps just as many bits as the width can hold: width 1 shifts by 56 and
                // leaves 8 bits, width 8 shifts by 0. The width is at least 1, so the shift stays
                // below 64.
                builder.counter(parameter, m_random() >> (64 - 8 * width), width);
            }
        }
        const Bytes page = builder.bytes();
        const ScsiErrorCounters decoded = DecodeScsiErrorCounters(page, which);
        ASSERT_EQ(decoded.errorText, "");
        const std::optional<std::uint64_t> counters[] = {
            decoded.correctedWithoutDelay,   decoded.correctedWithPossibleDelay,
            decoded.rewritesOrRereads,       decoded.totalCorrected,
            decoded.correctionAlgorithmRuns, decoded.bytesProcessed,
            decoded.totalUncorrected};
        const auto oracle = fields(sgLogs(page));
        for (std::size_t i = 0; i < std::size(kNames); ++i) {
            // Bytes processed is printed with a rounded size in brackets after it, so just the
            // number in front is compared. The other counters go through the same cut without
            // harm.
            EXPECT_EQ(leadingNumber(printed(oracle, kNames[i])), counterText(counters[i]))
                << kNames[i] << " of page " << int(code) << ", round " << round;
        }
    }
}

TEST_F(SgLogs, NonMediumAndStartStopPages)
{
    for (int round = 0; round < kPagesPerDecoder; ++round) {
        const std::size_t width = 1 + next(8);
        const Bytes nonMedium =
            LogPageBuilder(0x06).counter(0x0000, m_random() >> (64 - 8 * width), width).bytes();
        EXPECT_EQ(printed(fields(sgLogs(nonMedium)), "Non-medium error count"),
                  counterText(DecodeScsiNonMediumErrors(nonMedium).count));

        // Counters of this page are 4 bytes wide.
        LogPageBuilder builder(0x0E);
        // Codes 0001h and 0002h are dates, not counters, and are left out of the comparison.
        for (std::uint16_t parameter = 3; parameter <= 6; ++parameter) {
            if (next(4) != 0) {
                // The cast keeps the low 32 bits, so the value fits the 4 bytes it is written to.
                builder.counter(parameter, static_cast<std::uint32_t>(m_random()), 4);
            }
        }
        const Bytes page = builder.bytes();
        const ScsiStartStopCycles decoded = DecodeScsiStartStopCycles(page);
        ASSERT_EQ(decoded.errorText, "");
        const auto oracle = fields(sgLogs(page));
        EXPECT_EQ(printed(oracle, "Specified cycle count over device lifetime"),
                  counterText(decoded.specifiedStartStop));
        EXPECT_EQ(printed(oracle, "Accumulated start-stop cycles"),
                  counterText(decoded.accumulatedStartStop));
        EXPECT_EQ(printed(oracle, "Specified load-unload count over device lifetime"),
                  counterText(decoded.specifiedLoadUnload));
        EXPECT_EQ(printed(oracle, "Accumulated load-unload cycles"),
                  counterText(decoded.accumulatedLoadUnload));
    }
}

// Builds the text that sg_logs should print. The words for an unknown value are passed in because
// they differ by page: "<not available>" in angle brackets on two pages, plain "not available" on
// the environmental one.
std::string temperatureText(const std::optional<int>& value, const char* unknown)
{
    return value ? std::to_string(*value) + " C" : unknown;
}

// A temperature byte: often a plausible one, sometimes the byte that means unknown.
std::uint8_t temperatureByte(std::mt19937_64& random, std::uint8_t unknown)
{
    // One call in four gives the unknown mark outright. The others may hit it by chance, which
    // does no harm, since the expected text comes from the decoded value and not from what was
    // drawn here.
    return random() % 4 == 0 ? unknown : static_cast<std::uint8_t>(random());
}

TEST_F(SgLogs, TemperatureAndInformationalExceptionsPages)
{
    for (int round = 0; round < kPagesPerDecoder; ++round) {
        const Bytes temperature = LogPageBuilder(0x0D)
                                      .parameter(0x0000, {0, temperatureByte(m_random, 0xFF)})
                                      .parameter(0x0001, {0, temperatureByte(m_random, 0xFF)})
                                      .bytes();
        const ScsiTemperature decoded = DecodeScsiTemperature(temperature);
        const auto oracle = fields(sgLogs(temperature));
        EXPECT_EQ(printed(oracle, "Current temperature"),
                  temperatureText(decoded.current, "<not available>"));
        EXPECT_EQ(printed(oracle, "Reference temperature"),
                  temperatureText(decoded.reference, "<not available>"));

        // Half of the rounds use 5Dh as the first code and the rest a random one. The elements of
        // a braced list are evaluated from left to right, so the order of the draws is fixed.
        const Bytes exceptions = LogPageBuilder(0x2F)
                                     .parameter(0x0000, {next(2) ? std::uint8_t{0x5D} : byte(),
                                                         byte(), temperatureByte(m_random, 0xFF)})
                                     .bytes();
        const ScsiInformationalExceptions ie = DecodeScsiInformationalExceptions(exceptions);
        const std::string output = sgLogs(exceptions);
        char codes[48];
        // Both codes stand on one line with two " = " in it. Splitting that line by name would put
        // the second code into the value of the first, so the text is searched for as a whole.
        std::snprintf(codes, sizeof codes, "IE asc = 0x%x, ascq = 0x%x", ie.asc, ie.ascq);
        EXPECT_NE(output.find(codes), std::string::npos) << output;
        EXPECT_EQ(printed(fields(output), "Current temperature"),
                  temperatureText(ie.temperature, "<not available>"));
    }
}

TEST_F(SgLogs, EnvironmentalReportingPage)
{
    for (int round = 0; round < kPagesPerDecoder; ++round) {
        // A zero byte, five temperatures and two closing zero bytes make the 8 bytes of a full
        // report; anything shorter could be passed over by the decoder.
        Bytes report{0};
        for (int i = 0; i < 5; ++i) {
            report.push_back(temperatureByte(m_random, 0x80));
        }
        report.insert(report.end(), {0, 0});
        const Bytes page = LogPageBuilder(0x0D, 0x01).parameter(0x0000, report).bytes();
        const ScsiEnvironmentalTemperature decoded = DecodeScsiEnvironmentalTemperature(page);
        ASSERT_EQ(decoded.errorText, "");
        const auto oracle = fields(sgLogs(page));
        // The names have to match the printed ones exactly, because they are looked up whole:
        // "Temperature" does not find the longer names that contain the word.
        const std::pair<const char*, std::optional<int>> expected[] = {
            {"Temperature", decoded.current},
            {"Lifetime maximum temperature", decoded.lifetimeMaximum},
            {"Lifetime minimum temperature", decoded.lifetimeMinimum},
            {"Maximum temperature since power on", decoded.maximumSincePowerOn},
            {"Minimum temperature since power on", decoded.minimumSincePowerOn}};
        for (const auto& [name, value] : expected) {
            EXPECT_EQ(printed(oracle, name), temperatureText(value, "not available"))
                << name << ", round " << round;
        }
    }
}

TEST_F(SgLogs, BackgroundScanResultsPage)
{
    for (int round = 0; round < kPagesPerDecoder; ++round) {
        // Below 2^31 minutes (4085 years): sg_logs prints the unsigned field as a signed int.
        Bytes status = BigEndian(next(0x80000000), 4);
        // Eight random bytes complete the 12-byte status. The decoder has to take the minutes from
        // the first four whatever the rest holds.
        for (int i = 0; i < 8; ++i) {
            status.push_back(byte());
        }
        LogPageBuilder builder(0x15);
        builder.parameter(0x0000, status);
        const std::uint64_t events = next(4);
        for (std::uint16_t event = 1; event <= events; ++event) {
            Bytes found;
            // The events are random as well, so minutes taken from an event instead of the status
            // would soon differ from what sg_logs prints.
            for (int i = 0; i < 20; ++i) {
                found.push_back(byte());
            }
            builder.parameter(event, found);
        }
        const Bytes page = builder.bytes();
        const ScsiBackgroundScan decoded = DecodeScsiBackgroundScan(page);
        ASSERT_EQ(decoded.errorText, "");
        // "654321 [h:m  10905:21]"
        EXPECT_EQ(leadingNumber(printed(fields(sgLogs(page)), "Accumulated power on minutes")),
                  counterText(decoded.powerOnMinutes))
            << "round " << round;
    }
}

TEST_F(SgLogs, SelfTestResultsPage)
{
    for (int round = 0; round < kPagesPerDecoder; ++round) {
        // The drive fills its log from entry 1; the rest stay zero.
        const std::size_t used = next(21);
        LogPageBuilder builder(0x10);
        for (std::uint16_t code = 1; code <= 20; ++code) {
            Bytes entry(16, 0);
            if (code <= used) {
                // The top three bits are the test code and the low four the result; the mask
                // clears the bit between them.
                entry[0] = byte() & 0xEF;
                entry[1] = next(2) ? 0 : byte();
                // The hours run from 1 to FFFEh. With at least one byte not zero the entry cannot
                // be taken for an unused slot, which is what lets the test expect exactly as many
                // entries as it filled.
                const Bytes hours = BigEndian(1 + next(0xFFFE), 2); // never an empty entry
                std::copy(hours.begin(), hours.end(), entry.begin() + 2);
                // About a third of the addresses are all ones, the mark for no address, which
                // random 64-bit numbers would practically never produce.
                const Bytes lba = BigEndian(next(3) == 0 ? ~0ull : m_random(), 8);
                std::copy(lba.begin(), lba.end(), entry.begin() + 4);
                if (next(2)) {
                    // The sense key is the low four bits of its byte. It can come out as 0 beside
                    // codes that are not, a case the comparison below treats like an entry without
                    // sense data.
                    entry[12] = byte() & 0x0F;
                    entry[13] = byte();
                    entry[14] = byte();
                }
            }
            builder.parameter(code, entry);
        }
        const Bytes page = builder.bytes();
        const ScsiSelfTestResults decoded = DecodeScsiSelfTestResults(page);
        ASSERT_EQ(decoded.errorText, "");
        ASSERT_EQ(decoded.entries.size(), used);

        // One block of lines an entry, from its "Parameter code = N" line.
        const std::string output = sgLogs(page);
        std::vector<std::string> blocks;
        for (std::size_t at = output.find("Parameter code = "); at != std::string::npos;) {
            // This local name hides the fixture's random helper inside the loop. The search starts
            // one character further on, or it would find the same line again. For the last block
            // it gives npos, and substr then takes everything up to the end.
            const std::size_t next = output.find("Parameter code = ", at + 1);
            blocks.push_back(output.substr(at, next - at));
            at = next;
        }
        // An ASSERT, not an EXPECT, because the loop below indexes the blocks by entry number and
        // must not run past them.
        ASSERT_EQ(blocks.size(), used) << output;
        for (std::size_t i = 0; i < used; ++i) {
            const ScsiSelfTestEntry& entry = decoded.entries[i];
            const std::string& block = blocks[i];
            char text[160];
            std::snprintf(text, sizeof text, "Parameter code = %u, accumulated power-on hours = %u",
                          entry.parameterCode, entry.powerOnHours);
            EXPECT_NE(block.find(text), std::string::npos) << block;
            // sg_logs ends the line with the number in square brackets after its words for it.
            // Matching the bracket and the line end avoids depending on those words.
            std::snprintf(text, sizeof text, "[%u]\n", entry.testCode);
            EXPECT_NE(block.find("self-test code:"), std::string::npos) << block;
            EXPECT_NE(block.find(text), std::string::npos) << block;
            std::snprintf(text, sizeof text, "[%u]\n", entry.result);
            // The search starts at the result's own line. From the start of the block, a test code
            // with the same number would match in its place.
            EXPECT_NE(block.find(text, block.find("self-test result:")), std::string::npos)
                << block;
            // Just this entry's block is split up: the field names repeat for each entry, and over
            // the whole output the last entry's values would replace the others.
            const auto oracle = fields(block);
            // Segment 0 means that no segment is named, and sg_logs then prints no such line.
            EXPECT_EQ(printed(oracle, "self-test number"),
                      entry.segment ? std::to_string(entry.segment) : "")
                << block;
            if (entry.firstFailingLba) {
                std::snprintf(text, sizeof text, "0x%llx",
                              static_cast<unsigned long long>(*entry.firstFailingLba));
                // The address is compared in hexadecimal, as printed. When the decoder drops the
                // address, for a pass, a running test or all ones, sg_logs must have left the line
                // out too.
                EXPECT_EQ(printed(oracle, "address of first error"), text) << block;
            } else {
                EXPECT_EQ(printed(oracle, "address of first error"), "") << block;
            }
            // sg_logs shows the codes only with a sense key.
            if (entry.senseKey != 0) {
                std::snprintf(text, sizeof text, "sense key = 0x%x", entry.senseKey);
                EXPECT_NE(block.find(text), std::string::npos) << block;
                std::snprintf(text, sizeof text, "asc = 0x%x, ascq = 0x%x", entry.asc, entry.ascq);
                EXPECT_NE(block.find(text), std::string::npos) << block;
            } else {
                EXPECT_EQ(block.find("sense key"), std::string::npos) << block;
            }
        }
    }
}

} // namespace
} // namespace tovalin
