#include "smart_reader.h"

#include "attribute_walk.h"
#include "device_probe.h"
#include "failure_texts.h"
#include "nvme_reader.h"

#include <exception>

namespace tovalin {

namespace {

class SmartReadVisitor final : public IdentifyVisitor {
public:
    explicit SmartReadVisitor(TSmartResult& result) : m_result(result) {}

    Next identified(DriveHandle& handle, int device,
                    std::span<const std::uint8_t, kSectorSize> identify,
                    std::string& errorText) override
    {
        FillIdentity(identify, device, m_result);

        IoStatus status =
            SendDriveCommand(handle, AtaCommand::SmartReadData, device, false, m_attributes);
        if (!status.ok) {
            errorText =
                ReadAttributesFailedText(device, status.systemText, DriverStatusOf(m_attributes));
            return Next::NextDevice;
        }
        status =
            SendDriveCommand(handle, AtaCommand::SmartReadThresholds, device, false, m_thresholds);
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
        return DeviceProbe(io, driveNumber, errorText, visitor);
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
