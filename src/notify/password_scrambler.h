// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The only form in which the mail password is stored: a keyed byte scrambler with a 16-bit
// running key, applied twice. A per-password inner key of three numbers from the clock is
// scrambled with the fixed key and stored in front of the scrambled password, all of it as
// decimal digits, so the same password gives another digit text at every save.
//
// Texts are byte strings (any byte, the zero byte included); lengths are at most 255.

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovalin {

// Start key, multiplier and addend; only their low 16 bits take part.
struct ScrambleKey {
    std::uint32_t start = 0;
    std::uint32_t multiplier = 0;
    std::uint32_t addend = 0;

    bool operator==(const ScrambleKey&) const = default;
};

// The fixed key when the settings name none.
inline constexpr ScrambleKey kDefaultScrambleKey{18547, 40503, 26317};

// The inner key's numbers come from one reading of the local date and time.
struct ClockReading {
    int year = 2000, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class ScrambleError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string PadNumber(std::int32_t number, int width);
std::string BytesToDigits(std::string_view text);
// Empty when the length is no multiple of 3; throws ScrambleError for a group that is not a
// number. Each group is taken modulo 256.
std::string DigitsToBytes(std::string_view digits);
std::string ScrambleText(std::string_view text, const ScrambleKey& key);
std::string UnscrambleText(std::string_view text, const ScrambleKey& key);

// The inner key for a clock reading. P2 is kept to five digits (taken modulo 100000), so
// dates after 2146 still give a text of the fixed layout.
ScrambleKey InnerKey(const ClockReading& clock);

// The stored digit text; empty for a password over 255 characters, which the format cannot hold.
std::string ScramblePassword(std::string_view password, const ScrambleKey& fixedKey,
                             const ClockReading& clock);
// The same with the local clock.
std::string ScramblePassword(std::string_view password, const ScrambleKey& fixedKey);
// The password. A text that is not of the stored form (too short, a part whose length is no
// multiple of 3, anything but digits, a group above 255, a key part that is not a number or
// not one the clock gives, more than 255 characters) throws ScrambleError saying that the
// password must be entered again: a damaged value must not pass for an empty password.
std::string UnscramblePassword(std::string_view digits, const ScrambleKey& fixedKey);
// The same for a password that must be there (a log-in is asked for): an empty one is a stored
// value cut right after its key parts, and throws the same ScrambleError.
std::string UnscrambleRequiredPassword(std::string_view digits, const ScrambleKey& fixedKey);

// The message of a stored password that cannot be read.
inline constexpr const char* kDamagedPasswordText =
    "The stored mail password cannot be read: enter the password again in the SMTP settings";

// The fixed key as stored: three numbers 0 to 65535 separated by blanks.
std::optional<ScrambleKey> ParseScrambleKey(std::string_view text);

} // namespace tovalin
