// SPDX-License-Identifier: GPL-3.0-or-later
// The CDBs sent to a SAS/SCSI disk, byte for byte as T10 lays them out, and the root helper's
// check: every CDB the program builds passes, every command that writes, formats, stops a
// disk, changes a setting or saves or resets a log is refused, and so is any CDB that differs
// from the built ones in a field they never set.

#include "drive/scsi_cdb.h"
#include "drive/scsi_command_check.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace tovalin {
namespace {

// The expected bytes are written out by hand, so an error in a builder cannot repeat itself in
// them. A CDB's length is part of the comparison.
struct Built {
    const char* name;
    ScsiCdb cdb;
    ScsiCdb expected;
};

// Two tests draw on this list: one compares the layouts, the other flips bits and uses the list as
// the set of commands that may pass. A builder left out here escapes the first and may make the
// second expect a refusal where the check permits.
std::vector<Built> builtCdbs()
{
    using P = ScsiLogPageCode;
    // Lengths are stored high byte first, so 0x0102 becomes 01 02. In LOG SENSE the page code
    // shares its byte with the page control, where 40h asks for current cumulative values: page
    // 02h becomes 42h and page 2Fh becomes 6Fh. In READ DEFECT DATA the bit 08h asks for the grown
    // list and the low three bits give the format, so format 3 becomes 0Bh. Its length of 4
    // fetches the header without the list.
    return {
        {"standard INQUIRY", StandardInquiryCdb(), {0x12, 0x00, 0x00, 0x00, 0x60, 0x00}},
        {"VPD supported pages",
         VpdPageCdb(kVpdSupportedPages),
         {0x12, 0x01, 0x00, 0x00, 0xFC, 0x00}},
        {"VPD unit serial number",
         VpdPageCdb(kVpdUnitSerialNumber, 0x0102),
         {0x12, 0x01, 0x80, 0x01, 0x02, 0x00}},
        {"READ CAPACITY(16)",
         ReadCapacity16Cdb(),
         {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x20, 0x00, 0x00}},
        {"supported log pages",
         SupportedLogPagesCdb(),
         {0x4D, 0x00, 0x40, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
        {"supported log pages and subpages",
         SupportedLogSubpagesCdb(0x00FC),
         {0x4D, 0x00, 0x40, 0xFF, 0x00, 0x00, 0x00, 0x00, 0xFC, 0x00}},
        {"write errors",
         LogSenseCdb(P::WriteErrors),
         {0x4D, 0x00, 0x42, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
        {"read errors",
         LogSenseCdb(P::ReadErrors),
         {0x4D, 0x00, 0x43, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
        {"verify errors",
         LogSenseCdb(P::VerifyErrors),
         {0x4D, 0x00, 0x45, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
        {"non-medium errors",
         LogSenseCdb(P::NonMediumErrors),
         {0x4D, 0x00, 0x46, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
        {"temperature",
         LogSenseCdb(P::Temperature),
         {0x4D, 0x00, 0x4D, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
        {"environmental reporting",
         LogSenseCdb(P::Temperature, kEnvironmentalReportingSubpage),
         {0x4D, 0x00, 0x4D, 0x01, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
        {"start-stop cycles",
         LogSenseCdb(P::StartStopCycles),
         {0x4D, 0x00, 0x4E, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
        {"self-test results",
         LogSenseCdb(P::SelfTestResults, 0, 0x0194),
         {0x4D, 0x00, 0x50, 0x00, 0x00, 0x00, 0x00, 0x01, 0x94, 0x00}},
        {"background scan results",
         LogSenseCdb(P::BackgroundScanResults),
         {0x4D, 0x00, 0x55, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
        {"informational exceptions",
         LogSenseCdb(P::InformationalExceptions),
         {0x4D, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00, 0x00}},
        {"grown defect count",
         GrownDefectCountCdb(),
         {0x37, 0x00, 0x0B, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00}},
        {"grown defect count, short block",
         GrownDefectCountCdb(DefectListFormat::ShortBlock),
         {0x37, 0x00, 0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00}},
        {"grown defect count, bytes from index",
         GrownDefectCountCdb(DefectListFormat::BytesFromIndex),
         {0x37, 0x00, 0x0C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00}},
        {"grown defect count, physical sector",
         GrownDefectCountCdb(DefectListFormat::PhysicalSector),
         {0x37, 0x00, 0x0D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04, 0x00}},
        {"REQUEST SENSE", RequestSenseCdb(), {0x03, 0x00, 0x00, 0x00, 0xFC, 0x00}},
        {"REQUEST SENSE, descriptor format",
         RequestSenseCdb(SenseFormat::Descriptor, 18),
         {0x03, 0x01, 0x00, 0x00, 0x12, 0x00}},
    };
}

TEST(ScsiCdb, EachBuiltCdbIsLaidOutAsT10SaysAndPermitted)
{
    for (const Built& built : builtCdbs()) {
        EXPECT_EQ(built.cdb, built.expected) << built.name;
        EXPECT_TRUE(PermittedScsiCommand(built.cdb)) << built.name;
    }
}

TEST(ScsiCdb, RefusesEveryOtherCommand)
{
    struct Refused {
        const char* name;
        ScsiCdb cdb;
    };
    // Many rows are a permitted CDB with one thing changed, so that checking the opcode alone
    // would let them through. In LOG SENSE, 2Fh, 6Fh and EFh name the same page and differ in the
    // page control, and only 6Fh is built. In READ DEFECT DATA, 1Bh is 0Bh with the primary list's
    // bit added. The row cut to 6 bytes shows that the length has to fit the opcode.
    const Refused cases[] = {
        {"no CDB", {}},
        {"WRITE(10)", {0x2A, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"READ(10): the disk's data", {0x28, 0, 0, 0, 0, 0, 0, 0, 1, 0}},
        {"FORMAT UNIT", {0x04, 0, 0, 0, 0, 0}},
        {"START STOP UNIT (stop)", {0x1B, 0, 0, 0, 0x00, 0}},
        {"START STOP UNIT (start)", {0x1B, 0, 0, 0, 0x01, 0}},
        {"MODE SELECT(6)", {0x15, 0x10, 0, 0, 0x18, 0}},
        {"MODE SELECT(10)", {0x55, 0x10, 0, 0, 0, 0, 0, 0, 0x18, 0}},
        {"LOG SELECT: reset the counters", {0x4C, 0x02, 0x40, 0, 0, 0, 0, 0, 0, 0}},
        {"SEND DIAGNOSTIC: a self-test", {0x1D, 0x04, 0, 0, 0, 0}},
        {"WRITE BUFFER: firmware", {0x3B, 0x05, 0, 0, 0, 0, 0, 0x10, 0, 0}},
        {"SANITIZE", {0x48, 0x01, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"UNMAP", {0x42, 0, 0, 0, 0, 0, 0, 0, 0x18, 0}},
        {"ATA PASS-THROUGH(16): any ATA command",
         {0x85, 0x08, 0x0E, 0, 0xD0, 0, 1, 0, 0, 0, 0x4F, 0, 0xC2, 0, 0xB0, 0}},
        {"LOG SENSE, SP: save the parameters", {0x4D, 0x01, 0x6F, 0, 0, 0, 0, 0x04, 0, 0}},
        {"LOG SENSE, PPC", {0x4D, 0x02, 0x6F, 0, 0, 0, 0, 0x04, 0, 0}},
        {"LOG SENSE, PPC and SP", {0x4D, 0x03, 0x6F, 0, 0, 0, 0, 0x04, 0, 0}},
        {"LOG SENSE, threshold values", {0x4D, 0x00, 0x2F, 0, 0, 0, 0, 0x04, 0, 0}},
        {"LOG SENSE, default cumulative values", {0x4D, 0x00, 0xEF, 0, 0, 0, 0, 0x04, 0, 0}},
        {"LOG SENSE, a vendor's page", {0x4D, 0x00, 0x70, 0, 0, 0, 0, 0x04, 0, 0}},
        {"LOG SENSE, a subpage not read", {0x4D, 0x00, 0x6F, 0x01, 0, 0, 0, 0x04, 0, 0}},
        {"LOG SENSE, a background scan subpage", {0x4D, 0x00, 0x55, 0x01, 0, 0, 0, 0x04, 0, 0}},
        {"LOG SENSE, a parameter pointer", {0x4D, 0x00, 0x50, 0, 0, 0x00, 0x05, 0x04, 0, 0}},
        {"LOG SENSE, cut to 6 bytes", {0x4D, 0x00, 0x6F, 0, 0, 0}},
        {"LOG SENSE, NACA in the control byte", {0x4D, 0x00, 0x6F, 0, 0, 0, 0, 0x04, 0, 0x04}},
        {"INQUIRY, CmdDt", {0x12, 0x02, 0x00, 0, 0x60, 0}},
        {"INQUIRY, a page without EVPD", {0x12, 0x00, 0x80, 0, 0x60, 0}},
        {"INQUIRY, VPD page not read", {0x12, 0x01, 0x83, 0, 0xFC, 0}},
        {"INQUIRY, 10 bytes", {0x12, 0, 0, 0, 0x60, 0, 0, 0, 0, 0}},
        {"SERVICE ACTION IN(16), GET LBA STATUS",
         {0x9E, 0x12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x20, 0, 0}},
        {"READ CAPACITY(16), PMI with an address",
         {0x9E, 0x10, 0, 0, 0, 0, 0, 0, 0, 0x10, 0, 0, 0, 0x20, 0x01, 0}},
        {"READ DEFECT DATA, the primary list", {0x37, 0, 0x1B, 0, 0, 0, 0, 0, 0x04, 0}},
        {"READ DEFECT DATA, the whole grown list", {0x37, 0, 0x0B, 0, 0, 0, 0, 0x02, 0x00, 0}},
        {"READ DEFECT DATA, a vendor's format", {0x37, 0, 0x0E, 0, 0, 0, 0, 0, 0x04, 0}},
        {"READ DEFECT DATA(12)", {0xB7, 0x0B, 0, 0, 0, 0, 0, 0, 0, 0x04, 0, 0}},
        {"REQUEST SENSE, reserved bit", {0x03, 0x02, 0, 0, 0xFC, 0}},
    };
    for (const Refused& refused : cases) {
        EXPECT_FALSE(PermittedScsiCommand(refused.cdb)) << refused.name;
    }
}

// The CDB with its allocation length zeroed: bytes 3-4 (INQUIRY), 10-13 (READ CAPACITY(16)),
// 7-8 (LOG SENSE), 4 (REQUEST SENSE). READ DEFECT DATA's is fixed at the header's size.
ScsiCdb withoutAllocationLength(ScsiCdb cdb)
{
    // The range includes its last byte. The test against the size keeps a short CDB from being
    // written past its end: one of 6 bytes with opcode 4Dh has nothing at bytes 7 and 8 and stays
    // as it is.
    const auto clear = [&](std::size_t first, std::size_t last) {
        for (std::size_t byte = first; byte <= last && byte < cdb.size(); ++byte) {
            cdb[byte] = 0;
        }
    };
    // An empty CDB has no first byte to read, so it is given 0, which matches no case, and comes
    // back unchanged. READ DEFECT DATA has no case either, so a flipped bit in its length counts
    // as a change and has to be refused.
    switch (cdb.empty() ? 0 : cdb[0]) {
    case 0x12:
        clear(3, 4);
        break;
    case 0x9E:
        clear(10, 13);
        break;
    case 0x4D:
        clear(7, 8);
        break;
    case 0x03:
        clear(4, 4);
        break;
    }
    return cdb;
}

// Any bit flipped in a built CDB outside its allocation length makes another command, which
// is refused unless it is one the program also builds (another page, format or sense format).
TEST(ScsiCdb, RefusesABuiltCdbWithAnyOtherBitFlipped)
{
    const std::vector<Built> built = builtCdbs();
    // Lengths are cleared on both sides, because a flip can lead to another built command that was
    // listed with a different length. Flipping bit 0 in byte 1 of the standard INQUIRY gives the
    // VPD page 00h request, with length 60h where the list has FCh.
    const auto isBuilt = [&](const ScsiCdb& cdb) {
        return std::any_of(built.begin(), built.end(), [&](const Built& other) {
            return withoutAllocationLength(other.cdb) == withoutAllocationLength(cdb);
        });
    };
    for (const Built& original : built) {
        const ScsiCdb bare = withoutAllocationLength(original.cdb);
        // Each bit is flipped alone, on a new copy: 48 variants for a CDB of 6 bytes, 80 for 10
        // bytes and 128 for 16.
        for (std::size_t byte = 0; byte < original.cdb.size(); ++byte) {
            for (int bit = 0; bit < 8; ++bit) {
                ScsiCdb changed = original.cdb;
                changed[byte] ^= static_cast<std::uint8_t>(1u << bit);
                // Equal once the lengths are cleared means that the flip fell inside the
                // allocation length. Those bits may vary and are not judged here.
                if (withoutAllocationLength(changed) == bare) {
                    continue; // only the allocation length changed
                }
                // The comparison works both ways. Page byte 42h with bit 0 flipped is 43h, the
                // read errors page, and has to pass, while 42h with bit 7 flipped is C2h, which is
                // not built, and has to be refused.
                EXPECT_EQ(PermittedScsiCommand(changed), isBuilt(changed))
                    << original.name << ": byte " << byte << " bit " << bit;
            }
        }
    }
}

} // namespace
} // namespace tovalin
