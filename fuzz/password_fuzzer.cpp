// SPDX-License-Identifier: GPL-3.0-or-later
// The stored mail password. Any stored text either reads as a password of at most 255
// characters that takes exactly the room the format gives it, or is refused as damaged; and
// any password of up to 255 bytes, scrambled at any time of day, reads back unchanged.

#include "fuzz_check.h"
#include "notify/password_scrambler.h"

#include <cstdint>
#include <string>
#include <string_view>

using namespace tovalin;
using tovalin::fuzz::Require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        const std::string password = UnscramblePassword(text, kDefaultScrambleKey);
        Require(password.size() <= 255 && text.size() == 39 + 3 * password.size(),
                "a password read takes the room of its length");
    } catch (const ScrambleError&) {
    }

    if (size < 8) {
        return 0;
    }
    ClockReading clock;
    clock.year = 1900 + data[0] % 247;
    clock.month = 1 + data[1] % 12;
    clock.day = 1 + data[2] % 31;
    clock.hour = data[3] % 24;
    clock.minute = data[4] % 60;
    clock.second = data[5] % 60;
    clock.millisecond = (data[6] << 8 | data[7]) % 1000;
    const std::string_view password = text.substr(8, 255);
    const std::string digits = ScramblePassword(password, kDefaultScrambleKey, clock);
    Require(digits.size() == 39 + 3 * password.size(), "a scrambled password has its length");
    Require(UnscramblePassword(digits, kDefaultScrambleKey) == password,
            "a scrambled password reads back");
    return 0;
}
