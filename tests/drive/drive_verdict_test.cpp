// SPDX-License-Identifier: GPL-3.0-or-later
// The drive's own verdict: the SMART RETURN STATUS command and its answer (ATA), the critical
// warning byte (NVMe).

#include "drive/ata_task_file.h"
#include "drive/nvme_critical_warning.h"
#include "drive/smart_return_status.h"

#include <gtest/gtest.h>
#include <vector>

namespace tovalin {
namespace {

TEST(SmartReturnStatusCommand, IsB0hDAhWithTheSignatureAndNoData)
{
    const AtaTaskFile registers = AtaTaskFileFor(AtaCommand::SmartReturnStatus, 1, false);
    EXPECT_EQ(registers, (AtaTaskFile{0xDA, 1, 1, 0x4F, 0xC2, 0xB0, 0xB0}));
    EXPECT_EQ(TransferOf(AtaCommand::SmartReturnStatus), AtaTransfer::None);
    // Whoever lets it reach a drive changes this along with the helper's list.
    EXPECT_EQ(PermittedAtaCommand(registers), std::nullopt);
}

TEST(SmartReturnStatusVerdict, OnlyTheTwoDefinedPairsDecide)
{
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
        // Persistent memory region (a later revision's bit 5) and reserved bits: still critical
        // to the drive, named as smartctl 7.3 names them.
        {0x20, DriveVerdict::Failing, {"unknown critical warning(s) (0x20)"}},
        {0xFF,
         DriveVerdict::Failing,
         {"available spare has fallen below threshold", "temperature is above or below threshold",
          "NVM subsystem reliability has been degraded", "media has been placed in read only mode",
          "volatile memory backup device has failed", "unknown critical warning(s) (0xe0)"}},
    };
    for (const Case& c : cases) {
        const NvmeWarningVerdict verdict = NvmeCriticalWarningVerdict(c.warning);
        EXPECT_EQ(verdict.verdict, c.verdict) << int(c.warning);
        EXPECT_EQ(verdict.reasons, c.reasons) << int(c.warning);
    }
}

TEST(NvmeCriticalWarningVerdict, ReadsTheFirstByteOfTheHealthLog)
{
    NvmeSmartLog log{};
    log.fill(0xFF);
    log[NvmeSmartLogLayout::kCriticalWarning] = 0x08;
    EXPECT_EQ(NvmeCriticalWarningVerdict(log).reasons,
              std::vector<std::string>{"media has been placed in read only mode"});
    log[NvmeSmartLogLayout::kCriticalWarning] = 0x00;
    EXPECT_EQ(NvmeCriticalWarningVerdict(log).verdict, DriveVerdict::Passed);
}

} // namespace
} // namespace tovalin
