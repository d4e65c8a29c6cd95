// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// What `tovalin-smart metrics` does on every system: its arguments, the metrics of recorded
// drives, and giving the metrics out on standard output or as a file for node_exporter's (or
// the Windows exporter's) textfile collector.

#include "listed_drive_reads.h"

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace tovalin {

// The file the textfile collector reads from the folder it is given.
inline constexpr const char* kTextfileName = "tovalin.prom";

struct MetricsOptions {
    // Where tovalin.prom goes; standard output when not set.
    std::optional<std::filesystem::path> textfileFolder;
    // Recorded drive folders to read instead of the machine's drives, drive N the N-th.
    std::vector<std::filesystem::path> replayFolders;
    // Why the arguments make no sense; empty when they do.
    std::string usageError;
};

// The arguments after "metrics": [--textfile DIR] [--replay DIR...], in any order.
MetricsOptions ParseMetricsOptions(std::span<const std::string_view> args);

// Prints the metrics of `drives`, or writes them to the textfile folder whole or not at all:
// 0 when they were given out, 1 when the file could not be written.
int GiveOutMetrics(const std::vector<MetricsDrive>& drives, const MetricsOptions& options);

// The metrics of the replay folders: 2 when they are not folders or name one folder twice.
int RunReplayMetrics(const MetricsOptions& options);

} // namespace tovalin
