// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// A transcript of one read: every step the drive layer took against a drive, with what it
// asked and what came back. The process with the rights to reach the drives records it; the
// window replays it through the same drive-layer code, so every failure text, the device
// probe and the judgement come out exactly as from a read of its own.
//
// On the wire a transcript is a length-checked little-endian byte string; decoding never
// reads past it and refuses anything larger than the limits below.

#include "drive/ata_registers.h"
#include "drive/drive_io.h"
#include "drive/scsi_handle.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovalin {

enum class StepKind : std::uint8_t {
    Open = 1,        // drive number; the request holds the opened device's name, if it has one
    Devices,         // the devices behind the drive: present and packet bits
    AtaCommand,      // device, the task file and transfer in; fault, data and registers out
    OpenNvme,        // drive number; the device's name, as for Open
    NvmeIdentify,    // the Identify Controller data
    NvmeSmartLog,    // the SMART / Health log
    DiskBytes,       // drive number; the kernel's size of the disk in bytes, when known
    NvmeErrorLog,    // the newest entries of the error information log
    SelfTest,        // drive number and the test's code (self_test_command.h); the device's name as
                     // for Open, and whether the drive took the command
    NvmeSelfTestLog, // the Device Self-test log
    OpenScsi,        // drive number; the device's name, as for Open
    ScsiCommand,     // the CDB and the data-in length asked in; the SCSI status, the data the
                     // drive returned followed by its sense data, and the data's length out
};

struct TranscriptStep {
    StepKind kind = StepKind::Open;
    // What was asked: which fields mean what depends on the kind (see StepKind).
    std::int32_t first = 0;
    std::int32_t second = 0;
    std::uint32_t code = 0;
    std::int64_t number = 0;
    std::vector<std::uint8_t> input;
    // What came back.
    bool ok = true;
    std::string systemText;
    std::vector<std::uint8_t> output;
    // The registers a device answered with, when it did (AtaRegisters, in their order).
    std::vector<std::uint8_t> registers;

    bool operator==(const TranscriptStep&) const = default;
};

struct Transcript {
    std::vector<TranscriptStep> steps;
    bool operator==(const Transcript&) const = default;
};

// The first four bytes of every transcript, "TVR1".
inline constexpr std::uint32_t kTranscriptMagic = 0x31525654;

struct TranscriptLimits {
    static constexpr std::size_t kMaxSteps = 64;
    static constexpr std::size_t kMaxText = 1024;
    static constexpr std::size_t kMaxInput = 64;
    static constexpr std::size_t kMaxOutput = 8192;
    static constexpr std::size_t kMaxRegisters = 7;
    static constexpr std::size_t kMaxBytes = 128 * 1024;
};

// An ATA command's request as a step holds it: the task file, then the transfer.
std::vector<std::uint8_t> AtaRequestBytes(const AtaRequest& request);
// Answered registers as a step holds them (nothing when none came).
std::vector<std::uint8_t> AtaRegisterBytes(const std::optional<AtaRegisters>& registers);

// The steps as a read notes them, for every recorder of a read alike: an Open or OpenNvme of
// drive `driveNumber` with its outcome and the name of the device it reached (transcripts
// recorded before names were noted have none, and replay without one); the devices behind a handle;
// one ATA command with what came back in `data`; a command of `kind` (NvmeIdentify, NvmeSmartLog)
// with its outcome and the data it returned.
TranscriptStep OpenStep(StepKind kind, int driveNumber, const IoStatus& status,
                        const std::string& deviceName = {});
// The device name an Open or OpenNvme step holds.
std::string DeviceNameOf(const TranscriptStep& step);
TranscriptStep DevicesStep(const AtaDevices& devices);
TranscriptStep AtaCommandStep(const AtaRequest& request, const AtaReply& reply,
                              std::span<const std::uint8_t> data);
TranscriptStep DataStep(StepKind kind, const IoStatus& status, std::span<const std::uint8_t> data);
// One SCSI command: the CDB and the length of `data` in; the reply, the `reply.dataLength`
// bytes of `data` the drive filled and its sense data out.
TranscriptStep ScsiCommandStep(std::span<const std::uint8_t> cdb, const ScsiReply& reply,
                               std::span<const std::uint8_t> data);

std::vector<std::uint8_t> EncodeTranscript(const Transcript& transcript);

} // namespace tovalin
