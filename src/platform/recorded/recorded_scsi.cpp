// SPDX-License-Identifier: GPL-3.0-or-later
#include "recorded_scsi.h"

#include "drive/scsi_layout.h"
#include "recording_files.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace tovalin {

namespace {

// Replays, collects and stores a SCSI disk's answers, keyed by a name derived from the CDB. That
// name is the link between the parts: NoteScsiAnswer files a reply under it, saving adds a prefix
// and suffix to make a file name, loading strips them again, and answer() looks the name up. The
// suffix alone tells returned data from the sense of a refusal, so it must match on both sides.
constexpr const char* kPrefix = "scsi-";
constexpr const char* kDataSuffix = ".bin";
constexpr const char* kSenseSuffix = ".sense";
// No answer of a command the program sends comes near this; a larger file is not a recording.
constexpr std::size_t kMaxAnswerFile = 8192;

std::string hex(std::uint8_t value)
{
    char text[4];
    std::snprintf(text, sizeof text, "%02x", value);
    return text;
}

bool endsWith(const std::string& text, const std::string& end)
{
    // The size test comes first because the subtraction would wrap around for a text shorter than
    // the ending.
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Fixed-format sense of ILLEGAL REQUEST, invalid field in CDB: how a drive answers for a
// page it does not have.
std::array<std::uint8_t, 18> notSupportedSense()
{
    std::array<std::uint8_t, 18> sense{};
    sense[0] = 0x70;
    sense[2] = kSenseKeyIllegalRequest;
    // Additional sense length: the bytes that follow byte 7, so 18 - 8 = 10.
    sense[7] = 10;
    sense[12] = kAscInvalidFieldInCdb;
    return sense;
}

} // namespace

std::string ScsiAnswerName(std::span<const std::uint8_t> cdb)
{
    if (cdb.size() == 6 && cdb[0] == kScsiInquiry) {
        // With the low bit of byte 1 set, byte 2 selects a page: page 80h gives "vpd-80".
        return (cdb[1] & 0x01) != 0 ? "vpd-" + hex(cdb[2]) : "inquiry";
    }
    if (cdb.size() == 16 && cdb[0] == kScsiServiceActionIn16 &&
        (cdb[1] & 0x1F) == kScsiReadCapacity16Action) {
        return "capacity";
    }
    if (cdb.size() == 10 && cdb[0] == kScsiLogSense) {
        // The top two bits of this byte are not part of the page code: 4Dh becomes page 0Dh, and
        // with subpage 01h the name is "log-0d-01".
        const std::uint8_t page = cdb[2] & 0x3F;
        return "log-" + hex(page) + (cdb[3] != 0 ? "-" + hex(cdb[3]) : "");
    }
    if (cdb.size() == 10 && cdb[0] == kScsiReadDefectData10) {
        return "defects";
    }
    // Every byte counts here, so the same command with another allocation length gets a name of
    // its own.
    std::string name = "cdb-";
    for (const std::uint8_t byte : cdb) {
        name += hex(byte);
    }
    return name;
}

// Checks run from no entry, to load problem, to sense, to data, and the first that applies decides
// the reply.
ScsiReply RecordedScsi::answer(std::span<const std::uint8_t> cdb,
                               std::span<std::uint8_t> data) const
{
    const auto found = answers.find(ScsiAnswerName(cdb));
    if (found == answers.end()) {
        const auto sense = notSupportedSense();
        return RefusedScsiReply(kScsiStatusCheckCondition, sense);
    }
    const RecordedScsiAnswer& answer = found->second;
    if (!answer.problem.empty()) {
        // A file that could not be loaded fails the command itself, without sense, so it does not
        // look like a refusal by the drive.
        return {IoStatus::failure(answer.problem), kScsiStatusGood, {}, 0};
    }
    if (!answer.sense.empty()) {
        return RefusedScsiReply(kScsiStatusCheckCondition, answer.sense);
    }
    // The shorter side limits the copy: a 96-byte answer read into a 36-byte buffer gives 36
    // bytes, and the reply reports 36.
    const std::size_t length = std::min(data.size(), answer.data.size());
    std::copy_n(answer.data.begin(), length, data.begin());
    return GoodScsiReply(length);
}

bool RecordedScsi::isIn(const std::filesystem::path& folder)
{
    std::error_code error;
    const auto type = std::filesystem::symlink_status(folder / kInquiryFile, error).type();
    return type != std::filesystem::file_type::not_found &&
           type != std::filesystem::file_type::none;
}

RecordedScsi RecordedScsi::load(const std::filesystem::path& folder)
{
    RecordedScsi recording;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        const std::string file = entry.path().filename().string();
        const bool sense = endsWith(file, kSenseSuffix);
        if (file.rfind(kPrefix, 0) != 0 || !(sense || endsWith(file, kDataSuffix))) {
            continue;
        }
        const std::size_t suffix =
            sense ? std::string(kSenseSuffix).size() : std::string(kDataSuffix).size();
        // For "scsi-log-0d-01.bin", 18 - 5 - 4 leaves the 9 characters "log-0d-01".
        const std::string name = file.substr(std::string(kPrefix).size(),
                                             file.size() - std::string(kPrefix).size() - suffix);
        RecordedFileBytes loaded = LoadSmallFile(entry.path(), kMaxAnswerFile);
        // A .bin and a .sense file of the same name share one entry, whichever the folder lists
        // first.
        RecordedScsiAnswer& answer = recording.answers[name];
        if (!loaded.bytes) {
            answer.problem = std::move(loaded.problem);
        } else if (sense) {
            answer.sense = std::move(*loaded.bytes);
        } else {
            answer.data = std::move(*loaded.bytes);
        }
    }
    return recording;
}

void NoteScsiAnswer(RecordedScsi& recording, std::span<const std::uint8_t> cdb,
                    const ScsiReply& reply, std::span<const std::uint8_t> data)
{
    RecordedScsiAnswer answer;
    if (reply.status.ok) {
        // Clamped so that a reported length beyond the buffer cannot read past its end.
        const auto filled = data.first(std::min(reply.dataLength, data.size()));
        answer.data.assign(filled.begin(), filled.end());
    } else if (reply.scsiStatus == kScsiStatusCheckCondition && !reply.sense.empty()) {
        answer.sense = reply.sense;
    } else {
        return;
    }
    // Replaces the whole entry, so the sense of an earlier refusal does not outlive a later
    // success.
    recording.answers[ScsiAnswerName(cdb)] = std::move(answer);
}

std::string SaveRecordedScsi(const RecordedScsi& recording, const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::vector<FileToSave> files;
    names.reserve(recording.answers.size());
    for (const auto& [name, answer] : recording.answers) {
        names.push_back(kPrefix + name + (answer.sense.empty() ? kDataSuffix : kSenseSuffix));
    }
    // FileToSave keeps only a pointer to its name, so the names are all built before any pointer
    // is taken; growing the vector afterwards could move them. Both loops walk the unchanged map
    // in the same order, which keeps `at` in step.
    std::size_t at = 0;
    for (const auto& [name, answer] : recording.answers) {
        const auto& bytes = answer.sense.empty() ? answer.data : answer.sense;
        files.push_back({names[at++].c_str(), std::span<const std::uint8_t>(bytes)});
    }
    return SaveFilesTogether(files, folder);
}

} // namespace tovalin
