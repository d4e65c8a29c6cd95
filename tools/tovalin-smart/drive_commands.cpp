// SPDX-License-Identifier: GPL-3.0-or-later
#include "drive_commands.h"

#include "drive/disk_size.h"
#include "drive/smart_reader.h"
#include "json_writer.h"
#include "platform/recorded/recorded_drive_io.h"
#include "platform/recorded/transcript_recordings.h"
#include "platform/transcript/transcript_recorder.h"
#include "smart_json.h"

#include <charconv>
#include <iostream>

namespace tovalin {

// Carries out the read, record and decode commands and prints the drive list, with JSON on
// standard output and complaints on standard error. The three commands share ReadSmartResult() and
// ReportRead() and differ in the DriveIo they read through: the drives themselves, a recorder
// wrapped around them, or a recorded folder. ParseWholeNumber() lets only digits reach from_chars,
// so what can still fail there is a number too large for an int, such as 2147483648.
std::optional<int> ParseWholeNumber(std::string_view text)
{
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos) {
        return std::nullopt;
    }
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size() || value < 0) {
        return std::nullopt;
    }
    return value;
}

int ReportRead(const TSmartResult& result, bool ok, const std::string& errorText)
{
    // The JSON is printed for a failed read as well, so a caller parsing standard output gets a
    // document either way.
    std::cout << SmartResultJson(result, ok, errorText);
    if (!ok) {
        std::cerr << "tovalin-smart: the read failed"
                  << (errorText.empty() ? std::string() : ": " + errorText) << "\n";
    }
    return ok ? 0 : kExitReadFailed;
}

int ReadCommand(DriveIo& drives, int driveNumber, int repeat)
{
    TSmartResult result;
    std::string errorText;
    bool ok = false;
    // Every pass writes into the same result and error text, so only the last one counts. With a
    // repeat of 0 nothing is read, ok stays false and the exit status is 1.
    for (int i = 0; i < repeat; ++i) {
        ok = ReadSmartResult(drives, driveNumber, result, errorText);
    }
    return ReportRead(result, ok, errorText);
}

int RecordCommand(DriveIo& drives, int driveNumber, const std::filesystem::path& folder)
{
    Transcript transcript;
    TranscriptRecorder recorder(drives, transcript);
    TSmartResult result;
    std::string errorText;
    const bool ok = ReadSmartResult(recorder, driveNumber, result, errorText);
    // Only a successful read is saved; after a failed one the folder is not written to.
    if (ok) {
        const DriveKind kind = drives.driveKind(driveNumber);
        const std::string problem =
            kind == DriveKind::Nvme ? SaveRecordedNvme(RecordedNvmeOf(transcript), folder)
            : kind == DriveKind::Scsi
                ? SaveRecordedScsi(RecordedScsiOf(transcript), folder)
                : SaveRecordedSectors(RecordedSectorsOf(transcript, result.DeviceNumber), folder);
        // A failed save ends the command before ReportRead(), so no JSON is printed although the
        // read itself succeeded.
        if (!problem.empty()) {
            std::cerr << "tovalin-smart: " << problem << "\n";
            return kExitReadFailed;
        }
    }
    return ReportRead(result, ok, errorText);
}

int DecodeCommand(const std::filesystem::path& folder)
{
    std::error_code error;
    // The error_code form returns false for a missing or unreadable path instead of throwing.
    if (!std::filesystem::is_directory(folder, error)) {
        std::cerr << "tovalin-smart: " << folder.string() << " is not a folder\n";
        return kExitUsage;
    }
    RecordedDriveIo drives(folder);
    TSmartResult result;
    std::string errorText;
    const bool ok = ReadSmartResult(drives, 0, result, errorText);
    return ReportRead(result, ok, errorText);
}

void PrintDriveList(int count, const std::function<std::string(int driveNumber)>& devicePath,
                    DriveModelLookup& models, DiskOpener& disks)
{
    JsonWriter json;
    json.beginArray();
    for (int n = 0; n < count; ++n) {
        json.beginObject();
        json.key("DriveNumber");
        // The braces pick the std::int64_t overload; a plain int would be ambiguous between that
        // one and bool.
        json.value(std::int64_t{n});
        json.key("DevicePath");
        json.value(devicePath(n));
        json.key("Model");
        // A drive with an empty model text is still printed, so the array has one object for each
        // number below count.
        json.value(models.GetDriveModel(n));
        json.key("Capacity");
        json.value(GetDiskCapacityString(disks, n));
        json.endObject();
    }
    json.endArray();
    std::cout << json.text() << "\n";
}

} // namespace tovalin
