// SPDX-License-Identifier: GPL-3.0-or-later
// ATA PASS-THROUGH(16) as the kernel sees it, and the answers kernels give, byte for byte
// as they were recorded from Linux 6.1 and 6.12 on emulated SATA disks.

#include "drive/ata_command.h"
#include "platform/linux/sat_passthrough.h"

#include <gtest/gtest.h>
#include <vector>

namespace tovalin {
namespace {

using Bytes = std::vector<std::uint8_t>;

TEST(AtaPassThrough16, CarriesTheCommandTableRegisters)
{
    const SatCdb identify = BuildAtaPassThrough16(
        TaskFileOf(BuildCommandRecord(AtaCommand::Identify, 0, false).irDriveRegs), true);
    EXPECT_EQ(identify, (SatCdb{0x85, 0x08, 0x0e, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0xA0, 0xEC, 0}));

    const SatCdb readData = BuildAtaPassThrough16(
        TaskFileOf(BuildCommandRecord(AtaCommand::SmartReadData, 0, false).irDriveRegs), true);
    EXPECT_EQ(readData,
              (SatCdb{0x85, 0x08, 0x0e, 0, 0xD0, 0, 1, 0, 1, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}));

    const SatCdb enable = BuildAtaPassThrough16(
        TaskFileOf(BuildCommandRecord(AtaCommand::SmartEnableOperations, 0, false).irDriveRegs),
        false);
    EXPECT_EQ(enable,
              (SatCdb{0x85, 0x06, 0x20, 0, 0xD8, 0, 1, 0, 1, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}));
}

// The log reads: SMART READ LOG of log 06h as any S.M.A.R.T. read; READ LOG EXT of log 07h,
// page 0, one sector, with EXTEND set, as a 48-bit command needs, and its upper bytes zero.
TEST(AtaPassThrough16, ReadsALogSectorAndSendsReadLogExtAsA48BitCommand)
{
    const SatCdb smartLog = BuildAtaPassThrough16(
        TaskFileOf(BuildCommandRecord(AtaCommand::SmartReadSelfTestLog, 0, false).irDriveRegs),
        true);
    EXPECT_EQ(smartLog,
              (SatCdb{0x85, 0x08, 0x0e, 0, 0xD5, 0, 1, 0, 6, 0, 0x4F, 0, 0xC2, 0xA0, 0xB0, 0}));
    const SatCdb extLog = BuildAtaPassThrough16(
        TaskFileOf(BuildCommandRecord(AtaCommand::ReadLogExtSelfTest, 0, false).irDriveRegs), true);
    EXPECT_EQ(extLog, (SatCdb{0x85, 0x09, 0x0e, 0, 0, 0, 1, 0, 7, 0, 0, 0, 0, 0xA0, 0x2F, 0}));
}

TEST(AtaPassThrough16, AsksThePowerModeWithoutDataAndWithItsRegistersBack)
{
    const SatCdb power = BuildAtaPassThrough16(
        TaskFileOf(BuildCommandRecord(AtaCommand::CheckPowerMode, 0, false).irDriveRegs), false);
    EXPECT_EQ(power, (SatCdb{0x85, 0x06, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xA0, 0xE5, 0}));

    // The answer as libata gives it for CK_COND (count FFh, active or idle, status 50h).
    const Bytes answer = {0x72, 0x01, 0x00, 0x1d, 0x00, 0x00, 0x00, 0x0e, 0x09, 0x0c, 0x00,
                          0x00, 0x00, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xa0, 0x50};
    const SatOutcome outcome = JudgeSatResult(0x02, 0, 0x08, answer);
    EXPECT_EQ(outcome.kind, SatOutcome::Kind::Success);
    ASSERT_TRUE(outcome.registers);
    EXPECT_EQ(outcome.registers->count, 0xff);
    EXPECT_EQ(outcome.registers->status, 0x50);
}

// CK_COND answered: CHECK CONDITION, recovered error 00/1D, an ATA Status Return descriptor.
const Bytes kDescriptorSuccess = {0x72, 0x01, 0x00, 0x1d, 0x00, 0x00, 0x00, 0x0e, 0x09, 0x0c, 0x00,
                                  0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x4f, 0x00, 0xc2, 0xa0, 0x50};
// An aborted command on Linux 6.12: fixed format with the SAT layout (VALID set).
const Bytes kFixedSat = {0xf0, 0x00, 0x0b, 0x04, 0x41, 0x00, 0x01, 0x0a, 0x00,
                         0x80, 0x4f, 0xc2, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};
// The same on Linux 6.1: fixed format, registers at other offsets, LBA mid/high cut off.
const Bytes kFixedOldKernel = {0x70, 0x00, 0x0b, 0x00, 0x00, 0x00, 0x00, 0x0a, 0x04,
                               0x41, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x80};

TEST(AtaRegisters, ReadFromEachSenseLayout)
{
    const auto descriptor = ReadAtaRegisters(kDescriptorSuccess);
    ASSERT_TRUE(descriptor);
    EXPECT_EQ(descriptor->status, 0x50);
    EXPECT_EQ(descriptor->error, 0x00);
    EXPECT_EQ(descriptor->lbaMid, 0x4f);
    EXPECT_EQ(descriptor->lbaHigh, 0xc2);
    EXPECT_EQ(descriptor->device, 0xa0);

    for (const Bytes* sense : {&kFixedSat, &kFixedOldKernel}) {
        const auto fixed = ReadAtaRegisters(*sense);
        ASSERT_TRUE(fixed);
        EXPECT_EQ(fixed->error, 0x04);
        EXPECT_EQ(fixed->status, 0x41);
        EXPECT_EQ(fixed->count, 0x01);
        EXPECT_EQ(fixed->lbaLow, 0x80);
    }
    EXPECT_EQ(ReadAtaRegisters(kFixedSat)->lbaMid, 0x4f);

    EXPECT_FALSE(ReadAtaRegisters(Bytes{}));
    EXPECT_FALSE(ReadAtaRegisters(Bytes{0x72, 0x01, 0x00, 0x1d, 0, 0, 0, 0}));
    EXPECT_FALSE(ReadAtaRegisters(Bytes{0x72, 0x01, 0x00, 0x1d, 0, 0, 0, 0x40, 0x09, 0x0c}))
        << "a descriptor running past the sense data is not read";
}

TEST(SatResult, JudgedFromStatusAndSense)
{
    struct Case {
        const char* name;
        std::uint8_t scsiStatus;
        std::uint16_t hostStatus;
        std::uint16_t driverStatus;
        Bytes sense;
        SatOutcome::Kind kind;
    };
    Bytes errorDescriptor = kDescriptorSuccess;
    errorDescriptor[21] = 0x51;
    errorDescriptor[11] = 0x04;
    const Case cases[] = {
        {"good without registers", 0x00, 0, 0, {}, SatOutcome::Kind::Success},
        {"ck_cond answer", 0x02, 0, 0x08, kDescriptorSuccess, SatOutcome::Kind::Success},
        {"aborted, SAT fixed", 0x02, 0, 0x08, kFixedSat, SatOutcome::Kind::AtaError},
        {"aborted, old kernel", 0x02, 0, 0x08, kFixedOldKernel, SatOutcome::Kind::AtaError},
        {"error bit in registers", 0x02, 0, 0x08, errorDescriptor, SatOutcome::Kind::AtaError},
        {"illegal request",
         0x02,
         0,
         0x08,
         {0x70, 0, 0x05, 0, 0, 0, 0, 0x0a, 0, 0, 0, 0, 0x20, 0x00, 0, 0, 0, 0},
         SatOutcome::Kind::TransportError},
        {"host gave up", 0x00, 0x03, 0, {}, SatOutcome::Kind::TransportError},
        {"busy", 0x08, 0, 0, {}, SatOutcome::Kind::TransportError},
        {"check condition without sense", 0x02, 0, 0x08, {}, SatOutcome::Kind::TransportError},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(JudgeSatResult(c.scsiStatus, c.hostStatus, c.driverStatus, c.sense).kind, c.kind)
            << c.name;
    }
    EXPECT_EQ(JudgeSatResult(0x02, 0, 0x08, kFixedSat).registers->status, 0x41);
}

} // namespace
} // namespace tovalin
