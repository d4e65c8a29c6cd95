// SPDX-License-Identifier: GPL-3.0-or-later
#include "password_scrambler.h"

#include <charconv>
#include <chrono>
#include <ctime>

namespace tovalin {

namespace {

constexpr std::size_t kMaxTextLength = 255;
constexpr std::size_t kKeyPartDigits = 9;   // P1: 3 bytes, 3 digits each
constexpr std::size_t kWidePartDigits = 15; // P2, P3: 5 bytes

// What the clock gives the inner key (see InnerKey): P1 from 256 to 999, and P3 less 11 x P1,
// the time of day as (hour x 23 + minute) x 60 + second, from 0 to (23 x 23 + 59) x 60 + 59.
constexpr std::int64_t kLowestStart = 256;
constexpr std::int64_t kHighestStart = 999;
constexpr std::int64_t kLatestTimeOfDay = (23 * 23 + 59) * 60 + 59;

std::uint16_t low16(std::uint32_t value)
{
    return static_cast<std::uint16_t>(value & 0xFFFF);
}

// The next running key, modulo 65536. In unsigned 32 bits: 16-bit operands would be promoted
// to int, whose product can overflow.
std::uint16_t nextKey(std::uint16_t key, std::uint8_t scrambledByte, const ScrambleKey& k)
{
    const std::uint32_t sum = static_cast<std::uint32_t>(key) + scrambledByte;
    return low16(sum * low16(k.multiplier) + low16(k.addend));
}

// The decimal number a text holds, digits only (no sign).
std::optional<std::int32_t> decimalNumber(std::string_view text)
{
    std::int32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string_view::npos ||
        error != std::errc() || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::string scramblePart(std::int32_t number, int width, const ScrambleKey& key)
{
    return BytesToDigits(ScrambleText(PadNumber(number, width), key));
}

std::int32_t unscramblePart(std::string_view digits, const ScrambleKey& key)
{
    const auto number = decimalNumber(UnscrambleText(DigitsToBytes(digits), key));
    if (!number) {
        throw ScrambleError("a key part is not a number");
    }
    return *number;
}

} // namespace

std::string PadNumber(std::int32_t number, int width)
{
    std::string text = std::to_string(number);
    if (static_cast<int>(text.size()) < width) {
        text.insert(0, static_cast<std::size_t>(width) - text.size(), '0');
    }
    return text;
}

std::string BytesToDigits(std::string_view text)
{
    std::string digits;
    digits.reserve(3 * text.size());
    for (const char c : text) {
        digits += PadNumber(static_cast<unsigned char>(c), 3);
    }
    return digits;
}

std::string DigitsToBytes(std::string_view digits)
{
    if (digits.size() % 3 != 0) {
        return {};
    }
    std::string bytes;
    for (std::size_t i = 0; i < digits.size(); i += 3) {
        const auto value = decimalNumber(digits.substr(i, 3));
        if (!value) {
            throw ScrambleError("\"" + std::string(digits.substr(i, 3)) + "\" is not a number");
        }
        bytes += static_cast<char>(*value % 256);
    }
    return bytes;
}

std::string ScrambleText(std::string_view text, const ScrambleKey& key)
{
    std::uint16_t running = low16(key.start);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto o = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) ^ (running >> 8));
        out += static_cast<char>(o);
        running = nextKey(running, o, key);
    }
    return out;
}

std::string UnscrambleText(std::string_view text, const ScrambleKey& key)
{
    std::uint16_t running = low16(key.start);
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        const auto in = static_cast<std::uint8_t>(c);
        out += static_cast<char>(in ^ (running >> 8));
        running = nextKey(running, in, key);
    }
    return out;
}

ScrambleKey InnerKey(const ClockReading& clock)
{
    const std::int32_t p1 = clock.millisecond < 256 ? clock.millisecond + 256 : clock.millisecond;
    const std::int32_t p2 =
        (((clock.year - 1900) * 12 + clock.month) * 30 + clock.day + 11 * p1) % 100000;
    const std::int32_t p3 = (clock.hour * 23 + clock.minute) * 60 + clock.second + 11 * p1;
    return {static_cast<std::uint32_t>(p1), static_cast<std::uint32_t>(p2),
            static_cast<std::uint32_t>(p3)};
}

