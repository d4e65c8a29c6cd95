// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// `tovalin-smart metrics`: reads every listed drive once and gives the Prometheus metrics of
// the run, on standard output or as a file for node_exporter's textfile collector.

#include "metrics_output.h"
#include "platform/linux/machine_drives.h"

#include <functional>

namespace tovalin {

// Runs the command on the replay folders, or else on the drives `machine` gives (straight or
// through tovalin-helper): 0 when the metrics were given out, 1 when the file could not be
// written (the one that was there stays whole), 2 when the replay folders are not folders or
// name one folder twice.
int RunMetrics(const MetricsOptions& options, const std::function<DriveSources()>& machine);

} // namespace tovalin
