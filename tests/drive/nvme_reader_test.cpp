// SPDX-License-Identifier: GPL-3.0-or-later
// Reading an NVMe drive through the replaying fake: the two admin commands and nothing else,
// and what a read leaves when a step fails.

#include "drive/attribute_state.h"
#include "drive/smart_reader.h"
#include "support/fake_drive_io.h"
#include "support/sector_builder.h"

#include <cerrno>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tovalin {
namespace {

using L = NvmeSmartLogLayout;

// Both pages start zeroed, so a field not set here reads as 0. The model field has a fixed width
// and is padded with spaces, which is why the blanks go in before the name is copied over them.
// The name must fit in kModelLength, because the copy has no bound of its own and would run into
// the fields behind it.
RecordedNvme nvmeDrive(std::string_view model, std::uint8_t criticalWarning = 0)
{
    NvmeIdentifyData identify{};
    std::fill_n(identify.begin() + NvmeIdentifyLayout::kModelOffset,
                NvmeIdentifyLayout::kModelLength, ' ');
    std::copy(model.begin(), model.end(), identify.begin() + NvmeIdentifyLayout::kModelOffset);
    NvmeSmartLog log{};
    log[L::kCriticalWarning] = criticalWarning;
    // The temperature is stored low byte first in kelvin: 0x013A is 314, and 314 - 273 gives the
    // 41 degrees the first test expects.
    log[L::kCompositeTemperature] = 0x3A; // 314 K
    log[L::kCompositeTemperature + 1] = 0x01;
    log[L::kAvailableSpare] = 100;
    log[L::kAvailableSpareThreshold] = 10;
    return RecordedNvme::fromBytes(identify, log);
}

// Setting the nvme member and leaving the ATA devices alone is what makes the fake report
// DriveKind::Nvme for this drive.
RecordedDrive asDrive(RecordedNvme nvme)
{
    RecordedDrive drive;
    drive.nvme = std::move(nvme);
    return drive;
}

TEST(NvmeRead, SendsIdentifyControllerThenTheLogAndNoAtaCommand)
{
    FakeDriveIo io;
    // A critical warning byte other than zero must show up as a failing attribute in slot 0,
    // counted once in FailingCount.
    io.setDrive(3, asDrive(nvmeDrive("NVME DRIVE", 0x04)));
    TSmartResult r;
    // The text starts out filled to prove that a successful read clears it, so a caller may reuse
    // one string for several reads.
    std::string error = "left from before";
    ASSERT_TRUE(ReadSmartResult(io, 3, r, error));
    EXPECT_EQ(error, "");
    EXPECT_EQ(r.ModelNumber, "NVME DRIVE");
    EXPECT_EQ(r.Temperature, 41);
    EXPECT_EQ(r.AttributeCount, 17);
    EXPECT_EQ(r.AttrState[0], kStateFailingNow);
    EXPECT_EQ(r.FailingCount, 1);
    EXPECT_EQ(io.sentNvmeCommands(), (std::vector<DriveStep>{DriveStep::NvmeIdentifyController,
                                                             DriveStep::NvmeReadSmartLog}));
    EXPECT_TRUE(io.sentCommands().empty());
    EXPECT_EQ(io.openHandles(), 0);
}

// The order of the two reads matters: the ATA drive fills 25 slots first, then the NVMe drive
// fills 17 of the same record. The 8 slots from 17 to 24 would still show the first drive's
// attributes if the second read did not blank them.
TEST(NvmeRead, AtaAndNvmeDrivesSideBySideIntoOneRecord)
{
    testing::SectorBuilder ata;
    ata.model("ATA DRIVE").sectors(1000);
    for (std::uint8_t id = 1; id <= 25; ++id) {
        ata.add({id, false, 100, 100, 0, id});
    }
    FakeDriveIo io;
    RecordedDrive ataDrive;
    ataDrive.devices[0] =
        RecordedSectors::fromBytes(ata.identify(), ata.attributes(), ata.thresholds());
    io.setDrive(0, ataDrive);
    io.setDrive(1, asDrive(nvmeDrive("NVME DRIVE")));
    EXPECT_EQ(io.driveKind(0), DriveKind::Ata);
    EXPECT_EQ(io.driveKind(1), DriveKind::Nvme);

    TSmartResult r;
    std::string error;
    ASSERT_TRUE(ReadSmartResult(io, 0, r, error));
    // The test stops here if the first read did not fill 25 slots, since the check for leftovers
    // below would then prove nothing.
    ASSERT_EQ(r.AttributeCount, 25);
    ASSERT_TRUE(ReadSmartResult(io, 1, r, error));
    EXPECT_EQ(r.ModelNumber, "NVME DRIVE");
    EXPECT_EQ(r.AttributeCount, 17);
    for (int slot = 17; slot < kSmartSlots; ++slot) {
        EXPECT_EQ(r.AttrName[slot], "") << "slot " << slot << " kept the ATA drive's attribute";
        EXPECT_EQ(r.AttrRaw[slot], 0);
    }
}

// The field what becomes the last part of the test's name, so it must be unique and made of
// letters, digits or underscores. The flag identityKept says whether the model and drive number
// are expected to outlive the failure.
struct FailureCase {
    const char* what;
    DriveStep step;
    int errorCode;
    std::string text;
    bool identityKept;
};

class NvmeReadFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(NvmeReadFailure, EndsTheReadWithItsText)
{
    const FailureCase& c = GetParam();
    FakeDriveIo io;
    io.setDrive(0, asDrive(nvmeDrive("NVME DRIVE")));
    io.failStep(0, c.step, -1, {c.errorCode, 0, 0});
    TSmartResult r;
    std::string error;
    EXPECT_FALSE(ReadSmartResult(io, 0, r, error));
    EXPECT_EQ(error, c.text);
    EXPECT_EQ(r.ModelNumber, c.identityKept ? "NVME DRIVE" : "");
    // Drive 0 is a real drive, so a record that holds no drive is told by -1 and not by 0.
    EXPECT_EQ(r.DeviceNumber, c.identityKept ? 0 : -1);
    EXPECT_EQ(r.AttributeCount, 0);
    EXPECT_EQ(r.Temperature, 0);
    EXPECT_EQ(io.openHandles(), 0);
}

// The cases follow the order of the read. A failure to open or identify leaves no identity, while
// a failure of the log comes after the identity was stored, so the model and number stay.
// ErrorCodeText builds the expected endings, so they match whatever wording the system gives the
// error.
INSTANTIATE_TEST_SUITE_P(
    Steps, NvmeReadFailure,
    ::testing::Values(FailureCase{"open", DriveStep::Open, EACCES,
                                  "Unable to open physical drive: " + ErrorCodeText(EACCES), false},
                      FailureCase{"identify", DriveStep::NvmeIdentifyController, EIO,
                                  "NVMe Identify Controller Failed: " + ErrorCodeText(EIO), false},
                      FailureCase{"log", DriveStep::NvmeReadSmartLog, EIO,
                                  "NVMe SMART Log Read Failed: " + ErrorCodeText(EIO), true}),
    [](const auto& info) { return std::string(info.param.what); });

TEST(NvmeRead, ADamagedRecordingFailsWithItsProblem)
{
    RecordedNvme nvme = nvmeDrive("NVME DRIVE");
    // The identify page stays intact, so the read gets as far as its second command. The
    // recording's own problem then stands after the step's prefix, where a failed command would
    // have its error code's text.
    nvme.smartLog = {std::nullopt, "nvme-smart-log.bin holds 100 bytes, not 512"};
    FakeDriveIo io;
    io.setDrive(0, asDrive(nvme));
    TSmartResult r;
    std::string error;
    EXPECT_FALSE(ReadSmartResult(io, 0, r, error));
    EXPECT_EQ(error, "NVMe SMART Log Read Failed: nvme-smart-log.bin holds 100 bytes, not 512");
}

TEST(NvmeRead, AThrowingDriverBecomesATextAndReleasesTheHandle)
{
    FakeDriveIo io;
    io.setDrive(0, asDrive(nvmeDrive("NVME DRIVE")));
    // The hook throws at the log step, when the handle is already open and the identity has been
    // read, so the exception has to unwind past an open handle.
    io.setStepHook([](DriveStep step, int, int) {
        if (step == DriveStep::NvmeReadSmartLog) {
            throw std::runtime_error(" controller went away \n");
        }
    });
    TSmartResult r;
    std::string error;
    EXPECT_FALSE(ReadSmartResult(io, 0, r, error));
    // The blanks and the line break around the exception's message are trimmed before it is joined
    // to the prefix.
    EXPECT_EQ(error, "SMART Failed - controller went away");
    EXPECT_EQ(r.AttributeCount, 0);
    EXPECT_EQ(io.openHandles(), 0);
}

} // namespace
} // namespace tovalin
