// SPDX-License-Identifier: GPL-3.0-or-later
#include "command_records.h"

#include "byte_reader.h"
#include "byte_writer.h"

namespace tovalin {

// Moves the driver's records between structs and raw little-endian bytes, field by field at fixed
// offsets. Each fromBytes mirrors the matching writer, so a changed offset must change in both.
// Reads and writes go through the checked ByteReader and ByteWriter, so a buffer too short for a
// field throws instead of being overrun.
GETVERSIONOUTPARAMS GETVERSIONOUTPARAMS::fromBytes(std::span<const std::uint8_t> bytes)
{
    const ByteReader in(bytes);
    GETVERSIONOUTPARAMS out;
    out.bVersion = in.u8(0);
    out.bRevision = in.u8(1);
    out.bReserved = in.u8(2);
    out.bIDEDeviceMap = in.u8(3);
    out.fCapabilities = in.u32(4);
    // Four 32-bit words at 8, 12, 16 and 20 end exactly at the record's 24 bytes.
    for (std::size_t i = 0; i < out.dwReserved.size(); ++i) {
        out.dwReserved[i] = in.u32(8 + 4 * i);
    }
    return out;
}

std::array<std::uint8_t, GETVERSIONOUTPARAMS::kSize> GETVERSIONOUTPARAMS::toBytes() const
{
    std::array<std::uint8_t, kSize> bytes{};
    ByteWriter out(bytes);
    out.u8(0, bVersion);
    out.u8(1, bRevision);
    out.u8(2, bReserved);
    out.u8(3, bIDEDeviceMap);
    out.u32(4, fCapabilities);
    for (std::size_t i = 0; i < dwReserved.size(); ++i) {
        out.u32(8 + 4 * i, dwReserved[i]);
    }
    return bytes;
}

// Accepts both the full 33-byte record and the 32 bytes passed to the driver. The last required
// field ends at byte 31, so anything shorter throws.
SENDCMDINPARAMS SENDCMDINPARAMS::fromBytes(std::span<const std::uint8_t> bytes)
{
    namespace at = SendCmdInOffsets;
    const ByteReader in(bytes);
    SENDCMDINPARAMS out;
    out.cBufferSize = in.u32(at::cBufferSize);
    // The registers fill bytes 4 to 11 in IDEREGS order, with the command seventh, at byte 10. The
    // drive number follows at byte 12.
    IDEREGS& regs = out.irDriveRegs;
    regs.bFeaturesReg = in.u8(at::irDriveRegs + 0);
    regs.bSectorCountReg = in.u8(at::irDriveRegs + 1);
    regs.bSectorNumberReg = in.u8(at::irDriveRegs + 2);
    regs.bCylLowReg = in.u8(at::irDriveRegs + 3);
    regs.bCylHighReg = in.u8(at::irDriveRegs + 4);
    regs.bDriveHeadReg = in.u8(at::irDriveRegs + 5);
    regs.bCommandReg = in.u8(at::irDriveRegs + 6);
    regs.bReserved = in.u8(at::irDriveRegs + 7);
    out.bDriveNumber = in.u8(at::bDriveNumber);
    // Three single bytes at 13 to 15 bring the 32-bit words that follow to offset 16.
    for (std::size_t i = 0; i < out.bReserved.size(); ++i) {
        out.bReserved[i] = in.u8(at::bReserved + i);
    }
    for (std::size_t i = 0; i < out.dwReserved.size(); ++i) {
        out.dwReserved[i] = in.u32(at::dwReserved + 4 * i);
    }
    // The data byte is not passed to the driver, so a 32-byte record has none.
    out.bBuffer = bytes.size() > at::bBuffer ? in.u8(at::bBuffer) : 0;
    return out;
}

// The array has all 33 bytes, data byte included; a caller that sends it to the driver must cut it
// to kPassedLength.
std::array<std::uint8_t, SENDCMDINPARAMS::kSize> SENDCMDINPARAMS::toBytes() const
{
    namespace at = SendCmdInOffsets;
    std::array<std::uint8_t, kSize> bytes{};
    ByteWriter out(bytes);
    out.u32(at::cBufferSize, cBufferSize);
    out.u8(at::irDriveRegs + 0, irDriveRegs.bFeaturesReg);
    out.u8(at::irDriveRegs + 1, irDriveRegs.bSectorCountReg);
    out.u8(at::irDriveRegs + 2, irDriveRegs.bSectorNumberReg);
    out.u8(at::irDriveRegs + 3, irDriveRegs.bCylLowReg);
    out.u8(at::irDriveRegs + 4, irDriveRegs.bCylHighReg);
    out.u8(at::irDriveRegs + 5, irDriveRegs.bDriveHeadReg);
    out.u8(at::irDriveRegs + 6, irDriveRegs.bCommandReg);
    out.u8(at::irDriveRegs + 7, irDriveRegs.bReserved);
    out.u8(at::bDriveNumber, bDriveNumber);
    for (std::size_t i = 0; i < bReserved.size(); ++i) {
        out.u8(at::bReserved + i, bReserved[i]);
    }
    for (std::size_t i = 0; i < dwReserved.size(); ++i) {
        out.u32(at::dwReserved + 4 * i, dwReserved[i]);
    }
    out.u8(at::bBuffer, bBuffer);
    return bytes;
}

// Reads just the 16-byte head, so it works on a whole output buffer as well as on a bare head. The
// sector behind the head is left for the caller to take from the same buffer.
SENDCMDOUTPARAMS SENDCMDOUTPARAMS::fromBytes(std::span<const std::uint8_t> buffer)
{
    const ByteReader in(buffer);
    SENDCMDOUTPARAMS out;
    out.cBufferSize = in.u32(0);
    out.DriverStatus.bDriverError = in.u8(4);
    out.DriverStatus.bIDEStatus = in.u8(5);
    out.DriverStatus.bReserved = {in.u8(6), in.u8(7)};
    out.DriverStatus.dwReserved = {in.u32(8), in.u32(12)};
    return out;
}

// Writes bytes 0 to 15 and leaves the rest of the buffer alone, so a sector already placed at byte
// 16 survives.
void SENDCMDOUTPARAMS::writeHead(std::span<std::uint8_t> buffer) const
{
    ByteWriter out(buffer);
    out.u32(0, cBufferSize);
    out.u8(4, DriverStatus.bDriverError);
    out.u8(5, DriverStatus.bIDEStatus);
    out.u8(6, DriverStatus.bReserved[0]);
    out.u8(7, DriverStatus.bReserved[1]);
    out.u32(8, DriverStatus.dwReserved[0]);
    out.u32(12, DriverStatus.dwReserved[1]);
}

} // namespace tovalin
