// SPDX-License-Identifier: GPL-3.0-or-later
#include "smart_reader.h"

#include "attribute_walk.h"
#include "device_probe.h"
#include "failure_texts.h"
#include "nvme_reader.h"
#include "scsi_reader.h"
#include "smart_return_status.h"
#include "smart_switch.h"

#include <exception>

namespace tovalin {

namespace {

class SmartReadVisitor final : public IdentifyVisitor {
public:
    explicit SmartReadVisitor(TSmartResult& result) : m_result(result) {}

    Next identified(SmartDriver& driver, int device,
                    std::span<const std::uint8_t, kSectorSize> identify,
                    std::string& errorText) override
    {
        FillIdentity(identify, device, m_result);
        m_result.DeviceName = driver.deviceName();

        // S.M.A.R.T. is switched on only where it is off, so a read changes no drive's state
        // otherwise: the helper sends this for any active user without a password.
        if (SmartSupportedButOff(identify)) {
            const IoStatus enabled = SendDriveCommand(driver, AtaCommand::SmartEnableOperations,
                                                      device, false, m_attributes);
            if (!enabled.ok) {
                // Not fatal: the read goes on, and fails with its own text if it must.
                errorText = EnableFailedText(device, enabled.systemText);
            }
        }

        IoStatus status =
            SendDriveCommand(driver, AtaCommand::SmartReadData, device, false, m_attributes);
        if (!status.ok) {
            errorText =
                ReadAttributesFailedText(device, status.systemText, DriverStatusOf(m_attributes));
            return Next::NextDevice;
        }
        status =
            SendDriveCommand(driver, AtaCommand::SmartReadThresholds, device, false, m_thresholds);
        if (!status.ok) {
            errorText =
                ReadThresholdsFailedText(device, status.systemText, DriverStatusOf(m_thresholds));
            return Next::NextDevice;
        }
        WalkAttributeTable(SectorOf(m_attributes), SectorOf(m_thresholds), m_result);
        m_result.Verdict = AskVerdict(driver, device);
        return Next::Stop;
    }

private:
    // The drive's own verdict, after the table: a drive or bridge that does not answer it, or
    // answers without its registers, leaves it unknown and the read good.
    static DriveVerdict AskVerdict(SmartDriver& driver, int device)
    {
        OutputBuffer output{};
        if (!SendDriveCommand(driver, AtaCommand::SmartReturnStatus, device, false, output).ok) {
            return DriveVerdict::Unknown;
        }
        const std::optional<AtaRegisters> answer = AnsweredRegisters(output);
        return answer ? SmartReturnStatusVerdict(*answer) : DriveVerdict::Unknown;
    }

    TSmartResult& m_result;
    OutputBuffer m_attributes{};
    OutputBuffer m_thresholds{};
};

} // namespace

bool ReadSmartResult(DriveIo& io, int driveNumber, TSmartResult& result, std::string& errorText)
{
    errorText.clear();
    ResetSmartResult(result);
    try {
        if (io.driveKind(driveNumber) == DriveKind::Nvme) {
            return ReadNvmeSmartResult(io, driveNumber, result, errorText);
        }
        if (io.driveKind(driveNumber) == DriveKind::Scsi) {
            return ReadScsiSmartResult(io, driveNumber, result, errorText);
        }
        SmartReadVisitor visitor(result);
        return DeviceProbe(io, driveNumber, errorText, visitor, SmartSwitch::LeftToVisitor);
    } catch (const std::exception& e) {
        errorText = SmartFailedText(e.what());
    } catch (...) {
        errorText = SmartFailedText("");
    }
    // A read cut short keeps the identity it met but no half-walked table.
    ResetSmartAttributes(result);
    return false;
}

} // namespace tovalin
