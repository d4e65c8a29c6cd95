// SPDX-License-Identifier: GPL-3.0-or-later
// The decoders of a SAS/SCSI disk's answers. Every decoder meets the input twice: as it is
// (mostly refused for its header) and as the body of a page whose header is made right for
// that decoder, so that the fuzzer reaches the parameter walks behind the checks. The input is
// also sense data, a CDB for the root helper's check, and the pages decoded are judged.

#include "drive/scsi_background_scan.h"
#include "drive/scsi_capacity.h"
#include "drive/scsi_command_check.h"
#include "drive/scsi_defect_count.h"
#include "drive/scsi_error_counters.h"
#include "drive/scsi_health.h"
#include "drive/scsi_informational_exceptions.h"
#include "drive/scsi_inquiry.h"
#include "drive/scsi_self_test_results.h"
#include "drive/scsi_sense.h"
#include "drive/scsi_start_stop.h"
#include "drive/scsi_supported_pages.h"
#include "drive/scsi_temperature.h"
#include "fuzz_check.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <vector>

using namespace tovalin;
using tovalin::fuzz::Require;

namespace {

using Bytes = std::span<const std::uint8_t>;

// The input as the body of log page `page`/`subpage`, its length cut to what a header holds.
std::vector<std::uint8_t> asPage(Bytes input, std::uint8_t page, std::uint8_t subpage)
{
    // The header's length field has 16 bits. The same cut length goes into the header and the copy
    // below, so the two agree for a longer input too.
    const std::size_t length = std::min<std::size_t>(input.size(), 0xFFFF);
    // Bit 0x40 of the first byte marks the subpage format. Page 0x0D with subpage 0x01 starts 4D
    // 01, and a body of 300 bytes then gives the length as 01 2C.
    std::vector<std::uint8_t> bytes{static_cast<std::uint8_t>(page | (subpage ? 0x40 : 0)), subpage,
                                    static_cast<std::uint8_t>(length >> 8),
                                    static_cast<std::uint8_t>(length)};
    bytes.insert(bytes.end(), input.begin(), input.begin() + static_cast<std::ptrdiff_t>(length));
    return bytes;
}

bool validSigned(const std::optional<int>& t)
{
    // A signed byte reaches down to -128, but that is 80h, the mark for no valid temperature, so
    // it must come back as no value.
    return !t || (*t >= -127 && *t <= 127);
}

bool validUnsigned(const std::optional<int>& t)
{
    // 255 is FFh, the mark for an unknown temperature, so the highest real reading is 254.
    return !t || (*t >= 0 && *t <= 254);
}

// Takes one span per decoder, so the same checks serve the bare input, passed nine times, and the
// nine pages with headers of their own. The exceptions page and the error counters are also
// gathered in pages, which is judged at the end.
void decodePages(Bytes ie, Bytes temperature, Bytes environment, Bytes counters, Bytes selfTests,
                 Bytes supported, Bytes subpages, Bytes startStop, Bytes nonMedium)
{
    ScsiHealthPages pages;
    pages.informationalExceptions = DecodeScsiInformationalExceptions(ie);
    Require(validUnsigned(pages.informationalExceptions->temperature), "FFh is unknown");

    const ScsiTemperature t = DecodeScsiTemperature(temperature);
    Require(validUnsigned(t.current) && validUnsigned(t.reference), "FFh is unknown");
    const ScsiEnvironmentalTemperature e = DecodeScsiEnvironmentalTemperature(environment);
    Require(validSigned(e.current) && validSigned(e.lifetimeMaximum) &&
                validSigned(e.lifetimeMinimum) && validSigned(e.maximumSincePowerOn) &&
                validSigned(e.minimumSincePowerOn),
            "80h is not valid, the rest a signed byte");

    // All three decodes get the same bytes. When these come from asPage they carry page code 03h,
    // the one for read errors.
    pages.readErrors = DecodeScsiErrorCounters(counters, ScsiErrorCounterPage::Read);
    pages.writeErrors = DecodeScsiErrorCounters(counters, ScsiErrorCounterPage::Write);
    pages.verifyErrors = DecodeScsiErrorCounters(counters, ScsiErrorCounterPage::Verify);
    Require(pages.readErrors->errorText.empty() || !pages.readErrors->totalUncorrected,
            "a refused page has no counters");

    const ScsiSelfTestResults tests = DecodeScsiSelfTestResults(selfTests);
    Require(tests.errorText.empty() || tests.entries.empty(), "a refused page has no entries");
    // The division rounds down and the page header is counted in, so the bound is slightly loose:
    // 44 bytes are a header and two entries, and 59 bytes still allow only two.
    Require(tests.entries.size() <= selfTests.size() / 20,
            "an entry is a 4-byte parameter header and 16 bytes");
    for (const ScsiSelfTestEntry& entry : tests.entries) {
        Require(entry.parameterCode >= 1 && entry.parameterCode <= 20, "entries 0001h to 0014h");
        Require(entry.testCode <= 7 && entry.result <= 15 && entry.senseKey <= 15,
                "fields of their bits");
        // Result 0 is a test completed without error and 15 one still in progress; neither can
        // have a failing address.
        Require(!entry.firstFailingLba || (entry.result != 0 && entry.result != 15),
                "a failing address only for a test that did not pass");
    }

    const ScsiSupportedLogPages list = DecodeScsiSupportedLogPages(supported);
    const ScsiSupportedLogPages pairs = DecodeScsiSupportedLogSubpages(subpages);
    for (const ScsiLogPageId& id : list.pages) {
        // This list has page codes alone, so each subpage must be 0; the pairs with subpages come
        // from the other decoder.
        Require(id.page <= 0x3F && id.subpage == 0, "a page code is six bits");
    }
    Require(pairs.errorText.empty() || pairs.pages.empty(), "a refused list is empty");
    DecodeScsiStartStopCycles(startStop);
    DecodeScsiNonMediumErrors(nonMedium);

    // Runs on whatever was decoded, refused pages included, so the verdict must hold together for
    // those as well.
    const ScsiHealth health = JudgeScsiHealth(pages);
    Require(health.failing() == (health.verdict == DriveVerdict::Failing),
            "failing exactly when the drive reports an exception");
    for (const ScsiFinding& finding : health.findings) {
        Require(finding.value != 0 && !finding.text.empty(), "a finding counts something");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const Bytes input(data, size);

    // The bare input goes to every decoder, which also tries inputs shorter than a page header.
    decodePages(input, input, input, input, input, input, input, input, input);
    const auto ie = asPage(input, 0x2F, 0);
    const auto temperature = asPage(input, 0x0D, 0);
    const auto environment = asPage(input, 0x0D, 0x01);
    const auto counters = asPage(input, 0x03, 0);
    const auto selfTests = asPage(input, 0x10, 0);
    const auto supported = asPage(input, 0x00, 0);
    // Page 00h with subpage FFh is the list of pages with their subpages, so its header starts 40
    // FF.
    const auto subpages = asPage(input, 0x00, 0xFF);
    const auto startStop = asPage(input, 0x0E, 0);
    const auto nonMedium = asPage(input, 0x06, 0);
    decodePages(ie, temperature, environment, counters, selfTests, supported, subpages, startStop,
                nonMedium);

    // The background scan page is not among those decodePages takes, so it gets its own two rounds
    // here: the bare input, then the input under a page 15h header.
    for (const auto& scans :
         {std::vector<std::uint8_t>(input.begin(), input.end()), asPage(input, 0x15, 0)}) {
        const ScsiBackgroundScan decoded = DecodeScsiBackgroundScan(scans);
        Require(decoded.errorText.empty() == decoded.powerOnMinutes.has_value(),
                "minutes exactly when the page is decoded");
    }

    const ScsiSense sense = DecodeScsiSense(input);
    Require(sense.senseKey <= 15, "a sense key is four bits");
    // Refused sense data must leave all three codes at 0, so that no half-read code is taken for
    // the drive's answer.
    Require(sense.errorText.empty() || (sense.senseKey == 0 && sense.asc == 0 && sense.ascq == 0),
            "refused sense data tells nothing");

    const ScsiInquiry inquiry = DecodeScsiInquiry(input);
    Require(inquiry.vendor.size() <= 8 && inquiry.product.size() <= 16 &&
                inquiry.revision.size() <= 4,
            "texts within their fields");
    DecodeScsiSerialNumber(input);
    DecodeScsiVpdPages(input);

    const ScsiCapacity capacity = DecodeScsiCapacity(input);
    // Dividing back shows a product that overflowed: the quotient would no longer equal the number
    // of blocks. The checks apply only when there is no error text, and a decoded capacity of zero
    // blocks breaks them.
    Require(!capacity.errorText.empty() ||
                (capacity.logicalBlocks != 0 &&
                 capacity.bytes / capacity.logicalBlockLength == capacity.logicalBlocks &&
                 capacity.physicalBlockLength >= capacity.logicalBlockLength),
            "a size is blocks times their length");

    const ScsiGrownDefects defects = DecodeScsiGrownDefects(input);
    // Rounds down, so a list of 10 bytes can count at most 2 defects. A missing count is accepted.
    Require(!defects.count || *defects.count <= defects.listLength / 4u,
            "an entry is at least 4 bytes");

    // Reading data[0], and data[1] for LOG SENSE, relies on PermittedScsiCommand refusing a CDB
    // too short to have them.
    if (PermittedScsiCommand(input)) {
        const std::uint8_t opcode = data[0];
        // In order: REQUEST SENSE, INQUIRY, READ DEFECT DATA, LOG SENSE and SERVICE ACTION IN
        // (16), which carries READ CAPACITY (16). A new command permitted for the helper must be
        // added here as well, or the fuzzer stops on it.
        Require(opcode == 0x03 || opcode == 0x12 || opcode == 0x37 || opcode == 0x4D ||
                    opcode == 0x9E,
                "only the reporting commands pass");
        // Byte 1 of LOG SENSE holds the SP bit, which asks the drive to save its parameters, so
        // the whole byte must be 0.
        Require(opcode != 0x4D || data[1] == 0, "LOG SENSE never saves or filters parameters");
    }
    return 0;
}
