// SPDX-License-Identifier: GPL-3.0-or-later
#include "scsi_reader.h"

#include "failure_texts.h"
#include "scsi_defect_count.h"
#include "scsi_failure_texts.h"
#include "scsi_handle.h"
#include "scsi_informational_exceptions.h"
#include "scsi_log_page.h"
#include "scsi_read_walk.h"
#include "scsi_result.h"

#include <algorithm>
#include <memory>
#include <optional>

namespace tovalin {

namespace {

// A decoded answer, or nothing when there was none or it was not decoded.
template <typename Decoded, typename Decode>
std::optional<Decoded> decoded(const ScsiBytes* answer, Decode decode)
{
    if (answer == nullptr) {
        return std::nullopt;
    }
    // A decoder reports trouble through errorText. Such a page is dropped together with its
    // reason, so one undecodable page leaves just its own field absent and the read goes on.
    Decoded page = decode(*answer);
    if (!page.errorText.empty()) {
        return std::nullopt;
    }
    return page;
}

template <typename Decoded, typename Decode>
std::optional<Decoded> decoded(const std::optional<ScsiBytes>& answer, Decode decode)
{
    // Passing a pointer picks the overload above, so answers held as optionals follow the same
    // path as the log pages, which logPage hands over as pointers.
    return decoded<Decoded>(answer ? &*answer : nullptr, decode);
}

// Runs only after the INQUIRY was decoded and no transport failure was seen. Each field depends on
// its own answer alone, so the order of the assignments does not matter.
void decodeAnswers(const ScsiAnswers& answers, ScsiDrivePages& pages)
{
    using P = ScsiLogPageCode;
    // Without an answer the serial keeps whatever value `pages` came in with.
    if (answers.serialNumber) {
        pages.serial = DecodeScsiSerialNumber(*answers.serialNumber).serial;
    }
    pages.capacity = decoded<ScsiCapacity>(answers.capacity, DecodeScsiCapacity);
    // One decoder serves the write, read and verify pages and has to be told which of them it is
    // given, so `page` and `which` must name the same kind in each call below.
    const auto errorCounters = [&](P page, ScsiErrorCounterPage which) {
        return decoded<ScsiErrorCounters>(answers.logPage(page),
                                          [which](std::span<const std::uint8_t> bytes) {
                                              return DecodeScsiErrorCounters(bytes, which);
                                          });
    };
    pages.health.informationalExceptions = decoded<ScsiInformationalExceptions>(
        answers.logPage(P::InformationalExceptions), DecodeScsiInformationalExceptions);
    pages.temperature =
        decoded<ScsiTemperature>(answers.logPage(P::Temperature), DecodeScsiTemperature);
    // Shares its page code with the temperature page above; the subpage alone tells the two
    // answers apart in the map.
    pages.environment = decoded<ScsiEnvironmentalTemperature>(
        answers.logPage(P::Temperature, kEnvironmentalReportingSubpage),
        DecodeScsiEnvironmentalTemperature);
    pages.startStop = decoded<ScsiStartStopCycles>(answers.logPage(P::StartStopCycles),
                                                   DecodeScsiStartStopCycles);
    pages.health.writeErrors = errorCounters(P::WriteErrors, ScsiErrorCounterPage::Write);
    pages.health.readErrors = errorCounters(P::ReadErrors, ScsiErrorCounterPage::Read);
    pages.health.verifyErrors = errorCounters(P::VerifyErrors, ScsiErrorCounterPage::Verify);
    pages.nonMediumErrors = decoded<ScsiNonMediumErrors>(answers.logPage(P::NonMediumErrors),
                                                         DecodeScsiNonMediumErrors);
    pages.selfTests = decoded<ScsiSelfTestResults>(answers.logPage(P::SelfTestResults),
                                                   DecodeScsiSelfTestResults);
    pages.backgroundScan = decoded<ScsiBackgroundScan>(answers.logPage(P::BackgroundScanResults),
                                                       DecodeScsiBackgroundScan);
    pages.health.grownDefects =
        decoded<ScsiGrownDefects>(answers.grownDefects, DecodeScsiGrownDefects);
}

} // namespace

// The handle stays open for the whole walk and closes on every return. `deviceName` is set as soon
// as the drive opens, so it is filled even when the read fails later; `pages` beyond the inquiry
// is written only on success.
bool ReadScsiDrivePages(DriveIo& io, int driveNumber, ScsiDrivePages& pages,
                        std::string& deviceName, std::string& errorText)
{
    IoStatus status;
    const std::unique_ptr<ScsiHandle> handle = io.openScsi(driveNumber, status);
    if (!handle) {
        errorText = OpenFailedText(status.systemText);
        return false;
    }
    deviceName = handle->deviceName();
    // The first command that did not reach the drive, and the last text of any failure. A
    // command the drive refused (CHECK CONDITION) only leaves its answer absent.
    std::string transportFailure;
    std::string lastFailure;
    const ScsiAnswers answers =
        WalkScsiRead([&](const ScsiCdb& cdb, std::size_t allocation) -> std::optional<ScsiBytes> {
            ScsiBytes data(allocation);
            const ScsiReply reply = handle->execute(cdb, data);
            if (reply.status.ok) {
                // Cuts the buffer to what the drive returned: with 252 bytes allocated and a
                // dataLength of 36, 36 remain. The minimum keeps a dataLength above the allocation
                // from growing the buffer with zeros the drive never sent.
                data.resize(std::min(reply.dataLength, data.size()));
                return data;
            }
            lastFailure = reply.status.systemText;
            // Any failure but CHECK CONDITION counts here, so a status such as BUSY (08h) fails
            // the read too, as does a failure that left scsiStatus at its default of GOOD. The
            // first text is kept and later ones do not replace it.
            if (reply.scsiStatus != kScsiStatusCheckCondition && transportFailure.empty()) {
                transportFailure = reply.status.systemText;
            }
            return std::nullopt;
        });
    // The walk ends at an unanswered INQUIRY, so lastFailure still holds that command's text,
    // whether the drive refused it or was not reached.
    if (!answers.inquiry) {
        errorText = ScsiInquiryFailedText(lastFailure);
        return false;
    }
    pages.inquiry = DecodeScsiInquiry(*answers.inquiry);
    if (!pages.inquiry.errorText.empty()) {
        errorText = ScsiInquiryFailedText(pages.inquiry.errorText);
        return false;
    }
    // Looked at only once the walk is over. Giving up here keeps a page lost in transport from
    // passing for one the drive does not have.
    if (!transportFailure.empty()) {
        errorText = ScsiCommandFailedText("Read", transportFailure);
        return false;
    }
    decodeAnswers(answers, pages);
    return true;
}

bool ReadScsiSmartResult(DriveIo& io, int driveNumber, TSmartResult& result, std::string& errorText)
{
    ScsiDrivePages pages;
    const bool read = ReadScsiDrivePages(io, driveNumber, pages, result.DeviceName, errorText);
    if (read) {
        FillScsiSmartResult(pages, result);
    }
    return read;
}

} // namespace tovalin
