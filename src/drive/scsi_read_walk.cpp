// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_read_walk.h"

#include "scsi_inquiry.h"

#include <algorithm>
#include <array>

namespace tovalin {

namespace {

using P = ScsiLogPageCode;

// The pages read, in the order they are asked for.
constexpr std::array<ScsiLogPageId, 10> kPagesRead{{
    {static_cast<std::uint8_t>(P::InformationalExceptions), 0},
    {static_cast<std::uint8_t>(P::Temperature), 0},
    {static_cast<std::uint8_t>(P::Temperature), kEnvironmentalReportingSubpage},
    {static_cast<std::uint8_t>(P::StartStopCycles), 0},
    {static_cast<std::uint8_t>(P::WriteErrors), 0},
    {static_cast<std::uint8_t>(P::ReadErrors), 0},
    {static_cast<std::uint8_t>(P::VerifyErrors), 0},
    {static_cast<std::uint8_t>(P::NonMediumErrors), 0},
    {static_cast<std::uint8_t>(P::SelfTestResults), 0},
    {static_cast<std::uint8_t>(P::BackgroundScanResults), 0},
}};

// Whether the drive lists VPD page 80h. No answer and an answer that is refused both count as no,
// because a refused list is empty.
bool listsSerialNumber(const std::optional<ScsiBytes>& vpdPages)
{
    if (!vpdPages) {
        return false;
    }
    const ScsiVpdPages listed = DecodeScsiVpdPages(*vpdPages);
    return std::find(listed.pages.begin(), listed.pages.end(), kVpdUnitSerialNumber) !=
           listed.pages.end();
}

// Collects the supported log pages with one request, or two when the temperature page is listed,
// since its environmental subpage is the only one in kPagesRead.
ScsiSupportedLogPages supportedPages(const ScsiAsk& ask)
{
    const auto answer = ask(SupportedLogPagesCdb(), kLogSenseAllocation);
    ScsiSupportedLogPages supported =
        answer ? DecodeScsiSupportedLogPages(*answer) : ScsiSupportedLogPages{};
    // Subpages are asked for only where one the program reads could be there.
    if (!supported.has(P::Temperature)) {
        return supported;
    }
    const auto withSubpages = ask(SupportedLogSubpagesCdb(), kLogSenseAllocation);
    if (withSubpages) {
        // The second list is merged into the first, not put in its place: a page named in both is
        // kept once, and if the second request brings nothing the first list stands.
        for (const ScsiLogPageId& id : DecodeScsiSupportedLogSubpages(*withSubpages).pages) {
            if (std::find(supported.pages.begin(), supported.pages.end(), id) ==
                supported.pages.end()) {
                supported.pages.push_back(id);
            }
        }
    }
    return supported;
}

} // namespace

// The pointer leads into logPages and holds only while that entry does. Null means the walk stored
// no answer for the page.
const ScsiBytes* ScsiAnswers::logPage(ScsiLogPageCode page, std::uint8_t subpage) const
{
    const auto found = logPages.find({static_cast<std::uint8_t>(page), subpage});
    return found != logPages.end() ? &found->second : nullptr;
}

// Asks for everything in a fixed order and keeps the answers undecoded, apart from the two lists
// that steer it: the VPD pages decide on the serial number, the supported log pages on each log
// page.
ScsiAnswers WalkScsiRead(const ScsiAsk& ask)
{
    ScsiAnswers answers;
    answers.inquiry = ask(StandardInquiryCdb(), kInquiryAllocation);
    // Only a missing INQUIRY answer ends the walk; any later request without one leaves its own
    // field absent and the walk goes on.
    if (!answers.inquiry) {
        return answers;
    }
    if (listsSerialNumber(ask(VpdPageCdb(kVpdSupportedPages), kVpdAllocation))) {
        answers.serialNumber = ask(VpdPageCdb(kVpdUnitSerialNumber), kVpdAllocation);
    }
    answers.capacity = ask(ReadCapacity16Cdb(), kReadCapacity16Allocation);
    const ScsiSupportedLogPages supported = supportedPages(ask);
    for (const ScsiLogPageId& id : kPagesRead) {
        const auto page = static_cast<ScsiLogPageCode>(id.page);
        if (!supported.has(page, id.subpage)) {
            continue;
        }
        // A page without an answer gets no entry, so logPage() gives null for it.
        if (auto answer = ask(LogSenseCdb(page, id.subpage), kLogSenseAllocation)) {
            answers.logPages[{id.page, id.subpage}] = std::move(*answer);
        }
    }
    // Room for the 4-byte header is enough: it states the list's length in bytes, so the entries
    // need not be transferred.
    answers.grownDefects = ask(GrownDefectCountCdb(), kDefectDataHeaderSize);
    return answers;
}

} // namespace tovalin
