// SPDX-License-Identifier: GPL-3.0-or-later
#include "metrics_output.h"

#include "platform/recorded/recording_files.h"
#include "platform/recorded/replayed_drives.h"

#include <ctime>
#include <iostream>

namespace tovalin {

namespace {

// Covers standard output and the textfile alike. A failed drive read has no status here, because
// it is reported inside the metrics.
constexpr int kExitWriteFailed = 1;
constexpr int kExitUsage = 2;

} // namespace

int GiveOutMetrics(const std::vector<MetricsDrive>& drives, const MetricsOptions& options)
{
    // The clock is read once, after the drives, so each drive's smartmon_smartctl_run carries the
    // same time.
    const std::string text = PrometheusMetrics(drives, std::time(nullptr));
    if (!options.textfileFolder) {
        // Flushed before the stream is tested, because a full disk may show only when the buffered
        // text is written out.
        std::cout << text << std::flush;
        return std::cout ? 0 : kExitWriteFailed;
    }
    // A folder that is not there is a mistake in the command line; made here, nobody would
    // read it.
    std::error_code error;
    // With an error code passed, a missing or unreadable path gives false instead of throwing.
    if (!std::filesystem::is_directory(*options.textfileFolder, error)) {
        std::cerr << "tovalin-smart: " << options.textfileFolder->string() << " is not a folder\n";
        return kExitWriteFailed;
    }
    // A view into text, not a copy, so text has to live until the save returns.
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
    // Written under another name and renamed, so the collector never reads half a file.
    const std::string problem =
        SaveFilesTogether({{kTextfileName, std::span<const std::uint8_t>(bytes, text.size())}},
                          *options.textfileFolder);
    if (!problem.empty()) {
        std::cerr << "tovalin-smart: " << problem << "\n";
        return kExitWriteFailed;
    }
    return 0;
}

int RunReplayMetrics(const MetricsOptions& options)
{
    const auto& folders = options.replayFolders;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        std::error_code error;
        if (!std::filesystem::is_directory(folders[i], error)) {
            std::cerr << "tovalin-smart: " << folders[i].string() << " is not a folder\n";
            return kExitUsage;
        }
        // One drive twice would give its smartmon series twice, which spoils the whole file.
        for (std::size_t j = 0; j < i; ++j) {
            // Compares what the paths lead to, not their spelling: after a and b, ./a is found to
            // be a again.
            if (std::filesystem::equivalent(folders[i], folders[j], error)) {
                std::cerr << "tovalin-smart: " << folders[i].string() << " is given twice\n";
                return kExitUsage;
            }
        }
    }
    // Built after each folder has passed the checks, so a bad one ends the run before any read.
    ReplayedDrives replay(options.replayFolders);
    const MetricsSource source{
        *replay.drives(), replay, replay,
        [&](int n) { return options.replayFolders[static_cast<std::size_t>(n)].string(); }};
    return GiveOutMetrics(ReadListedDrives(source, std::cerr), options);
}

MetricsOptions ParseMetricsOptions(std::span<const std::string_view> args)
{
    MetricsOptions options;
    // Stays set once seen, so --replay a --textfile out b replays both a and b.
    bool replay = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--textfile") {
            // Refuses a second --textfile, a missing folder and an empty one.
            if (options.textfileFolder || i + 1 >= args.size() || args[i + 1].empty()) {
                options.usageError = "--textfile takes one folder";
                return options;
            }
            options.textfileFolder = std::filesystem::path(args[++i]);
        } else if (args[i] == "--replay") {
            replay = true;
        } else if (replay && !args[i].starts_with("--")) {
            options.replayFolders.emplace_back(args[i]);
        } else {
            options.usageError = "metrics cannot make sense of " + std::string(args[i]);
            return options;
        }
    }
    // Folders may follow later, so this can be judged only after the loop.
    if (replay && options.replayFolders.empty()) {
        options.usageError = "--replay takes one or more recorded drive folders";
    }
    return options;
}

} // namespace tovalin
