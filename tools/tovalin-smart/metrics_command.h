// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// `tovalin-smart metrics`: reads every listed drive once and gives the Prometheus metrics of
// the run, on standard output or as a file for node_exporter's textfile collector.

#include "platform/linux/machine_drives.h"

#include <filesystem>
#include <functional>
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

// Runs the command on the replay folders, or else on the drives `machine` gives (straight or
// through tovalin-helper): 0 when the metrics were given out, 1 when the file could not be
// written (the one that was there stays whole), 2 when the replay folders are not folders or
// name one folder twice.
int RunMetrics(const MetricsOptions& options, const std::function<DriveSources()>& machine);

} // namespace tovalin
