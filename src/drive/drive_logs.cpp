// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_logs.h"

#include "ata_log_layout.h"
#include "ata_log_reads.h"
#include "attribute_walk.h"
#include "device_probe.h"
#include "failure_texts.h"
#include "forwarding_drive_io.h"
#include "nvme_decoder.h"
#include "nvme_handle.h"
#include "scsi_reader.h"
#include "scsi_self_test_results.h"

#include <exception>
#include <vector>

namespace tovalin {

namespace {

// The device probe opens its drive for a read of the logs.
class LogsDriveIo final : public ForwardingDriveIo {
public:
    using ForwardingDriveIo::ForwardingDriveIo;
    std::unique_ptr<DriveHandle> open(int driveNumber, IoStatus& status) override
    {
        // Only the open call is redirected, so the probe stays unaware that it serves a log read;
        // the other calls pass through the base class unchanged.
        return inner().openForLogs(driveNumber, status);
    }
};

class LogsVisitor final : public IdentifyVisitor {
public:
    explicit LogsVisitor(DriveLogs& logs) : m_logs(logs) {}

    Next identified(SmartDriver& driver, int device,
                    std::span<const std::uint8_t, kSectorSize> identify, std::string&) override
    {
        // Packet devices are passed over before anything is stored, so their identity never ends
        // up in the logs.
        if (IsPacketDeviceIdentify(identify)) {
            return Next::NextDevice;
        }
        TSmartResult identity;
        FillIdentity(identify, device, identity);
        m_logs.model = identity.ModelNumber;
        m_logs.serial = identity.SerialNumber;
        OutputBuffer buffer{};
        // Stays empty when SMART READ DATA fails. The read then goes on with the IDENTIFY sector
        // alone, and the execution status and abilities keep their defaults. The buffer is
        // declared outside the if because the span is used after it.
        std::span<const std::uint8_t> smartData;
        if (SendDriveCommand(driver, AtaCommand::SmartReadData, device, false, buffer).ok) {
            smartData = SectorOf(buffer);
            m_logs.selfTestExecution = smartData[SmartCapabilityLayout::kSelfTestExecution];
            m_logs.abilities = SelfTestAbilitiesOf(smartData);
        }
        const AtaLogSupport support = AtaLogSupportOf(identify, smartData);
        // Slot 0 keeps the last message for the self-test log, slot 1 for the error log. A second
        // attempt at the same log overwrites the first, and a slot is used only when no command
        // delivered that log.
        std::string failure[2];
        const AtaLogSectors sectors =
            ReadAtaLogSectors(support, [&](AtaCommand command, Sector& sector) {
                OutputBuffer answer{};
                const IoStatus status = SendDriveCommand(driver, command, device, false, answer);
                const auto data = SectorOf(answer);
                // The answer buffer dies with this call, so the data is copied into the sector the
                // caller keeps. The copy happens even on failure; the returned flag tells whether
                // it counts.
                std::copy(data.begin(), data.end(), sector.begin());
                const bool selfTest = command == AtaCommand::SmartReadSelfTestLog ||
                                      command == AtaCommand::ReadLogExtSelfTest;
                failure[selfTest ? 0 : 1] = status.systemText;
                return status.ok;
            });
        if (sectors.selfTestFrom) {
            // The command that succeeded decides the decoder, because the extended log and the
            // older SMART log are laid out differently.
            m_logs.selfTests = *sectors.selfTestFrom == AtaCommand::ReadLogExtSelfTest
                                   ? DecodeExtSelfTestLog(sectors.selfTest)
                                   : DecodeSelfTestLog(sectors.selfTest);
        } else {
            // Either kind of support means a log was to be expected, so its absence is reported as
            // a failed read; with neither, the text says the drive keeps no such log.
            m_logs.selfTestsMissing = Missing(support.selfTestLog || support.generalPurposeLogging,
                                              "self-test log", failure[0]);
        }
        if (sectors.errorsFrom) {
            m_logs.errors = *sectors.errorsFrom == AtaCommand::ReadLogExtErrors
                                ? DecodeExtErrorLog(sectors.errors)
                                : DecodeSummaryErrorLog(sectors.errors);
        } else {
            m_logs.errorsMissing =
                Missing(support.errorLog || support.generalPurposeLogging, "error log", failure[1]);
        }
        // The first device that is not a packet device supplies the logs, even when some of them
        // could not be read.
        return Next::Stop;
    }

private:
    static std::string Missing(bool asked, const std::string& log, const std::string& failure)
    {
        if (!asked) {
            return "This drive keeps no " + log;
        }
        // With the failure "timeout" the error log gives "The error log could not be read:
        // timeout"; without a message the colon is dropped too.
        return "The " + log + " could not be read" + (failure.empty() ? "" : ": " + failure);
    }

