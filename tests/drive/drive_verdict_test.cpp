// SPDX-License-Identifier: GPL-3.0-or-later
// The drive's own verdict: the SMART RETURN STATUS command and its answer (ATA), the critical
// warning byte (NVMe).

#include "drive/ata_task_file.h"
#include "drive/nvme_critical_warning.h"
#include "drive/smart_return_status.h"
#include "support/temp_folder.h"

#include <filesystem>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <utility>
#include <vector>

namespace tovalin {
namespace {

namespace fs = std::filesystem;

TEST(SmartReturnStatusCommand, IsB0hDAhWithTheSignatureAndNoData)
{
    const AtaTaskFile registers = AtaTaskFileFor(AtaCommand::SmartReturnStatus, 1, false);
    EXPECT_EQ(registers, (AtaTaskFile{0xDA, 1, 1, 0x4F, 0xC2, 0xB0, 0xB0}));
    EXPECT_EQ(TransferOf(AtaCommand::SmartReturnStatus), AtaTransfer::None);
    EXPECT_EQ(PermittedAtaCommand(registers), AtaCommand::SmartReturnStatus);
}

TEST(SmartReturnStatusVerdict, OnlyTheTwoDefinedPairsDecide)
{
    // What QEMU's emulated disk answered in the project's guest (smartctl -r ataioctl,2):
    // ERR 00h, SC 00h, LL 00h, LM 4Fh, LH C2h, DEV 00h, STS 50h.
    EXPECT_EQ(SmartReturnStatusVerdict(AtaRegisters{0x00, 0x00, 0x00, 0x4F, 0xC2, 0x00, 0x50}),
              DriveVerdict::Passed);

    struct Case {
        std::uint8_t lbaMid, lbaHigh;
        DriveVerdict verdict;
    };
    const Case cases[] = {
        {0x4F, 0xC2, DriveVerdict::Passed},  {0xF4, 0x2C, DriveVerdict::Failing},
        {0x00, 0x00, DriveVerdict::Unknown}, // a bridge that returns no registers
        {0x4F, 0x2C, DriveVerdict::Unknown}, {0xF4, 0xC2, DriveVerdict::Unknown},
        {0xC2, 0x4F, DriveVerdict::Unknown}, {0x2C, 0xF4, DriveVerdict::Unknown},
    };
    for (const Case& c : cases) {
        AtaRegisters answer;
        answer.status = 0x50;
        answer.lbaMid = c.lbaMid;
        answer.lbaHigh = c.lbaHigh;
        EXPECT_EQ(SmartReturnStatusVerdict(answer), c.verdict)
            << std::hex << int(c.lbaMid) << "/" << int(c.lbaHigh);
    }
}

TEST(NvmeCriticalWarningVerdict, NamesEveryConditionItsByteSets)
{
    struct Case {
        std::uint8_t warning;
        DriveVerdict verdict;
        std::vector<std::string> reasons;
    };
    const Case cases[] = {
        {0x00, DriveVerdict::Passed, {}},
        {0x01, DriveVerdict::Failing, {"available spare has fallen below threshold"}},
        {0x0A,
         DriveVerdict::Failing,
         {"temperature is above or below threshold", "media has been placed in read only mode"}},
        {0x14,
         DriveVerdict::Failing,
         {"NVM subsystem reliability has been degraded",
          "volatile memory backup device has failed"}},
        {0x20,
         DriveVerdict::Failing,
         {"persistent memory region has become read-only or unreliable"}},
        // Reserved bits: still critical to the drive, named as smartctl 7.3 names them.
        {0x40, DriveVerdict::Failing, {"unknown critical warning(s) (0x40)"}},
        {0xFF,
         DriveVerdict::Failing,
         {"available spare has fallen below threshold", "temperature is above or below threshold",
          "NVM subsystem reliability has been degraded", "media has been placed in read only mode",
          "volatile memory backup device has failed",
          "persistent memory region has become read-only or unreliable",
          "unknown critical warning(s) (0xc0)"}},
    };
    for (const Case& c : cases) {
        const NvmeWarningVerdict verdict = NvmeCriticalWarningVerdict(c.warning);
        EXPECT_EQ(verdict.verdict, c.verdict) << int(c.warning);
        EXPECT_EQ(verdict.reasons, c.reasons) << int(c.warning);
    }
}

// The health logs QEMU's NVMe controllers gave in the project's guest, one of them with a
// critical warning, and smartctl's verdict on each (smartctl -j, "smart_status").
TEST(NvmeCriticalWarningVerdict, AgreesWithSmartctlOnQemusHealthLogs)
{
    const std::pair<const char*, std::string_view> kFlags[] = {
        {"spare_below_threshold", "available spare has fallen below threshold"},
        {"temperature_above_or_below_threshold", "temperature is above or below threshold"},
        {"reliability_degraded", "NVM subsystem reliability has been degraded"},
        {"media_read_only", "media has been placed in read only mode"},
        {"volatile_memory_backup_failed", "volatile memory backup device has failed"},
        {"persistent_memory_region_unreliable",
         "persistent memory region has become read-only or unreliable"},
    };
    for (const char* drive : {"QEMU_NVMe_Ctrl--TVN-0001", "QEMU_NVMe_Ctrl--TVN-0002-WARN"}) {
        const fs::path folder = fs::path(TOVALIN_FIXTURES) / "nvme" / drive;
        const std::string bytes = testing::ReadFileBytes(folder / "nvme-smart-log.bin");
        ASSERT_EQ(bytes.size(), kNvmeSmartLogSize) << drive;
        NvmeSmartLog log{};
        std::copy(bytes.begin(), bytes.end(), log.begin());
        const auto status = nlohmann::json::parse(testing::ReadFileBytes(folder / "smartctl.json"))
                                .at("smart_status");

        const NvmeWarningVerdict verdict = NvmeCriticalWarningVerdict(log);
        EXPECT_EQ(verdict.verdict == DriveVerdict::Passed, status.at("passed").get<bool>())
            << drive;
        std::vector<std::string> named;
        for (const auto& [flag, text] : kFlags) {
            if (status.at("nvme").value(flag, false)) { // smartctl leaves them out at 0
                named.emplace_back(text);
            }
        }
        EXPECT_EQ(verdict.reasons, named) << drive;
    }
}

} // namespace
} // namespace tovalin