std::string ScramblePassword(std::string_view password, const ScrambleKey& fixedKey,
                             const ClockReading& clock)
{
    if (password.size() > kMaxTextLength) {
        return {};
    }
    const ScrambleKey inner = InnerKey(clock);
    return scramblePart(static_cast<std::int32_t>(inner.start), 3, fixedKey) +
           scramblePart(static_cast<std::int32_t>(inner.multiplier), 5, fixedKey) +
           scramblePart(static_cast<std::int32_t>(inner.addend), 5, fixedKey) +
           BytesToDigits(ScrambleText(password, inner));
}

std::string ScramblePassword(std::string_view password, const ScrambleKey& fixedKey)
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t seconds = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    ClockReading clock;
    clock.year = local.tm_year + 1900;
    clock.month = local.tm_mon + 1;
    clock.day = local.tm_mday;
    clock.hour = local.tm_hour;
    clock.minute = local.tm_min;
    clock.second = local.tm_sec;
    clock.millisecond =
        static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return ScramblePassword(password, fixedKey, clock);
}

// The stored form has no length or check field. What it does allow to check: a cut that is no
// whole 3-digit group (the length), a cut into the key parts (the length again), groups that
// BytesToDigits never writes (above 255), and key parts the clock never gives (the ranges of P1
// and P3). A cut at a group boundary inside the password leaves a shorter text of the same
// form, which nothing tells apart; the one that leaves nothing is refused where a password is
// required (UnscrambleRequiredPassword).
std::string UnscramblePassword(std::string_view digits, const ScrambleKey& fixedKey)
{
    constexpr std::size_t kHead = kKeyPartDigits + 2 * kWidePartDigits;
    bool wellFormed = digits.size() >= kHead && (digits.size() - kHead) % 3 == 0 &&
                      digits.size() - kHead <= 3 * kMaxTextLength &&
                      digits.find_first_not_of("0123456789") == std::string_view::npos;
    for (std::size_t i = 0; wellFormed && i < digits.size(); i += 3) {
        wellFormed = digits.substr(i, 3) <= "255";
    }
    if (!wellFormed) {
        throw ScrambleError(kDamagedPasswordText);
    }
    try {
        const ScrambleKey inner{
            static_cast<std::uint32_t>(unscramblePart(digits.substr(0, kKeyPartDigits), fixedKey)),
            static_cast<std::uint32_t>(
                unscramblePart(digits.substr(kKeyPartDigits, kWidePartDigits), fixedKey)),
            static_cast<std::uint32_t>(unscramblePart(
                digits.substr(kKeyPartDigits + kWidePartDigits, kWidePartDigits), fixedKey))};
        const std::int64_t start = inner.start;
        const std::int64_t timeOfDay = std::int64_t{inner.addend} - 11 * start;
        if (start < kLowestStart || start > kHighestStart || timeOfDay < 0 ||
            timeOfDay > kLatestTimeOfDay) {
            throw ScrambleError("the key parts are none the clock gives");
        }
        return UnscrambleText(DigitsToBytes(digits.substr(kHead)), inner);
    } catch (const ScrambleError&) {
        throw ScrambleError(kDamagedPasswordText); // a key part that is not a number
    }
}

std::string UnscrambleRequiredPassword(std::string_view digits, const ScrambleKey& fixedKey)
{
    std::string password = UnscramblePassword(digits, fixedKey);
    if (password.empty()) {
        throw ScrambleError(kDamagedPasswordText);
    }
    return password;
}

std::optional<ScrambleKey> ParseScrambleKey(std::string_view text)
{
    std::uint32_t parts[3] = {};
    const char* at = text.data();
    const char* const end = text.data() + text.size();
    for (std::uint32_t& part : parts) {
        while (at < end && *at == ' ') {
            ++at;
        }
        const auto [next, error] = std::from_chars(at, end, part);
        if (error != std::errc() || part > 0xFFFF) {
            return std::nullopt;
        }
        at = next;
    }
    while (at < end && *at == ' ') {
        ++at;
    }
    if (at != end) {
        return std::nullopt;
    }
    return ScrambleKey{parts[0], parts[1], parts[2]};
}

} // namespace tovalin
