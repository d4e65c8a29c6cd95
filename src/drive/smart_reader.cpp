#include "smart_reader.h"

#include "attribute_walk.h"
#include "byte_reader.h"
#include "device_probe.h"
#include "failure_texts.h"
#include "nvme_reader.h"

#include <exception>

namespace tovalin {

namespace {

// Whether IDENTIFY says an ATA device (word 0 bit 15 clear; a packet device is never switched)
// supports S.M.A.R.T. but has it switched off: word 82 bit 0 (supported) and word 85 bit 0
// (enabled), each trusted only when its block of words says it is valid (bits 15-14 of word 83,
// resp. 87, are 01), as ATA/ATAPI-5 and later lay them out. A drive that cannot tell is left
// as it is.
bool SmartSupportedButOff(std::span<const std::uint8_t, kSectorSize> identify)
{
    const ByteReader words(identify);
    const auto valid = [&](int word) { return (words.u16(2 * word) >> 14) == 0x1; };
    const bool ata = (words.u16(0) & 0x8000) == 0;
    const bool supported = ata && valid(83) && (words.u16(2 * 82) & 0x1) != 0;
    const bool off = valid(87) && (words.u16(2 * 85) & 0x1) == 0;
    return supported && off;
}

class SmartReadVisitor final : public IdentifyVisitor {
public:
    explicit SmartReadVisitor(TSmartResult& result) : m_result(result) {}

    Next identified(SmartDriver& driver, int device,
                    std::span<const std::uint8_t, kSectorSize> identify,
                    std::string& errorText) override
    {
        FillIdentity(identify, device, m_result);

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
        return Next::Stop;
    }

private:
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
