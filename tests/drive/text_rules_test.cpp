// SPDX-License-Identifier: GPL-3.0-or-later
// The text rules of the drive layer: ATA strings, system texts, hex4, maker names.

#include "drive/ata_string.h"
#include "drive/failure_texts.h"
#include "drive/manufacturer.h"

#include <gtest/gtest.h>

namespace tovalin {
namespace {

// The view carries its length, so zero bytes inside a std::string are kept.
std::vector<std::uint8_t> bytes(std::string_view text)
{
    return {text.begin(), text.end()};
}

TEST(DecodeAtaString, SwapsPairsAndTrimsPadding)
{
    // Pairs are swapped before trimming: bytes 1F 41 09 42 become 41 1F 42 09, and only then is
    // the tab at the end. The explicit lengths keep the zero bytes, and the split literals stop a
    // hex escape from swallowing the letter after it.
    const std::pair<std::string, std::string> cases[] = {
        {"BADC21  ", "ABCD12"},
        {"            M3X1A2B4", "3M1X2A4B"},
        {std::string("AB\0\0\0\0", 6), "BA"}, // zero bytes trim like blanks
        {std::string("\x1f"
                     "A\tB",
                     4),
         "A\x1f"
         "B"},                    // inner control stays, trailing goes
        {"  BA  DC  ", "AB  CD"}, // inner blanks stay
        {std::string(8, ' '), ""},
    };
    for (const auto& [field, text] : cases) {
        EXPECT_EQ(DecodeAtaString(bytes(field)), text) << field;
    }
}

TEST(DecodeAtaString, KeepsBytesAboveAscii)
{
    // "Ä1" stored swapped; a byte like 0xC4 is a character, not padding.
    const std::vector<std::uint8_t> field = {'1', 0xC4, ' ', ' '};
    EXPECT_EQ(DecodeAtaString(field), "\xC4"
                                      "1");
    // After the swap 0xA0 comes last, right where trimming starts. Held in a signed char it would
    // be negative and compare below a blank.
    const std::vector<std::uint8_t> high = {0xA0, 0xFF, 0x20, 0x20};
    EXPECT_EQ(DecodeAtaString(high), "\xFF\xA0");
}

TEST(SystemText, DropsTrailingControlCharactersAndFullStops)
{
    EXPECT_EQ(SystemText("Access is denied.\r\n"), "Access is denied");
    EXPECT_EQ(SystemText("Permission denied"), "Permission denied");
    // Stops, blanks and control characters are dropped in any mixture from the end.
    EXPECT_EQ(SystemText("Odd. .. \t"), "Odd");
    EXPECT_EQ(SystemText(" lead stays"), " lead stays");
    EXPECT_EQ(SystemText(""), "");
}

TEST(Hex4, UpperCaseAtLeastFourDigits)
{
    EXPECT_EQ(Hex4(0), "0000");
    EXPECT_EQ(Hex4(0x51), "0051");
    // Four digits are a minimum, so a longer value is not cut.
    EXPECT_EQ(Hex4(0xABCDE), "ABCDE");
}

TEST(GetManufacturer, PrefixRules)
{
    // Prefixes match by case and from the first character. The blank after "Western Digital" is
    // part of the expected name.
    const std::pair<const char*, const char*> cases[] = {
        {"ST3500320NS", "Seagate Technology"},
        {"IC25N020ATCS04-0", "IBM"},
        {"HDC123", "HITACHI"},
        {"WDC WD20EARS-00MVWB0", "Western Digital "},
        {"FUJITSU MHY2120BH", "FUJITSU"},
        {"FUJI MHY", "untouched"},
        {"st3500", "untouched"},
        {" ST3500", "untouched"},
        {"S", "untouched"},
        {"", "untouched"},
    };
    for (const auto& [model, maker] : cases) {
        // Set anew for each row, because a model without a match must leave the caller's string as
        // it was.
        std::string out = "untouched";
        GetManufacturer(model, out);
        EXPECT_EQ(out, maker) << model;
    }
}

} // namespace
} // namespace tovalin
