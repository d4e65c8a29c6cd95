// SPDX-License-Identifier: GPL-3.0-or-later
// The Windows drives at the Win32 seam: recorded drives answer the requests a disk driver
// answers, and a read through them must come out exactly as the read of the recording itself.

#include "drive/control_codes.h"
#include "drive/disk_size.h"
#include "drive/failure_texts.h"
#include "drive/nvme_failure_texts.h"
#include "drive/smart_reader.h"
#include "platform/recorded/recorded_drive_io.h"
#include "platform/windows/storage_requests.h"
#include "platform/windows/system_message.h"
#include "platform/windows/windows_disk_size.h"
#include "platform/windows/windows_drive_io.h"
#include "recorded_win32_drives.h"
#include "smart_json.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <windows.h>

namespace tovalin {
namespace {

using testing::RecordedWin32Drives;
using testing::Win32DriverTraits;
using testing::Win32Request;

// Runs reads through WindowsDriveIo on a fake Win32 layer fed from fixture folders, and checks
// both what comes back and what was asked for. Each test builds the same chain: a RecordedDriveIo
// holds the drive, RecordedWin32Drives answers as its driver and keeps the requests, and
// WindowsDriveIo sits on top. Traits and open errors have to be set before the read they are meant
// to shape. The request log is examined after the read, as raw bytes, so a changed structure
// layout fails here even if the read still succeeds.
const std::filesystem::path kFixtures = TOVALIN_FIXTURES;

// Builds the traits for one simulated driver. The map goes from control code to the system error
// that request fails with; a geometrySize of nullopt leaves the size requests unanswered.
Win32DriverTraits Driver(bool smartRequests, std::map<std::uint32_t, std::uint32_t> failing = {},
                         std::optional<std::int64_t> geometrySize = 500107862016)
{
    return {smartRequests, std::move(failing), geometrySize};
}

// Folds the success flag, the error text and the result of reading drive 0 into one string, so a
// single comparison covers all three.
std::string ReadJson(DriveIo& io)
{
    TSmartResult result;
    std::string error;
    const bool ok = ReadSmartResult(io, 0, result, error);
    return SmartResultJson(result, ok, error);
}

// Copies the matching requests in the order they were logged; the pass-through test relies on that
// order when it takes the first one.
std::vector<Win32Request> RequestsWith(const RecordedWin32Drives& api, std::uint32_t code)
{
    std::vector<Win32Request> found;
    std::copy_if(api.requests().begin(), api.requests().end(), std::back_inserter(found),
                 [&](const Win32Request& r) { return r.code == code; });
    return found;
}

struct ReadCase {
    const char* name;
    const char* folder;
    bool smartRequests;
    // SMART RETURN STATUS registers (F4h/2Ch: threshold exceeded); nothing: not answered.
    std::optional<std::pair<std::uint8_t, std::uint8_t>> verdict;
};

class WindowsRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(WindowsRead, GivesWhatTheRecordingGives)
{
    const ReadCase& c = GetParam();
    RecordedDriveIo recorded(kFixtures / c.folder);
    // Set before either read, so the direct read and the one through the Win32 layer work from the
    // same status registers.
    recorded.drive(0).verdictRegisters = c.verdict;
    const std::string expected = ReadJson(recorded);

