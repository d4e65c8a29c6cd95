// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a SAS/SCSI disk through recorded answers: which commands go to it (only the pages
// it lists), what the read makes of the answers, and what a refusal or a failure leaves.

#include "drive/attribute_state.h"
#include "drive/drive_logs.h"
#include "drive/forwarding_drive_io.h"
#include "drive/scsi_handle.h"
#include "drive/scsi_self_test_results.h"
#include "drive/self_test_texts.h"
#include "drive/smart_reader.h"
#include "support/fake_drive_io.h"
#include "support/scsi_disk_builder.h"

#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

namespace tovalin {
namespace {

using testing::Bytes;
using testing::LogPageBuilder;
using testing::ScsiDiskBuilder;

// Notes the name of every command sent to a SAS/SCSI disk.
class NotingDriveIo final : public ForwardingDriveIo {
public:
    using ForwardingDriveIo::ForwardingDriveIo;

    // A drive that cannot be opened stays a null handle with the status the inner object gave, so
    // the read meets the same failure as without the wrapper.
    std::unique_ptr<ScsiHandle> openScsi(int driveNumber, IoStatus& status) override
    {
        auto handle = inner().openScsi(driveNumber, status);
        // The wrapper takes over the opened handle but only refers to `sent`, so a handle from
        // here must not be used after this object is gone.
        return handle ? std::make_unique<Noting>(std::move(handle), sent) : nullptr;
    }

    // Names in the order the commands were sent, across every handle opened through this object.
    // Nothing clears the list, so each read to be checked needs an object of its own.
    std::vector<std::string> sent;

private:
    class Noting final : public ScsiHandle {
    public:
        Noting(std::unique_ptr<ScsiHandle> inner, std::vector<std::string>& sent)
            : m_inner(std::move(inner)), m_sent(sent)
        {
        }
        ScsiReply execute(std::span<const std::uint8_t> cdb, std::span<std::uint8_t> data) override
        {
            // Noted before the command is passed on, so one the disk refuses is in the list too,
            // as `log-0d` is for the disk with environmental reporting alone.
            m_sent.push_back(ScsiAnswerName(cdb));
            return m_inner->execute(cdb, data);
        }
        std::string deviceName() const override { return m_inner->deviceName(); }

