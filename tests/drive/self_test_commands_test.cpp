// SPDX-License-Identifier: GPL-3.0-or-later
// Self-tests: the four commands that start or stop one are told apart from every reading
// command and from the captive tests that would hold a drive busy; what a drive says of its
// tests in its SMART READ DATA sector.

#include "drive/ata_log_layout.h"
#include "drive/ata_task_file.h"
#include "drive/self_test_abilities.h"
#include "drive/self_test_command.h"

#include <array>
#include <gtest/gtest.h>

namespace tovalin {
namespace {

// The kinds the first test loops over. A kind added to the enumeration goes unchecked there until
// it is listed here too.
constexpr SelfTestKind kKinds[] = {SelfTestKind::Short, SelfTestKind::Extended,
                                   SelfTestKind::Conveyance, SelfTestKind::Abort};

TEST(SelfTestCommand, IsExecuteOfflineImmediateInOfflineModeAndOnlyThat)
{
    for (const SelfTestKind kind : kKinds) {
        for (const int device : {0, 1}) {
            const AtaTaskFile registers = SelfTestTaskFile(kind, device);
            // The kind's own value travels as the LBA low byte. The shift binds tighter than the
            // or, so device 0 gives 0xA0 and device 1 gives 0xA0 | 0x10 = 0xB0.
            EXPECT_EQ(registers,
                      (AtaTaskFile{0xD4, 0, static_cast<std::uint8_t>(kind), 0x4F, 0xC2,
                                   static_cast<std::uint8_t>(0xA0 | device << 4), 0xB0}));
            EXPECT_EQ(PermittedSelfTest(registers), kind);
            // The reading list never names them, so nothing that reads can send them.
            EXPECT_FALSE(PermittedAtaCommand(registers)) << static_cast<int>(kind);
        }
        // Both ways back to a kind, from its name and from its byte, must undo the way out.
        EXPECT_EQ(SelfTestKindNamed(SelfTestKindName(kind)), kind);
        EXPECT_EQ(SelfTestKindOf(static_cast<std::uint8_t>(kind)), kind);
    }

    struct Refused {
        const char* what;
        AtaTaskFile registers;
    };
    const AtaTaskFile shortTest = SelfTestTaskFile(SelfTestKind::Short, 0);
    // Each call changes a fresh copy of the permitted short test, so a row differs from it in one
    // register and a refusal can only come from that register.
    auto with = [&](auto change) {
        AtaTaskFile registers = shortTest;
        change(registers);
        return registers;
    };
    // Captive tests are the same subcommands with bit 7 set: 0x01 becomes 0x81 and 0x02 becomes
    // 0x82. The last row is a whole reading command, which shows that the two permission lists
    // stay apart in this direction as well.
    const Refused refused[] = {
        {"captive short test", with([](AtaTaskFile& r) { r.lbaLow = 0x81; })},
        {"captive extended test", with([](AtaTaskFile& r) { r.lbaLow = 0x82; })},
        {"off-line data collection", with([](AtaTaskFile& r) { r.lbaLow = 0x00; })},
        {"selective test", with([](AtaTaskFile& r) { r.lbaLow = 0x04; })},
        {"vendor test", with([](AtaTaskFile& r) { r.lbaLow = 0x40; })},
        {"without the signature", with([](AtaTaskFile& r) { r.lbaMid = 0; })},
        {"another S.M.A.R.T. feature", with([](AtaTaskFile& r) { r.features = 0xD6; })},
        {"a count", with([](AtaTaskFile& r) { r.count = 1; })},
        {"LBA mode bits", with([](AtaTaskFile& r) { r.device = 0xE0; })},
        {"another command", with([](AtaTaskFile& r) { r.command = 0xEC; })},
        {"SMART READ DATA", AtaTaskFileFor(AtaCommand::SmartReadData, 0, false)},
    };
    for (const Refused& r : refused) {
        EXPECT_FALSE(PermittedSelfTest(r.registers)) << r.what;
    }
    // Neither lookup falls back to a near match: "long" does not stand for the extended test, and
    // 0x81 is not masked down to the short one.
    EXPECT_FALSE(SelfTestKindNamed("long"));
    EXPECT_FALSE(SelfTestKindOf(0x81));
}

TEST(SelfTestCommand, NvmeHasNoConveyanceTest)
{
    EXPECT_EQ(NvmeSelfTestCode(SelfTestKind::Short), 0x1u);
    EXPECT_EQ(NvmeSelfTestCode(SelfTestKind::Extended), 0x2u);
    EXPECT_EQ(NvmeSelfTestCode(SelfTestKind::Abort), 0xFu);
    // The result is empty here, so a caller has to check it before building an NVMe command.
    EXPECT_FALSE(NvmeSelfTestCode(SelfTestKind::Conveyance));
}

TEST(SelfTestAbilities, ComeFromTheCapabilityByteAndTheDrivesOwnMinutes)
{
    struct Case {
        const char* what;
        std::uint8_t capability;
        std::uint8_t shortMinutes, extendedMinutes, conveyanceMinutes;
        std::uint16_t extendedWord;
        SelfTestAbilities expected;
    };
    // Bit 0x10 of the capability byte announces the short and extended tests, bit 0x20 the
    // conveyance test. 0x0B has neither, so its minutes are ignored; 0x5B has only the first, so
    // its 5 conveyance minutes are dropped; 0x7B has both. Zero minutes come back as no value, not
    // as a test that takes no time.
    const Case cases[] = {
        {"no self-tests", 0x0B, 2, 90, 5, 0, {}},
        {"short and extended", 0x5B, 2, 90, 5, 0, {true, false, 2, 90, std::nullopt}},
        {"with conveyance", 0x7B, 1, 50, 2, 0, {true, true, 1, 50, 2}},
        // A test longer than 254 minutes is given in the word at 375.
        {"long extended test", 0x7B, 2, 0xFF, 5, 1234, {true, true, 2, 1234, 5}},
        {"minutes not given",
         0x1B,
         0,
         0,
         0,
         0,
         {true, false, std::nullopt, std::nullopt, std::nullopt}},
    };
    for (const Case& c : cases) {
        std::array<std::uint8_t, 512> sector{};
        sector[SmartCapabilityLayout::kOfflineCapability] = c.capability;
        sector[372] = c.shortMinutes;
        sector[373] = c.extendedMinutes;
        sector[374] = c.conveyanceMinutes;
        // The word is stored low byte first: 1234 is 0x04D2, so 0xD2 goes to 375 and 0x04 to 376.
        // It counts only when the byte at 373 is 0xFF.
        sector[375] = static_cast<std::uint8_t>(c.extendedWord);
        sector[376] = static_cast<std::uint8_t>(c.extendedWord >> 8);
        const SelfTestAbilities got = SelfTestAbilitiesOf(sector);
        EXPECT_EQ(got.shortAndExtended, c.expected.shortAndExtended) << c.what;
        EXPECT_EQ(got.conveyance, c.expected.conveyance) << c.what;
        EXPECT_EQ(got.shortMinutes, c.expected.shortMinutes) << c.what;
        EXPECT_EQ(got.extendedMinutes, c.expected.extendedMinutes) << c.what;
        EXPECT_EQ(got.conveyanceMinutes, c.expected.conveyanceMinutes) << c.what;
    }
    // A sector cut short says nothing, rather than reading past its end.
    const std::array<std::uint8_t, 368> cut{};
    // These 368 bytes end at index 367, before the minutes at 372 to 376.
    EXPECT_FALSE(SelfTestAbilitiesOf(cut).shortAndExtended);
}

TEST(SelfTestProgress, RunsOnlyUnderStatusFAndCountsTenthsLeft)
{
    struct Case {
        std::uint8_t status;
        bool running;
        int remaining;
    };
    // The high four bits must be 0xF for a running test, and the low four count tenths left: 0xF9
    // gives 9 * 10 = 90. 0x79 also ends in 9 but is not running, so it reports 0. 0xF0 is still
    // running with 0 left, so the percentage alone cannot tell that a test has ended.
    const Case cases[] = {{0xF9, true, 90}, {0xF1, true, 10}, {0xF0, true, 0},
                          {0x00, false, 0}, {0x79, false, 0}, {0x29, false, 0}};
    for (const Case& c : cases) {
        const SelfTestProgress got = SelfTestProgressOf(c.status);
        // The cast makes the status print as a number; a std::uint8_t would go out as a character.
        EXPECT_EQ(got.running, c.running) << std::hex << int(c.status);
        EXPECT_EQ(got.remainingPercent, c.remaining) << std::hex << int(c.status);
    }
}

} // namespace
} // namespace tovalin