    RecordedWin32Drives api(recorded);
    api.setTraits(0, Driver(c.smartRequests));
    WindowsDriveIo windows(api);
    EXPECT_EQ(ReadJson(windows), expected);
    // NVMe drives skip this check, because both control codes belong to ATA. For PassThroughOnly,
    // smartRequests is false, so the first list must be empty and the second must not.
    if (recorded.driveKind(0) == DriveKind::Ata) {
        // The S.M.A.R.T. requests when the driver has them, else ATA pass-through alone.
        EXPECT_EQ(RequestsWith(api, SMART_RCV_DRIVE_DATA).empty(), !c.smartRequests);
        EXPECT_EQ(RequestsWith(api, kIoctlAtaPassThrough).empty(), c.smartRequests);
    }
}

// The ATA recordings run once per route, which shows that the route does not alter the result. The
// names become test name suffixes, so they must be unique and free of spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Drives, WindowsRead,
    ::testing::Values(
        ReadCase{"SmartRequests", "ata/Hitachi_HDS721010CLA632", true, std::pair{0x4F, 0xC2}},
        ReadCase{"PassThroughOnly", "ata/Hitachi_HDS721010CLA632", false, std::pair{0x4F, 0xC2}},
        ReadCase{"FailingDrive", "ata/Maxtor_6Y120P0", true, std::pair{0xF4, 0x2C}},
        ReadCase{"FailingDriveByPassThrough", "ata/Maxtor_6Y120P0", false, std::pair{0xF4, 0x2C}},
        ReadCase{"NvmeHealthLog", "nvme/QEMU_NVMe_Ctrl--TVN-0002-WARN", true, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsRequests, AreTheDriverRecordsByteForByte)
{
    RecordedDriveIo recorded(kFixtures / "ata/Hitachi_HDS721010CLA632");
    // No traits are set, so this test depends on the defaults answering the S.M.A.R.T. requests.
    RecordedWin32Drives api(recorded);
    WindowsDriveIo windows(api);
    // The JSON is dropped; the read is run only to fill the request log.
    ReadJson(windows);
    // SMART READ DATA: cBufferSize 512, features D0h, count 1, number 1, 4Fh/C2h, device A0h,
    // command B0h, all else zero.
    std::vector<std::uint8_t> readData(SENDCMDINPARAMS::kPassedLength);
    // The first four bytes are the little-endian buffer size: 00 02 00 00 is 0x200, or 512.
    const std::uint8_t head[] = {0x00, 0x02, 0, 0, 0xD0, 0x01, 0x01, 0x4F, 0xC2, 0xA0, 0xB0};
    std::copy(std::begin(head), std::end(head), readData.begin());
    const auto reads = RequestsWith(api, SMART_RCV_DRIVE_DATA);
    // Other commands, IDENTIFY among them, travel under this control code too, so one exact match
    // among the requests is enough.
    EXPECT_TRUE(std::any_of(reads.begin(), reads.end(),
                            [&](const Win32Request& r) { return r.input == readData; }));
    // A whole read may ask for the version only once.
    EXPECT_EQ(RequestsWith(api, SMART_GET_VERSION).size(), 1u);
}

TEST(WindowsRequests, PassThroughCarriesTheTaskFile)
{
    RecordedDriveIo recorded(kFixtures / "ata/Hitachi_HDS721010CLA632");
    RecordedWin32Drives api(recorded);
    api.setTraits(0, Driver(false));
    WindowsDriveIo windows(api);
    ReadJson(windows);
    const auto sent = RequestsWith(api, kIoctlAtaPassThrough);
    ASSERT_FALSE(sent.empty());
    // IDENTIFY DEVICE: Length 48, DRDY required and data in, 512 bytes after the record at offset
    // 48, 15 s, the task file in CurrentTaskFile.
    const std::vector<std::uint8_t>& identify = sent.front().input;
    // Must stop the test on a mismatch, since the iterator arithmetic below would run past the end
    // of a shorter buffer.
    ASSERT_EQ(identify.size(), kAtaPassThroughSize + 512);
    const std::vector<std::uint8_t> record(identify.begin(),
                                           identify.begin() + kAtaPassThroughSize);
    // This is the 64-bit layout, with an eight-byte data offset at byte 24. The current task file
    // fills bytes 40 to 47: features 0, count 1, number 1, two zero cylinder bytes, device A0h,
    // command ECh, reserved 0.
    const std::vector<std::uint8_t> expected = {
        48, 0, 0x03, 0, 0, 0, 0, 0, 0x00, 0x02, 0, 0, 15, 0, 0, 0, 0, 0, 0, 0, 0, 0,    0,    0,
        48, 0, 0,    0, 0, 0, 0, 0, 0,    0,    0, 0, 0,  0, 0, 0, 0, 1, 1, 0, 0, 0xA0, 0xEC, 0};
    EXPECT_EQ(record, expected);
}

TEST(WindowsRequests, NvmeHealthLogIsADeviceProtocolQuery)
{
    RecordedDriveIo recorded(kFixtures / "nvme/QEMU_NVMe_Ctrl--TVN-0001");
    RecordedWin32Drives api(recorded);
    WindowsDriveIo windows(api);
    ReadJson(windows);
    // STORAGE_PROPERTY_QUERY for StorageDeviceProtocolSpecificProperty (50), then the NVMe
    // protocol record: log page (2) 02h, data after the 40-byte record, 512 bytes of it.
    std::vector<std::uint8_t> expected(kProtocolQueryHeadSize + 512);
    // Eight words fill bytes 0 to 31 and the rest stays zero. The offset 40 counts from the
    // protocol record, which starts at byte 8, so the data begins at byte 48.
    const std::uint32_t words[] = {50, 0, 3, 2, 2, 0, 40, 512};
    for (std::size_t i = 0; i < std::size(words); ++i) {
        std::memcpy(expected.data() + 4 * i, &words[i], 4);
    }
    const auto queries = RequestsWith(api, kIoctlStorageQueryProperty);
    EXPECT_TRUE(std::any_of(queries.begin(), queries.end(),
                            [&](const Win32Request& r) { return r.input == expected; }));
}

// One way for a read to fail. Without openError the drive opens and the failure comes from the
// traits; text wraps the system's message in the wording expected for that stage.
struct FailureCase {
    const char* name;
    const char* folder;
    std::optional<std::uint32_t> openError;
    Win32DriverTraits traits;
    std::uint32_t systemError;
    std::string (*text)(std::string_view);
};

class WindowsFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(WindowsFailure, EndsTheReadWithTheSystemsText)
{
    const FailureCase& c = GetParam();
    RecordedDriveIo recorded(kFixtures / c.folder);
    RecordedWin32Drives api(recorded);
    if (c.openError) {
        api.setOpenError(0, *c.openError);
    }
    api.setTraits(0, c.traits);
    WindowsDriveIo windows(api);
    TSmartResult result;
    std::string error;
    EXPECT_FALSE(ReadSmartResult(windows, 0, result, error));
    EXPECT_EQ(error, c.text(SystemMessage(c.systemError)));
    // A failed read must not leave attributes behind.
    EXPECT_EQ(result.AttributeCount, 0);
}

std::string OpenText(std::string_view message)
{
    return OpenFailedText(message);
}

// Adapts IdentifyFailedText to the one-argument signature of FailureCase::text, with a zeroed
// driver status.
std::string IdentifyText(std::string_view message)
{
    return IdentifyFailedText(DRIVERSTATUS{}, message);
}

INSTANTIATE_TEST_SUITE_P(
    Drivers, WindowsFailure,
    ::testing::Values(FailureCase{"OpenDenied",
                                  "ata/Hitachi_HDS721010CLA632",
                                  ERROR_ACCESS_DENIED,
                                  {},
                                  ERROR_ACCESS_DENIED,
                                  OpenText},
                      FailureCase{"IdentifyRefused", "ata/Hitachi_HDS721010CLA632", std::nullopt,
                                  Driver(true, {{SMART_RCV_DRIVE_DATA, ERROR_INVALID_PARAMETER}}),
                                  ERROR_INVALID_PARAMETER, IdentifyText},
                      FailureCase{"NvmeQueryRefused", "nvme/QEMU_NVMe_Ctrl--TVN-0001", std::nullopt,
                                  Driver(true, {{kIoctlStorageQueryProperty, ERROR_NOT_SUPPORTED}}),
                                  ERROR_NOT_SUPPORTED, NvmeIdentifyFailedText}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WindowsDisks, SizeModelAndCount)
{
    RecordedDriveIo recorded;
    recorded.setDrive(0, RecordedDriveIo(kFixtures / "ata/Hitachi_HDS721010CLA632").drive(0));
    recorded.setDrive(1, RecordedDriveIo(kFixtures / "ata/Maxtor_6Y120P0").drive(0));
    RecordedWin32Drives api(recorded);
    api.setTraits(1, Driver(true, {}, std::nullopt));
    // Number 3 has no recording and exists only through this error, which leaves a gap at 2.
    api.setOpenError(3, ERROR_ACCESS_DENIED); // there, but not for this user
    WindowsDiskOpener disks(api);
    // Sizes are whole GiB with the fraction cut off: 500107862016 bytes are about 465.76 GiB,
    // giving 465.
    EXPECT_EQ(GetDiskCapacityString(disks, 0), "465");
    EXPECT_EQ(GetDiskCapacityString(disks, 1), "0"); // neither geometry answers
    EXPECT_EQ(GetDiskCapacityString(disks, 2), "0"); // no such drive
    WindowsDriveIo windows(api);
    EXPECT_EQ(windows.GetDriveModel(0), "RECORDED DRIVE");
    EXPECT_EQ(windows.GetDriveModel(2), "");
    // The count is the highest number present plus one, 3 + 1, so the gap at 2 and the drive that
    // cannot be opened are both included.
    EXPECT_EQ(windows.driveCount(), 4);
}

} // namespace
} // namespace tovalin