    private:
        std::unique_ptr<ScsiHandle> m_inner;
        std::vector<std::string>& m_sent;
    };
};

// A disk with identity, serial number and size but no log page and no defect list; the tests add
// to it what they need.
ScsiDiskBuilder identified()
{
    ScsiDiskBuilder disk;
    disk.identity("SEAGATE", "ST4000NM0023", "0003").serial("Z1Z05B7").blocks(7814037168);
    return disk;
}

// An error counter page as the write, read and verify pages share it. Parameter 3 comes out as the
// "Errors Corrected" slot, 5 as "Bytes Processed" and 6 as "Errors Uncorrected"; the byte count is
// the same on every page.
Bytes errorCounters(std::uint8_t page, std::uint64_t corrected, std::uint64_t uncorrected)
{
    return LogPageBuilder(page)
        .counter(0x0003, corrected)
        .counter(0x0005, 123456789, 8)
        .counter(0x0006, uncorrected)
        .bytes();
}

// A disk with every page the read asks for.
ScsiDiskBuilder everyPage(std::uint8_t asc = 0, std::uint64_t uncorrectedReads = 0,
                          std::uint16_t grownDefects = 0)
{
    ScsiDiskBuilder disk = identified();
    // A nonzero code gets the qualifier 10h, so `everyPage(0x5D)` reports 5Dh/10h, while the
    // default reports 00h/00h, which the read shows as "OK".
    const std::uint8_t ascq = asc != 0 ? 0x10 : 0x00;
    // Three pages give a current temperature, and each gives another value, 38, 41 and 40, so the
    // result tells which one was taken. In subpage 01h the bytes after the first are current 40,
    // lifetime maximum 57, lifetime minimum FBh, which is -5 as a signed byte, then maximum 45 and
    // minimum 20 since power on. Pages 02h, 03h and 05h are the write, read and verify counters,
    // and only the uncorrected reads vary between tests.
    disk.page(LogPageBuilder(0x2F).parameter(0x0000, {asc, ascq, 38}).bytes())
        .page(LogPageBuilder(0x0D).parameter(0x0000, {0, 41}).parameter(0x0001, {0, 60}).bytes())
        .page(LogPageBuilder(0x0D, 0x01)
                  .parameter(0x0000, {0x01, 40, 57, 0xFB, 45, 20, 0, 0})
                  .bytes())
        .page(LogPageBuilder(0x0E).counter(0x0003, 50000).counter(0x0004, 31).bytes())
        .page(errorCounters(0x02, 7, 0))
        .page(errorCounters(0x03, 9, uncorrectedReads))
        .page(errorCounters(0x05, 0, 0))
        .page(LogPageBuilder(0x06).counter(0x0000, 4).bytes())
        .grownDefects(grownDefects);
    return disk;
}

// What one read left behind: its return value, the filled result, the error text and the commands
// sent. Tests look at `ok` first and print `error` when it is false.
struct Read {
    bool ok = false;
    TSmartResult result;
    std::string error;
    std::vector<std::string> sent;
};

// Puts the disk at number 2 of a fresh fake and reads it through the noting wrapper. The fake is
// declared before the wrapper that refers to it, so it is destroyed after it.
Read ReadDisk(const ScsiDiskBuilder& disk)
{
    FakeDriveIo fake;
    fake.setDrive(2, disk.drive("sdc"));
    NotingDriveIo io(fake);
    Read read;
    read.ok = ReadSmartResult(io, 2, read.result, read.error);
    read.sent = io.sent;
    EXPECT_EQ(fake.sentCommands().size(), 0u); // never an ATA command
    return read;
}

// The slots by name: raw value and state.
std::map<std::string, std::pair<std::int64_t, std::string>> Slots(const TSmartResult& r)
{
    // A map drops the order of the slots and would hide a repeated name, so both are checked while
    // it is filled.
    std::map<std::string, std::pair<std::int64_t, std::string>> slots;
    for (int i = 0; i < r.AttributeCount; ++i) {
        // `emplace` leaves the first entry alone and returns false for a name already there, so
        // two slots of the same name fail here instead of one vanishing.
        EXPECT_TRUE(slots.emplace(r.AttrName[i], std::pair(r.AttrRaw[i], r.AttrState[i])).second)
            << r.AttrName[i];
        // Ids follow the position, starting from 1: slot 0 has id 1, slot 20 has id 21.
        EXPECT_EQ(r.AttrId[i], i + 1);
    }
    return slots;
}

TEST(ScsiRead, AHealthyDiskWithEveryPage)
{
    const Read read = ReadDisk(everyPage());
    ASSERT_TRUE(read.ok) << read.error;
    EXPECT_EQ(read.error, "");
    // The whole vector is compared, so an extra, missing, repeated or reordered command fails. The
    // lists come before what they name: `vpd-00` before the serial number page, `log-00` and
    // `log-00-ff` before the log pages.
    EXPECT_EQ(read.sent,
              (std::vector<std::string>{"inquiry", "vpd-00", "vpd-80", "capacity", "log-00",
                                        "log-00-ff", "log-2f", "log-0d", "log-0d-01", "log-0e",
                                        "log-02", "log-03", "log-05", "log-06", "defects"}));
    const TSmartResult& r = read.result;
    // Vendor and product joined by a space.
    EXPECT_EQ(r.ModelNumber, "SEAGATE ST4000NM0023");
    EXPECT_EQ(r.SerialNumber, "Z1Z05B7");
    EXPECT_EQ(r.FirmwareRev, "0003");
    EXPECT_EQ(r.DeviceName, "sdc");
    // 7814037168 blocks of 512 bytes make 4000787030016 bytes.
    EXPECT_EQ(r.TotalBytes, 7814037168LL * 512);
    EXPECT_EQ(r.Temperature, 41); // the temperature page before environmental reporting
    EXPECT_EQ(r.TemperatureHigh, 57);
    // The byte FBh of the environmental page, read as signed; unsigned it would be 251.
    EXPECT_EQ(r.TemperatureLow, -5);
    EXPECT_EQ(r.Verdict, DriveVerdict::Passed);
    EXPECT_EQ(r.FailingCount, 0);
    EXPECT_EQ(r.WarningCount, 0);
    EXPECT_EQ(r.ReallocatedSectors, 0);
    const auto slots = Slots(r);
    using Slot = std::pair<std::int64_t, std::string>;
    // Only the slots that can be judged say "OK": the informational exception, the three
    // uncorrected counts and the grown defects. The others say "Always passes" whatever their
    // value. The maps are compared whole, so a slot added to the read must be added here.
    const std::map<std::string, Slot> expected{
        {"Informational Exception", {0, "OK"}},
        {"Temperature", {41, "Always passes"}},
        {"Reference Temperature", {60, "Always passes"}},
        {"Environmental Temperature", {40, "Always passes"}},
        {"Lifetime Maximum Temperature", {57, "Always passes"}},
        {"Lifetime Minimum Temperature", {-5, "Always passes"}},
        {"Maximum Temperature Since Power On", {45, "Always passes"}},
        {"Minimum Temperature Since Power On", {20, "Always passes"}},
        {"Specified Start-Stop Cycles", {50000, "Always passes"}},
        {"Accumulated Start-Stop Cycles", {31, "Always passes"}},
        {"Write Errors Corrected", {7, "Always passes"}},
        {"Write Errors Uncorrected", {0, "OK"}},
        {"Write Bytes Processed", {123456789, "Always passes"}},
        {"Read Errors Corrected", {9, "Always passes"}},
        {"Read Errors Uncorrected", {0, "OK"}},
        {"Read Bytes Processed", {123456789, "Always passes"}},
        {"Verify Errors Corrected", {0, "Always passes"}},
        {"Verify Errors Uncorrected", {0, "OK"}},
        {"Verify Bytes Processed", {123456789, "Always passes"}},
        {"Non-Medium Errors", {4, "Always passes"}},
        {"Grown Defects", {0, "OK"}},
    };
    EXPECT_EQ(slots, expected);
}

TEST(ScsiRead, FindingsJudgeTheirSlots)
{
    // `states` names only the slots a case is about; the two counts cover the rest, since another
    // slot in trouble would raise one of them.
    struct Case {
        const char* name;
        ScsiDiskBuilder disk;
        DriveVerdict verdict;
        int failing;
        int warning;
        std::map<std::string, std::string> states;
    };
    // A predicted failure turns the verdict to failing. Two uncorrected reads and three grown
    // defects give one warning each, two in all, and leave the verdict at passed, because the disk
    // itself predicts no failure.
    const Case cases[] = {
        {"failure predicted",
         everyPage(0x5D),
         DriveVerdict::Failing,
         1,
         0,
         {{"Informational Exception", "Failing Now"}, {"Read Errors Uncorrected", "OK"}}},
        {"data lost and blocks replaced",
         everyPage(0x00, 2, 3),
         DriveVerdict::Passed,
         0,
         2,
         {{"Informational Exception", "OK"},
          {"Read Errors Uncorrected", "Warning"},
          {"Grown Defects", "Warning"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = ReadDisk(c.disk);
        ASSERT_TRUE(read.ok) << read.error;
        EXPECT_EQ(read.result.Verdict, c.verdict);
        EXPECT_EQ(read.result.FailingCount, c.failing);
        EXPECT_EQ(read.result.WarningCount, c.warning);
        const auto slots = Slots(read.result);
        for (const auto& [name, state] : c.states) {
            // `at` throws for a missing name, so the slot is asserted first and a lost one is
            // reported by its name.
            ASSERT_TRUE(slots.contains(name)) << name;
            EXPECT_EQ(slots.at(name).second, state) << name;
        }
    }
    // The grown defect count also fills the field that holds reallocated sectors.
    EXPECT_EQ(ReadDisk(everyPage(0x00, 0, 3)).result.ReallocatedSectors, 3);
}

TEST(ScsiRead, PowerOnHoursFromTheBackgroundScanResults)
{
    // Over nine years powered on, and 90 medium scan events after the status: a page of 2180
    // bytes, which the read takes only the first 1024 of.
    LogPageBuilder scans(0x15);
    // The first four bytes are the minutes, high byte first: 004A381Dh is 4864029. Divided by 60
    // that is 81067 hours with 9 minutes left over, which are dropped.
    scans.parameter(0x0000, {0x00, 0x4A, 0x38, 0x1D, 0x00, 0x01, 0x00, 0x2A, 0x40, 0x00, 0x00,
                             0x07}); // 4864029 minutes
    // Each event takes 24 bytes, a 4-byte parameter header and 20 of data, after 20 bytes of page
    // header and status. Event 42 starts at byte 1004, so the cut at 1024 falls inside it, and the
    // read must still succeed with the status parameter in front.
    for (std::uint16_t event = 1; event <= 90; ++event) {
        scans.parameter(event, Bytes(20, static_cast<std::uint8_t>(event)));
    }
    ScsiDiskBuilder disk = everyPage();
    disk.page(scans.bytes());
    const Read read = ReadDisk(disk);
    ASSERT_TRUE(read.ok) << read.error;
    // The scan page is asked for after the other log pages and before the defect list, which is no
    // log page.
    EXPECT_EQ(read.sent, (std::vector<std::string>{"inquiry", "vpd-00", "vpd-80", "capacity",
                                                   "log-00", "log-00-ff", "log-2f", "log-0d",
                                                   "log-0d-01", "log-0e", "log-02", "log-03",
                                                   "log-05", "log-06", "log-15", "defects"}));
    const TSmartResult& r = read.result;
    EXPECT_EQ(r.HoursRunning, 81067); // whole hours of 4864029 minutes
    // A slot of its own after every other, so the other slots keep their numbers.
    const int last = r.AttributeCount - 1;
    EXPECT_EQ(r.AttrName[last], "Power On Hours");
    EXPECT_EQ(r.AttrRaw[last], 81067);
    EXPECT_EQ(r.AttrState[last], "Always passes");
    // The same disk without the scan page must give the same names and ids in every slot but the
    // last.
    const TSmartResult without = ReadDisk(everyPage()).result;
    EXPECT_EQ(without.AttributeCount, r.AttributeCount - 1);
    for (int slot = 0; slot < without.AttributeCount; ++slot) {
        EXPECT_EQ(without.AttrName[slot], r.AttrName[slot]);
        EXPECT_EQ(without.AttrId[slot], r.AttrId[slot]);
    }

    // A status parameter that cannot hold the minutes: no hours and no slot, the read whole.
    ScsiDiskBuilder broken = everyPage();
    // Two bytes where the minutes alone need four.
    broken.page(LogPageBuilder(0x15).parameter(0x0000, {0x00, 0x4A}).bytes());
    const Read noHours = ReadDisk(broken);
    ASSERT_TRUE(noHours.ok) << noHours.error;
    EXPECT_EQ(noHours.result.HoursRunning, 0);
    EXPECT_EQ(noHours.result.AttributeCount, without.AttributeCount);
}

TEST(ScsiRead, PagesTheDiskLacksAreAbsentAndNeverAsked)
{
    // Environmental reporting alone, no defect list: the temperature comes from it. Page 0Dh
    // is named in the list of pages (it has a subpage), so it is asked for and refused.
    ScsiDiskBuilder environmental = identified();
    // The 80h bytes stand in the places of the lifetime maximum and minimum. The current
    // temperature of 40 fills both its own slot and the general "Temperature" one, as no other
    // page supplies it.
    environmental.page(
        LogPageBuilder(0x0D, 0x01).parameter(0x0000, {0, 40, 0x80, 0x80, 40, 40, 0, 0}).bytes());
    const Read read = ReadDisk(environmental);
    ASSERT_TRUE(read.ok) << read.error;
    // The refusal of `log-0d` does not end the read. The defect list is asked for although this
    // disk has none, since no list of pages could tell.
    EXPECT_EQ(read.sent,
              (std::vector<std::string>{"inquiry", "vpd-00", "vpd-80", "capacity", "log-00",
                                        "log-00-ff", "log-0d", "log-0d-01", "defects"}));
    EXPECT_EQ(read.result.Temperature, 40);
    // Without the informational exceptions page nothing vouches for the disk's health, so the
    // verdict is unknown rather than passed.
    EXPECT_EQ(read.result.Verdict, DriveVerdict::Unknown);
    using Slot = std::pair<std::int64_t, std::string>;
    // Fields marked not valid (80h) get no slot.
    EXPECT_EQ(Slots(read.result), (std::map<std::string, Slot>{
                                      {"Temperature", {40, "Always passes"}},
                                      {"Environmental Temperature", {40, "Always passes"}},
                                      {"Maximum Temperature Since Power On", {40, "Always passes"}},
                                      {"Minimum Temperature Since Power On", {40, "Always passes"}},
                                  }));

    // No log page at all (LOG SENSE refused), no serial number page: identity and size only.
    ScsiDiskBuilder bare;
    bare.identity("QEMU", "QEMU HARDDISK", "2.5+").blocks(2048);
    const Read plain = ReadDisk(bare);
    ASSERT_TRUE(plain.ok) << plain.error;
    // With no serial number page listed, `vpd-80` is not sent, and after the refused `log-00`
    // neither is `log-00-ff`.
    EXPECT_EQ(plain.sent,
              (std::vector<std::string>{"inquiry", "vpd-00", "capacity", "log-00", "defects"}));
    // The product text itself begins with the vendor's name, and the join does not remove the
    // repeat.
    EXPECT_EQ(plain.result.ModelNumber, "QEMU QEMU HARDDISK");
    EXPECT_EQ(plain.result.SerialNumber, "");
    EXPECT_EQ(plain.result.TotalBytes, 2048 * 512);
    EXPECT_EQ(plain.result.AttributeCount, 0);
    EXPECT_EQ(plain.result.Verdict, DriveVerdict::Unknown);
    EXPECT_EQ(plain.result.FailingCount + plain.result.WarningCount, 0);
}

TEST(ScsiRead, FailuresEndTheReadWithTheirText)
{
    struct Case {
        const char* name;
        RecordedDrive drive;
        std::string error;
    };
    // Each drive breaks at a later point than the one before: at opening, at a refused INQUIRY, at
    // an INQUIRY answer too short to use, and in the middle of the log pages.
    RecordedDrive unopened = identified().drive();
    unopened.openErrorCode = EACCES;
    RecordedDrive refused = identified().drive();
    refused.scsi->answers.erase("inquiry");
    RecordedDrive cut = identified().drive();
    cut.scsi->answers["inquiry"].data.resize(20);
    RecordedDrive lost = everyPage().drive();
    // A problem in carrying the command, not an answer from the disk. A refusal only makes a page
    // absent, but this ends the read.
    lost.scsi->answers["log-03"].problem = "Input/output error";
    const Case cases[] = {
        {"not opened", unopened, "Unable to open physical drive: Permission denied"},
        {"INQUIRY refused", refused,
         "SCSI INQUIRY Failed: The drive answered with SCSI status 02h (sense key 05h, ASC 24h, "
         "ASCQ 00h)"},
        {"INQUIRY cut short", cut,
         "SCSI INQUIRY Failed: The INQUIRY answer is 20 bytes long, shorter than the 36 bytes "
         "that hold its texts"},
        {"a listed page lost on the way", lost, "SCSI Read Failed: Input/output error"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeDriveIo io;
        io.setDrive(0, c.drive);
        TSmartResult r;
        std::string error;
        EXPECT_FALSE(ReadSmartResult(io, 0, r, error));
        // Only the start is compared, so the message may go on after the expected text.
        EXPECT_TRUE(error.starts_with(c.error)) << error;
        // This matters most for the page lost on the way: other pages had been read by then, and
        // none of their slots may be left in the result.
        EXPECT_EQ(r.AttributeCount, 0);
        EXPECT_EQ(r.Verdict, DriveVerdict::Unknown);
    }
}

// A disk's self-test results are its logs, read with the commands of its read and named as
// smartctl names them; the result stands where an ATA drive's outcome stands, so a failed test
// is failed wherever the logs are judged.
TEST(ScsiLogs, TheSelfTestResultsPageIsTheDisksLog)
{
    ScsiDiskBuilder disk = everyPage();
    // The first three arguments are the test's type, its result and the failed segment, followed
    // by the hours and the failing block. The last parameter is all zeros, an unused place, and
    // must not become an entry, so four parameters give three entries.
    disk.page(
        LogPageBuilder(0x10)
            .parameter(0x0001, testing::SelfTestEntryBytes(2, 7, 3, 0x1234, 0x12345678, 3, 0x11, 0))
            .parameter(0x0002, testing::SelfTestEntryBytes(1, 0, 0, 0x1200, ~0ull, 0, 0, 0))
            .parameter(0x0003, testing::SelfTestEntryBytes(5, 0xF, 0, 0x11FF, 0, 0, 0, 0))
            .parameter(0x0004, Bytes(16, 0))
            .bytes());
    FakeDriveIo fake;
    fake.setDrive(2, disk.drive("sdc"));
    const DriveLogs logs = ReadDriveLogs(fake, 2);
    EXPECT_EQ(fake.sentCommands().size(), 0u); // never an ATA command
    EXPECT_EQ(logs.errorText, "");
    EXPECT_EQ(logs.kind, DriveKind::Scsi);
    EXPECT_EQ(logs.model, "SEAGATE ST4000NM0023");
    EXPECT_EQ(logs.serial, "Z1Z05B7");
    EXPECT_FALSE(logs.abilities.shortAndExtended); // started by no one here
    // The SCSI disk has no error log here, and a text must say why instead of leaving the gap
    // unexplained.
    EXPECT_FALSE(logs.errors);
    EXPECT_NE(logs.errorsMissing, "");
    // Asserted, not expected, because the lines below dereference the log and index its entries.
    ASSERT_TRUE(logs.selfTests);
    ASSERT_EQ(logs.selfTests->entries.size(), 3u);
    const SelfTestEntry& failed = logs.selfTests->entries[0];
    EXPECT_EQ(failed.typeText, "Background long");
    EXPECT_EQ(failed.statusText, "Failed in segment 3");
    EXPECT_EQ(failed.lifetimeHours, 0x1234u);
    EXPECT_EQ(failed.firstFailingLba, 0x12345678u);
    EXPECT_TRUE(SelfTestFailed(failed.status));
    EXPECT_EQ(logs.selfTests->entries[1].statusText, "Completed");
    EXPECT_FALSE(SelfTestFailed(logs.selfTests->entries[1].status));
    EXPECT_EQ(logs.selfTests->entries[2].typeText, "Foreground short");
    EXPECT_EQ(logs.selfTests->entries[2].statusText, "Self test in progress ...");

    // A disk without the page says so; one that cannot be read says why.
    fake.setDrive(2, everyPage().drive("sdc"));
    const DriveLogs without = ReadDriveLogs(fake, 2);
    EXPECT_EQ(without.errorText, "");
    EXPECT_FALSE(without.selfTests);
    EXPECT_EQ(without.selfTestsMissing, "This disk keeps no self-test results");
    // No drive was ever set at number 5, so the read fails and must carry an error text.
    EXPECT_NE(ReadDriveLogs(fake, 5).errorText, "");

    // The result is a four-bit code, so this runs through every value. The outcome translated for
    // the shared log must be judged failed exactly when the SCSI code itself is; a change to one
    // rule without the other fails here.
    for (std::uint8_t result = 0; result < 16; ++result) {
        ScsiSelfTestResults one;
        one.entries.push_back({1, 1, result, 0, 0, std::nullopt, 0, 0, 0});
        EXPECT_EQ(SelfTestFailed(SelfTestLogOf(one).entries[0].status), ScsiSelfTestFailed(result))
            << int(result);
    }
}

} // namespace
} // namespace tovalin
