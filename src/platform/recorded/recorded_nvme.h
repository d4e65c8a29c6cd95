// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The two admin-command answers of one NVMe drive as recorded in a folder:
// nvme-identify.bin (Identify Controller, 4096 bytes) and nvme-smart-log.bin (the SMART /
// Health log, 512 bytes). A missing, unreadable or wrongly sized file is kept as a problem
// text, so that the command that would have returned it fails with that text instead.

#include "drive/nvme_layout.h"
#include "drive/nvme_self_test_log.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace tovalin {

template <std::size_t Size> struct RecordedPage {
    std::optional<std::array<std::uint8_t, Size>> bytes;
    std::string problem;
};

// The error information log's entries, when a recording holds them.
struct RecordedErrorLog {
    std::optional<std::vector<std::uint8_t>> bytes;
    std::string problem = "The error log was not recorded";
};

struct RecordedNvme {
    static constexpr const char* kIdentifyFile = "nvme-identify.bin";
    static constexpr const char* kSmartLogFile = "nvme-smart-log.bin";

    RecordedPage<kNvmeIdentifySize> identify;
    RecordedPage<kNvmeSmartLogSize> smartLog;
    RecordedErrorLog errorLog;
    RecordedPage<kNvmeSelfTestLogSize> selfTestLog{std::nullopt,
                                                   "The self-test log was not recorded"};

    // Whether `folder` holds an NVMe recording: either of the two files is there.
    static bool isIn(const std::filesystem::path& folder);
    static RecordedNvme load(const std::filesystem::path& folder);
    static RecordedNvme fromBytes(const NvmeIdentifyData& identify, const NvmeSmartLog& smartLog);
};

// Writes nvme-identify.bin and nvme-smart-log.bin into `folder`, both or neither, as
// SaveFilesTogether does.
std::string SaveRecordedNvme(const RecordedNvme& recording, const std::filesystem::path& folder);

} // namespace tovalin
