// SPDX-License-Identifier: GPL-3.0-or-later
// The stored form of the mail password.

#include "notify/password_scrambler.h"

#include <gtest/gtest.h>

namespace tovalin {
namespace {

const ClockReading kNoon{2026, 12, 15, 12, 34, 56, 789};

TEST(PasswordScrambler, RoundTripsEveryLengthAndEveryByte)
{
    for (std::size_t length = 0; length <= 255; ++length) {
        std::string password;
        for (std::size_t i = 0; i < length; ++i) {
            password += static_cast<char>((i * 37 + length) % 256); // every byte value comes up
        }
        const std::string digits = ScramblePassword(password, kDefaultScrambleKey, kNoon);
        ASSERT_EQ(digits.size(), 39 + 3 * length);
        ASSERT_EQ(digits.find_first_not_of("0123456789"), std::string::npos);
        ASSERT_EQ(UnscramblePassword(digits, kDefaultScrambleKey), password) << length;
    }
    std::string allBytes;
    for (int b = 0; b < 256; ++b) {
        allBytes += static_cast<char>(b);
    }
    allBytes.pop_back(); // 255 of them, the most the format holds
    EXPECT_EQ(
        UnscramblePassword(ScramblePassword(allBytes, kDefaultScrambleKey), kDefaultScrambleKey),
        allBytes);
    // Texts that differ only in their last byte stay apart.
    const std::string a = std::string("pass\x00", 5);
    const std::string b = std::string("pass\xff", 5);
    EXPECT_EQ(
        UnscramblePassword(ScramblePassword(a, kDefaultScrambleKey, kNoon), kDefaultScrambleKey),
        a);
    EXPECT_EQ(
        UnscramblePassword(ScramblePassword(b, kDefaultScrambleKey, kNoon), kDefaultScrambleKey),
        b);
}

TEST(PasswordScrambler, InnerKeyFromTheClock)
{
    EXPECT_EQ(InnerKey({2026, 12, 15, 0, 0, 0, 0}).start, 256u);
    EXPECT_EQ(InnerKey({2026, 12, 15, 0, 0, 0, 255}).start, 511u);
    EXPECT_EQ(InnerKey({2026, 12, 15, 0, 0, 0, 256}).start, 256u);
    EXPECT_EQ(InnerKey({2026, 12, 15, 0, 0, 0, 999}).start, 999u);
    const ScrambleKey key = InnerKey(kNoon);
    EXPECT_EQ(key.multiplier, static_cast<std::uint32_t>(((126 * 12 + 12) * 30 + 15 + 11 * 789)));
    EXPECT_EQ(key.addend, static_cast<std::uint32_t>((12 * 23 + 34) * 60 + 56 + 11 * 789));
    // After 2146 P2 would take six digits; it is kept to five, and the text stays readable.
    const ClockReading far{2300, 6, 1, 1, 2, 3, 400};
    EXPECT_LT(InnerKey(far).multiplier, 100000u);
    const std::string digits = ScramblePassword("later", kDefaultScrambleKey, far);
    EXPECT_EQ(digits.size(), 39u + 15u);
    EXPECT_EQ(UnscramblePassword(digits, kDefaultScrambleKey), "later");
}

TEST(PasswordScrambler, SamePasswordGivesAnotherTextAtAnotherMillisecond)
{
    ClockReading later = kNoon;
    later.millisecond = 790;
    const std::string first = ScramblePassword("secret", kDefaultScrambleKey, kNoon);
    const std::string second = ScramblePassword("secret", kDefaultScrambleKey, later);
    EXPECT_NE(first, second);
    EXPECT_EQ(first.size(), second.size());
}

TEST(PasswordScrambler, EmptyPasswordIsThirtyNineDigits)
{
    const std::string digits = ScramblePassword("", kDefaultScrambleKey, kNoon);
    EXPECT_EQ(digits.size(), 39u);
    EXPECT_EQ(UnscramblePassword(digits, kDefaultScrambleKey), "");
}

TEST(PasswordScrambler, MalformedTextsAreErrorsThatAskForThePasswordAgain)
{
    const std::string good = ScramblePassword("secret", kDefaultScrambleKey, kNoon);
    const std::string longest = ScramblePassword(std::string(255, 'p'), kDefaultScrambleKey, kNoon);
    ASSERT_EQ(UnscramblePassword(longest, kDefaultScrambleKey), std::string(255, 'p'));
    const std::string cases[] = {
        "",
        good.substr(0, 38),
        good.substr(0, good.size() - 1),            // last part not a multiple of 3
        good.substr(0, 12) + "a" + good.substr(13), // a letter in a key part
        good.substr(0, 45) + "x" + good.substr(46), // a letter in the password part
        good.substr(0, 45) + "-1" + good.substr(47),
        std::string(60, '9'), // key parts that are no numbers
        longest + "000",      // 256 characters: over the limit
    };
    for (const auto& digits : cases) {
        try {
            const std::string password = UnscramblePassword(digits, kDefaultScrambleKey);
            ADD_FAILURE() << "read as \"" << password << "\": " << digits;
        } catch (const ScrambleError& e) {
            EXPECT_STREQ(e.what(), kDamagedPasswordText);
        }
    }
    EXPECT_EQ(ScramblePassword(std::string(256, 'x'), kDefaultScrambleKey), "")
        << "over 255 characters the format cannot hold it";
}

// A key part as the stored form holds it: the number zero-padded, scrambled with the fixed key.
std::string KeyPart(std::int32_t number, int width)
{
    return BytesToDigits(ScrambleText(PadNumber(number, width), kDefaultScrambleKey));
}

// The stored form has no length or check field; what it allows to check is checked. A value cut
// at a group boundary right after its key parts reads as an empty password, refused where a
// password is required; key parts the clock never gives and groups above 255 are damage.
TEST(PasswordScrambler, CutAndDamagedValuesAreRefusedWhereTheFormTellsThem)
{
    const std::string good = ScramblePassword("s3cret pass", kDefaultScrambleKey, kNoon);
    EXPECT_EQ(UnscrambleRequiredPassword(good, kDefaultScrambleKey), "s3cret pass");
    const std::string passwordPart = good.substr(39);
    const std::int32_t p1 = 789;
    const std::string p2 = good.substr(9, 15);
    const struct {
        const char* what;
        std::string digits;
    } refused[] = {
        {"cut after the key parts", good.substr(0, 39)},
        {"cut inside the key parts", good.substr(0, 36)},
        {"P1 below 256", KeyPart(255, 3) + p2 + KeyPart(11 * 255, 5) + passwordPart},
        {"P1 zero", KeyPart(0, 3) + p2 + KeyPart(0, 5) + passwordPart},
        {"P3 before midnight", KeyPart(p1, 3) + p2 + KeyPart(11 * p1 - 1, 5) + passwordPart},
        {"P3 after the last second",
         KeyPart(p1, 3) + p2 + KeyPart(11 * p1 + (23 * 23 + 59) * 60 + 60, 5) + passwordPart},
        {"a group above 255", good.substr(0, 39) + "256" + good.substr(42)},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.what);
        try {
            const std::string password = UnscrambleRequiredPassword(r.digits, kDefaultScrambleKey);
            ADD_FAILURE() << "read as \"" << password << "\"";
        } catch (const ScrambleError& e) {
            EXPECT_STREQ(e.what(), kDamagedPasswordText);
        }
    }
    // The edges the clock does give.
    for (const auto& [start, timeOfDay] :
         {std::pair{256, 0}, std::pair{999, (23 * 23 + 59) * 60 + 59}}) {
        const std::string edge = KeyPart(start, 3) + p2 + KeyPart(11 * start + timeOfDay, 5);
        EXPECT_EQ(UnscramblePassword(edge, kDefaultScrambleKey), "") << start;
    }
    // A stored empty password is still one where none is required.
    EXPECT_EQ(
        UnscramblePassword(ScramblePassword("", kDefaultScrambleKey, kNoon), kDefaultScrambleKey),
        "");
}

TEST(PasswordScrambler, DigitHelpers)
{
    EXPECT_EQ(PadNumber(7, 3), "007");
    EXPECT_EQ(PadNumber(1234, 3), "1234");
    EXPECT_EQ(PadNumber(42, 5), "00042");
    EXPECT_EQ(BytesToDigits("abc"), "097098099");
    EXPECT_EQ(BytesToDigits(std::string("\x00\xff", 2)), "000255");
    EXPECT_EQ(DigitsToBytes("256999"), std::string("\x00\xe7", 2));
    EXPECT_EQ(DigitsToBytes("12"), "");
    EXPECT_THROW(DigitsToBytes("12a"), ScrambleError);
    const std::string text = "any \x01 text";
    const ScrambleKey key{981, 12674, 35891};
    EXPECT_EQ(UnscrambleText(ScrambleText(text, key), key), text);
    EXPECT_NE(ScrambleText(text, key), text);
}

TEST(PasswordScrambler, StoredKeyText)
{
    EXPECT_EQ(ParseScrambleKey("18547 40503 26317"), kDefaultScrambleKey);
    EXPECT_EQ(ParseScrambleKey(" 1 2 65535 "), (ScrambleKey{1, 2, 65535}));
    for (const char* bad : {"", "1 2", "1 2 3 4", "1 2 65536", "a b c", "-1 2 3"}) {
        EXPECT_FALSE(ParseScrambleKey(bad)) << bad;
    }
}

} // namespace
} // namespace tovalin
