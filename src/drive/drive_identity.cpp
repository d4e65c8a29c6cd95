// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_identity.h"

#include "ata_string.h"
#include "device_probe.h"
#include "sector_layout.h"

namespace tovalin {

namespace {

// Identifies a drive through the device probe, which hands an IDENTIFY sector to the visitor
// defined here. The visitor holds references to the caller's model, serial and size, so what it
// decodes lands there directly, and the probe's own result becomes the function's result. Stopping
// after one sector keeps a second device from overwriting the first.
class IdentityVisitor final : public IdentifyVisitor {
public:
    IdentityVisitor(std::string& model, std::string& serial, std::int64_t& totalBytes)
        : m_model(model), m_serial(serial), m_totalBytes(totalBytes)
    {
    }

    Next identified(SmartDriver&, int, std::span<const std::uint8_t, kSectorSize> identify,
                    std::string&) override
    {
        using T = IdentifyTexts;
        DecodeAtaString(IdentifyWords(identify, T::kModelFirst, T::kModelLast), m_model);
        DecodeAtaString(IdentifyWords(identify, T::kSerialFirst, T::kSerialLast), m_serial);
        m_totalBytes = IdentifyTotalBytes(identify);
        return Next::Stop;
    }

private:
    std::string& m_model;
    std::string& m_serial;
    std::int64_t& m_totalBytes;
};

} // namespace

bool GetDriveIdentity(DriveIo& io, int driveNumber, std::string& errorText, std::string& model,
                      std::string& serial, std::int64_t& totalBytes)
{
    // Cleared before the probe starts, so a drive that fails to answer leaves empty texts and 0
    // bytes, not values from an earlier call.
    errorText.clear();
    model.clear();
    serial.clear();
    totalBytes = 0;
    IdentityVisitor visitor(model, serial, totalBytes);
    return DeviceProbe(io, driveNumber, errorText, visitor);
}

} // namespace tovalin
