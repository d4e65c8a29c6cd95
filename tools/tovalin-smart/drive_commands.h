// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The commands of tovalin-smart that read one drive the same way on every system: read,
// record and decode.

#include "drive/disk_size_io.h"
#include "drive/drive_io.h"
#include "drive/drive_model_lookup.h"
#include "drive/smart_result.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace tovalin {

inline constexpr int kExitReadFailed = 1;
inline constexpr int kExitUsage = 2;

// A whole number from 0 written in digits alone: no sign, not even for zero ("-0").
std::optional<int> ParseWholeNumber(std::string_view text);

// Prints the read as JSON (its failure also on standard error): the exit status.
int ReportRead(const TSmartResult& result, bool ok, const std::string& errorText);

// `read N [--repeat COUNT]`: reads the drive COUNT times and reports the last read.
int ReadCommand(DriveIo& drives, int driveNumber, int repeat);
// `record N DIR`: reads the drive and saves what it answered into DIR.
int RecordCommand(DriveIo& drives, int driveNumber, const std::filesystem::path& folder);
// `decode DIR`: reads the recording in DIR exactly as a live read.
int DecodeCommand(const std::filesystem::path& folder);
// `list`: prints drives 0 to count - 1 with their device path, model text and capacity.
void PrintDriveList(int count, const std::function<std::string(int driveNumber)>& devicePath,
                    DriveModelLookup& models, DiskOpener& disks);

} // namespace tovalin
