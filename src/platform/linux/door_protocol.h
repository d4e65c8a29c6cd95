// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What the window and tovalin-helper say to each other, spelled in one place for both sides:
// the door's exchanges (device_door.h), each a request of fixed size and its answer. The
// window's side decides every command; the helper checks each against the commands the
// program sends and makes the one system call, so nothing a drive answers is read as root.
//
// A request, 32 bytes: 'T', 'D', the kind, its argument (the door kind of an Open, the CDB's
// length of an SgIo, the admin command of an NvmeAdmin), the sequence number and the drive
// number in 2 little-endian bytes each, the handle and the data-in length in 4 each, then 16
// bytes: the CDB of an SgIo (zero past its length), the self-test code of an NvmeAdmin in the
// first. A field a kind does not use must be zero.
//
// An answer: the request's 32 bytes as received, the length of the rest in 4 bytes, then the
// outcome (1 byte, the text's length in 2, the text) and, when it succeeded, what the kind
// brings back: an Open the device's name (its length in 1 byte) and the handle in 4; an SgIo
// the SCSI status (1), host and driver status (2 each), the residual count (4), the sense
// data (its length in 1) and the data-in buffer; an NvmeAdmin the data; a DiskBytes the size
// in 8 bytes.

#include "device_door.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovalin {

enum class DoorRequestKind : std::uint8_t {
    Open = 1,      // opens a drive's device for a door kind: its name and a handle come back
    Close = 2,     // lets a handle go
    SgIo = 3,      // one SCSI command to a handle's device
    NvmeAdmin = 4, // one NVMe admin command to a handle's controller
    DiskBytes = 5, // the kernel's size of a drive
};

struct DoorRequest {
    static constexpr std::size_t kSize = 32;
    static constexpr int kMaxDriveNumber = 4095;
    static constexpr std::size_t kMaxCdb = 16;
    static constexpr std::uint32_t kMaxDataIn = 8192;

    DoorRequestKind kind = DoorRequestKind::Open;
    // Set by the sender and echoed in the answer: an answer that is not for the request just
    // sent (a helper that answered one request twice) is told apart instead of being taken for
    // the next request's answer, and every later one, for good.
    std::uint16_t sequence = 0;
    int driveNumber = 0;                                        // Open, DiskBytes
    DoorKind doorKind = DoorKind::Ata;                          // Open
    std::uint32_t handle = 0;                                   // Close, SgIo, NvmeAdmin
    std::vector<std::uint8_t> cdb;                              // SgIo
    NvmeAdminKind nvmeKind = NvmeAdminKind::IdentifyController; // NvmeAdmin
    std::uint8_t selfTestCode = 0;                              // NvmeAdmin, a DeviceSelfTest only
    std::uint32_t dataLength = 0;                               // SgIo, NvmeAdmin

    static bool inRange(int driveNumber)
    {
        return driveNumber >= 0 && driveNumber <= kMaxDriveNumber;
    }

    std::array<std::uint8_t, kSize> encode() const;
    // The request, or nothing with `problem` saying what is wrong with the bytes.
    static std::optional<DoorRequest> decode(std::span<const std::uint8_t, kSize> bytes,
                                             std::string& problem);
};

struct DoorAnswer {
    IoStatus status;
    std::string name;                // Open
    std::uint32_t handle = 0;        // Open
    SgIoAnswer sg;                   // SgIo: the kernel's status fields (`sent` is `status`)
    std::vector<std::uint8_t> sense; // SgIo
    std::vector<std::uint8_t> data;  // SgIo, NvmeAdmin: as long as the request's data length
    std::int64_t bytes = 0;          // DiskBytes
};

// The wire's marks, limits and numbers (little-endian), for the two sides' halves:
// door_protocol.cpp reads requests and writes answers (all the helper needs), door_asking.cpp
// writes requests and reads answers (the window's side).
namespace door_wire {

inline constexpr std::uint8_t kMagic0 = 'T';
inline constexpr std::uint8_t kMagic1 = 'D';
inline constexpr std::size_t kTail = 16; // the CDB or the self-test code
inline constexpr std::size_t kMaxText = 1024;
inline constexpr std::size_t kMaxSense = 252;

inline std::uint32_t Little(std::span<const std::uint8_t> bytes)
{
    std::uint32_t value = 0;
    for (std::size_t i = bytes.size(); i-- > 0;) {
        value = value << 8 | bytes[i];
    }
    return value;
}

inline void PutLittle(std::uint8_t* at, std::uint64_t value, std::size_t width)
{
    for (std::size_t i = 0; i < width; ++i) {
        at[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

} // namespace door_wire

inline constexpr std::size_t kDoorAnswerHeaderSize = DoorRequest::kSize + 4;
inline constexpr std::size_t kMaxDoorAnswerBody = 16 * 1024;

// The answer's length, from its header (the request's bytes come first).
std::uint32_t DoorAnswerBodySize(std::span<const std::uint8_t, kDoorAnswerHeaderSize> header);

// The whole answer to `asked` (the request's bytes as received, decoded as `request`).
std::vector<std::uint8_t>
EncodeDoorAnswer(const std::array<std::uint8_t, DoorRequest::kSize>& asked,
                 const DoorRequest& request, const DoorAnswer& answer);
// The answer's body (after its header), or nothing with `problem` saying what is wrong with it.
std::optional<DoorAnswer> DecodeDoorAnswer(const DoorRequest& request,
                                           std::span<const std::uint8_t> body,
                                           std::string& problem);

} // namespace tovalin