    DriveLogs& m_logs;
};

// Works in two stages. A failed open or Identify Controller ends the read with errorText, since
// there is no identity to show; after that, each log fails by itself with its own text, so a
// missing self-test log does not prevent the error log from being read.
void ReadNvmeLogs(DriveIo& io, int driveNumber, DriveLogs& logs)
{
    IoStatus status;
    const std::unique_ptr<NvmeHandle> handle = io.openNvmeForLogs(driveNumber, status);
    if (!handle) {
        logs.errorText = OpenFailedText(status.systemText);
        return;
    }
    NvmeIdentifyData identify{};
    status = handle->identifyController(identify);
    if (!status.ok) {
        logs.errorText = "Identify Controller failed: " + status.systemText;
        return;
    }
    TSmartResult identity;
    DecodeNvmeIdentity(identify, identity);
    logs.model = identity.ModelNumber;
    logs.serial = identity.SerialNumber;
    logs.abilities = NvmeSelfTestAbilities(identify);
    if (logs.abilities.shortAndExtended) {
        NvmeSelfTestLogPage page{};
        status = handle->readSelfTestLog(page);
        if (status.ok) {
            logs.nvmeSelfTests = DecodeNvmeSelfTestLog(page);
        } else {
            logs.selfTestsMissing = "The self-test log could not be read: " + status.systemText;
        }
    } else {
        logs.selfTestsMissing = "This controller runs no self-test";
    }
    // The size comes from the Identify Controller data, so this must follow the successful
    // identify above.
    std::vector<std::uint8_t> entries(NvmeErrorLogBytes(identify));
    status = handle->readErrorLog(entries);
    if (!status.ok) {
        logs.errorsMissing = "The error log could not be read: " + status.systemText;
        return;
    }
    logs.nvmeErrors = DecodeNvmeErrorLog(entries);
}

// A SAS/SCSI disk's self-test results come with the same commands as its read (the results page
// is among its log pages); it keeps no error log of the ATA or NVMe kind, and its error counters
// are attributes of the read.
void ReadScsiLogs(DriveIo& io, int driveNumber, DriveLogs& logs)
{
    ScsiDrivePages pages;
    std::string deviceName;
    // On failure the reason is written straight into logs.errorText, and no other field but the
    // kind has been set.
    if (!ReadScsiDrivePages(io, driveNumber, pages, deviceName, logs.errorText)) {
        return;
    }
    logs.model = ScsiModelText(pages.inquiry);
    logs.serial = pages.serial;
    logs.errorsMissing = "A SAS/SCSI disk keeps no error log; its error counters are among its "
                         "attributes";
    if (pages.selfTests) {
        logs.selfTests = SelfTestLogOf(*pages.selfTests);
    } else {
        logs.selfTestsMissing = "This disk keeps no self-test results";
    }
}

} // namespace

// An NVMe log counts percent done while the result counts percent left: 30 done gives 70 left.
// Other kinds use the ATA status byte; a missing one counts as 0, which is also the case for SCSI
// disks, as their read never sets it.
SelfTestProgress CurrentSelfTest(const DriveLogs& logs)
{
    if (logs.kind == DriveKind::Nvme) {
        if (!logs.nvmeSelfTests || !logs.nvmeSelfTests->running) {
            return {};
        }
        return {true, 100 - logs.nvmeSelfTests->completionPercent};
    }
    return SelfTestProgressOf(logs.selfTestExecution.value_or(0));
}

// Settles the kind first, because it decides which commands are sent. NVMe and SCSI drives have
// their own readers; the rest goes through the device probe with LogsVisitor.
DriveLogs ReadDriveLogs(DriveIo& io, int driveNumber)
{
    DriveLogs logs;
    try {
        logs.kind = io.driveKind(driveNumber);
        if (logs.kind == DriveKind::Nvme) {
            ReadNvmeLogs(io, driveNumber, logs);
            return logs;
        }
        if (logs.kind == DriveKind::Scsi) {
            ReadScsiLogs(io, driveNumber, logs);
            return logs;
        }
        LogsDriveIo logsIo(io);
        LogsVisitor visitor(logs);
        std::string errorText;
        if (!DeviceProbe(logsIo, driveNumber, errorText, visitor, SmartSwitch::LeftToVisitor)) {
            // The probe can fail without a message, for instance when it finds only packet
            // devices, so a general text stands in and errorText is never empty after a failure.
            logs.errorText =
                errorText.empty() ? "No device behind this drive keeps logs" : errorText;
        }
    } catch (const std::exception& e) {
        // Starts over from an empty record, so logs gathered before the exception are not shown
        // next to the error. The kind also returns to ATA.
        logs = DriveLogs{};
        logs.errorText = SmartFailedText(e.what());
    }
    return logs;
}

} // namespace tovalin
