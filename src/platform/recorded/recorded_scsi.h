// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The answers of one SAS/SCSI disk as recorded in a folder, one file per command: what the
// drive returned in scsi-<command>.bin ("scsi-inquiry.bin", "scsi-vpd-80.bin",
// "scsi-capacity.bin", "scsi-log-2f.bin", "scsi-log-0d-01.bin", "scsi-defects.bin"), or, for a
// command the drive refused, its sense data in scsi-<command>.sense. A command without a file
// is answered as a drive answers for a page it lacks (ILLEGAL REQUEST, invalid field in CDB),
// so a recording holds what the drive has and nothing else.

#include "drive/scsi_reply.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace tovalin {

struct RecordedScsiAnswer {
    std::vector<std::uint8_t> data;
    std::vector<std::uint8_t> sense; // not empty: the drive refused the command with this sense
    std::string problem;             // why the file could not be loaded; the command fails with it

    bool operator==(const RecordedScsiAnswer&) const = default;
};

struct RecordedScsi {
    static constexpr const char* kInquiryFile = "scsi-inquiry.bin";

    std::map<std::string, RecordedScsiAnswer> answers; // by ScsiAnswerName

    // The drive's answer to `cdb`, with as much of the data as `data` holds.
    ScsiReply answer(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) const;

    // Whether `folder` holds a SAS/SCSI recording: its INQUIRY answer is there.
    static bool isIn(const std::filesystem::path& folder);
    static RecordedScsi load(const std::filesystem::path& folder);
};

// The name a command's answer is kept under ("inquiry", "vpd-80", "capacity", "log-0d-01",
// "defects"): one name for each command of scsi_cdb.h, whatever its allocation length; the
// CDB's bytes in hexadecimal for anything else.
std::string ScsiAnswerName(std::span<const std::uint8_t> cdb);

// Notes what the drive answered to `cdb`: the `reply.dataLength` bytes of `data`, or the sense
// of a refusal. A command that did not reach the drive is not noted.
void NoteScsiAnswer(RecordedScsi& recording, std::span<const std::uint8_t> cdb,
                    const ScsiReply& reply, std::span<const std::uint8_t> data);

// Writes every answer into `folder`, all or none, as SaveFilesTogether does.
std::string SaveRecordedScsi(const RecordedScsi& recording, const std::filesystem::path& folder);

} // namespace tovalin
